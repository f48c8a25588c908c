/*
 * Turns a checked .ico file into Windows icon resources. Each image in the icon directory becomes
 * an RT_ICON resource with ids counting from 1. One RT_GROUP_ICON resource named 1 lists those
 * images by id and is appended last.
 */
#include "tools/mkinstaller/installer_file/icon_resources.h"

#include "tools/mkinstaller/installer_file/resource_bytes.h"

std::vector<Resource> icon_resources(const std::vector<uint8_t>& ico, uint16_t language) {
  std::vector<Resource> resources;
  // The ICONDIR header is reserved, then type, then image count at byte 4.
  const uint32_t count = stub_u16_at(ico, 4);
  Resource group;
  group.type.id = kResourceGroupIcon;
  group.name.id = 1;
  group.language = language;
  append_le16(group.data, 0);
  append_le16(group.data, 1);
  append_le16(group.data, count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each 16-byte ICONDIRENTRY follows the 6-byte header, so image 1 starts at byte 22.
    size_t entry = 6 + 16 * i;
    uint32_t size = stub_u32_at(ico, entry + 8), offset = stub_u32_at(ico, entry + 12);
    // GRPICONDIRENTRY: the ICONDIRENTRY's first 12 bytes, then the RT_ICON id.
    group.data.insert(group.data.end(), ico.begin() + entry, ico.begin() + entry + 12);
    // This id must match the name.id given to the image's RT_ICON resource below.
    append_le16(group.data, i + 1);
    Resource image;
    image.type.id = kResourceIcon;
    image.name.id = static_cast<uint16_t>(i + 1);
    image.language = language;
    image.data.assign(ico.begin() + offset, ico.begin() + offset + size);
    resources.push_back(std::move(image));
  }
  resources.push_back(std::move(group));
  return resources;
}
