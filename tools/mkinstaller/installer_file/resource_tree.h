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

// `image` (a PE image without overlay) with its resources replaced by `resources`, in a
// new last section. Throws std::runtime_error when the image has no room for one more
// section header, or its sections leave no room for one more below 4 GiB.
std::vector<uint8_t> with_resources(const std::vector<uint8_t>& image, const std::vector<Resource>& resources);
