// Reading an install package: two outer sections (install data, check text), the install
// data verified against the check text, then twelve inner sections into InstallerSettings.
#pragma once

#include "text/byte_string.h"
#include "text/text.h"

struct InstallerSettings {
  ByteString archive;
  Text license_title;
  Text license_text;
  Text install_title;
  Text install_text;
  ByteString icon;
  ByteString cover;
  Text run_after_install;
  Text kill_before_install;
  Text desktop_shortcut;
  Text software_name;
  Text error_page_url;
};

enum class PackageStatus {
  kSound,          // verified, with an archive: `settings` is complete
  kCheckMismatch,  // the install data does not match the stored check text
  kEmptyArchive,   // verified, but the archive section is missing or empty
};

struct PackageReading {
  PackageStatus status = PackageStatus::kCheckMismatch;
  Text computed_check_text;  // of the install data as found, for the failure message
  Text stored_check_text;
  InstallerSettings settings;  // filled only when status is kSound
};

// Reads `package` under `salt`. Byte fields of the settings are views into `package`
// when it is a view (the read-only mapped executable), copies otherwise.
PackageReading read_install_package(const ByteString& package, const ByteString& salt);
// The same under this build's salt.
PackageReading read_install_package(const ByteString& package);

// The install data of `package`, exactly as the reader finds it (empty when missing).
ByteString install_data_of(const ByteString& package);
