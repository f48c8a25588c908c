// The installer's own resources: the publisher's icon (shown by the file manager) and
// version information (product, version, publisher, description in the file's
// properties). No Debian library edits PE resources, so this is a small writer of our
// own: it reads the stub's resource tree (keeping its manifest), replaces the icon and
// version resources, and appends the new tree as one more section at the end of the
// image. The old resource section stays in place, unreferenced, so nothing in the image
// moves and no relocation or RVA needs to be touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A resource type or name: a number, or (when `text` is not empty) a UTF-16 string.
struct ResourceName {
  uint16_t id = 0;
  std::u16string text;
};

struct Resource {
  ResourceName type;
  ResourceName name;
  uint16_t language = 0;
  uint32_t code_page = 0;
  std::vector<uint8_t> data;
};

constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;
constexpr uint16_t kResourceVersion = 16;
constexpr uint16_t kResourceManifest = 24;

// Every resource of a PE image. Throws std::runtime_error when the tree is damaged.
std::vector<Resource> read_resources(const std::vector<uint8_t>& image);

// The RT_ICON and RT_GROUP_ICON resources for an .ico file (checked beforehand).
std::vector<Resource> icon_resources(const std::vector<uint8_t>& ico_file, uint16_t language);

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

// `image` (a PE image without overlay) with its resources replaced by `resources`, in a
// new last section. Throws std::runtime_error when the image has no room for one more
// section header, or its sections leave no room for one more below 4 GiB.
std::vector<uint8_t> with_resources(const std::vector<uint8_t>& image, const std::vector<Resource>& resources);
