// Reading a solid archive back out of a package, for inspect, verify and unpack: the
// installer's own decoder (package/solid_stream.h), into memory.
#pragma once

#include <string>

#include "package/stored_package.h"
#include "text/byte_string.h"

// The ZIP archive the solid archive section `section` holds. Throws std::runtime_error
// saying why the installer would refuse it (damaged, a dictionary above its limit).
std::string decompress_solid_archive(const ByteString& section);

// Whether the package carries its archive as a solid one: the archive section empty and
// the solid archive's section not, as the installer's reader decides.
bool carries_solid_archive(const StoredPackage& stored);
