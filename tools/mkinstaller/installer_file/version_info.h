// The installer file's version information (a VS_VERSIONINFO tree): what the file's
// properties show of the product, written from the project and read back by inspect
// and unpack.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/mkinstaller/installer_file/resource_tree.h"

struct VersionInfo {
  std::string product_name;  // UTF-8
  std::string product_version;  // "1.2.3.4" (missing parts are 0)
  std::string publisher;
  std::string description;
};
// The RT_VERSION resource. Throws std::runtime_error when the version is not numbers.
Resource version_resource(const VersionInfo& info, uint16_t language);

// The texts of a RT_VERSION resource as (key, value) pairs in UTF-8, in their order.
std::vector<std::pair<std::string, std::string>> version_strings(const std::vector<uint8_t>& version_data);
