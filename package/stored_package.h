// The lenient reading of an install package, beside the installer's strict one: what a
// package holds, section by section, whether or not its check text matches and whether
// or not it has an archive, with every setting exactly as stored (no defaults). The
// publisher's tool shows and unpacks packages this way; the installer never does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "package/settings.h"
#include "text/byte_string.h"
#include "text/text.h"

struct StoredPackage {
  bool has_install_data = false;
  Text stored_check_text;
  Text computed_check_text;
  bool check_matches = false;
  ByteString sections[kSettingCount];  // raw content, by row of the settings table
  bool present[kSettingCount] = {};    // whether the section's tags were found
  // The solid archive's section (package/solid_stream.h), which carries the archive in
  // place of the archive section when the latter is empty.
  ByteString solid_archive;
  bool solid_present = false;
  // The no-shortcut section (package/names.h): the product wants no desktop shortcut.
  bool no_shortcut_present = false;
};

// Sections are views into `package`. Nothing is found in a package of 2 GiB or more,
// which no installer can hold.
StoredPackage read_stored_package(const uint8_t* package, size_t size);
