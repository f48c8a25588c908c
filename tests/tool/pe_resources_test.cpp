#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "package/embedded_frame.h"
#include "tests/tool/temp_folder.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/installer_file/installer_image.h"
#include "tools/mkinstaller/installer_file/icon_resources.h"
#include "tools/mkinstaller/installer_file/resource_tree.h"
#include "tools/mkinstaller/installer_file/version_info.h"

namespace {

const Resource* find(const std::vector<Resource>& resources, uint16_t type, uint16_t name) {
  auto it = std::find_if(resources.begin(), resources.end(),
                         [&](const Resource& r) { return r.type.id == type && r.name.id == name && r.type.text.empty(); });
  return it == resources.end() ? nullptr : &*it;
}

TEST(PeResources, NewTreeKeepsTheStubsResourcesAndAddsIconAndVersion) {
  std::vector<uint8_t> stub = stub_image_of(embedded_stub());
  std::vector<Resource> resources = read_resources(stub);
  const Resource* manifest = find(resources, kResourceManifest, 1);
  ASSERT_NE(manifest, nullptr) << "the stub carries its manifest";
  const std::vector<uint8_t> manifest_bytes = manifest->data;

  // The publisher's icon replaces the stub's own, as the build command does.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [](const Resource& r) {
                                   return r.type.text.empty() &&
                                          (r.type.id == kResourceIcon || r.type.id == kResourceGroupIcon);
                                 }),
                  resources.end());
  std::vector<uint8_t> ico = read_file_bytes(std::filesystem::path(EXAMPLES_DIR) / "sample-product.ico");
  for (Resource& r : icon_resources(ico, 0x0804)) resources.push_back(std::move(r));
  resources.push_back(version_resource(VersionInfo{"Product", "1.2.3", "Publisher", ""}, 0x0804));
  // A named resource too, which the tree sorts before the numbered ones.
  Resource named;
  named.type.text = u"CUSTOM";
  named.name.text = u"Data";
  named.data = {1, 2, 3};
  resources.push_back(named);
  std::vector<uint8_t> image = with_resources(stub, resources);

  // The new section is the image's end, so the package frame goes right behind it.
  EXPECT_EQ(pe_image_end(image.data(), image.size()), static_cast<int64_t>(image.size()));
  std::vector<Resource> read_back = read_resources(image);
  ASSERT_EQ(read_back.size(), resources.size());
  ASSERT_NE(find(read_back, kResourceManifest, 1), nullptr);
  EXPECT_EQ(find(read_back, kResourceManifest, 1)->data, manifest_bytes);
  const Resource* group = find(read_back, kResourceGroupIcon, 1);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->data.size(), 6u + 14u);  // one image
  ASSERT_NE(find(read_back, kResourceIcon, 1), nullptr);
  EXPECT_EQ(find(read_back, kResourceIcon, 1)->data.size(), ico.size() - 22);
  const Resource* version = find(read_back, kResourceVersion, 1);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->data[0] | version->data[1] << 8, static_cast<int>(version->data.size()));  // wLength
  EXPECT_EQ(read_back.front().type.text, u"CUSTOM");

  // Done twice, the image gets one more section each time; the latest tree counts.
  std::vector<uint8_t> again = with_resources(image, {named});
  EXPECT_EQ(read_resources(again).size(), 1u);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A section whose end lies past the 32-bit address space leaves no place for the new
// tree: were its end taken modulo 4 GiB, the tree would be placed inside that section
// and its address would lead to the section's old bytes.
TEST(PeResources, StubWhoseSectionsReachPast4GiBIsRefused) {
  const std::vector<uint8_t> stub = stub_image_of(embedded_stub());
  const std::vector<Resource> resources = read_resources(stub);
  const uint32_t pe = le32(stub, 0x3C);
  const uint32_t section_count = stub[pe + 6] | stub[pe + 7] << 8;
  const uint32_t section_table = pe + 24 + (stub[pe + 20] | stub[pe + 21] << 8);
  uint32_t highest = section_table;  // the header of the section placed highest in memory
  for (uint32_t i = 0; i < section_count; ++i)
    if (le32(stub, section_table + 40 * i + 12) > le32(stub, highest + 12)) highest = section_table + 40 * i;
  const uint32_t va = le32(stub, highest + 12);

  // Ends: 16 bytes past 4 GiB (wrapping to almost nothing), and one page short of it
  // (no room for the new section above).
  for (uint64_t end : {0x100000010ull, 0xFFFFF000ull}) {
    std::vector<uint8_t> image = stub;
    const uint32_t virtual_size = static_cast<uint32_t>(end - va);
    for (int k = 0; k < 4; ++k) image[highest + 8 + k] = static_cast<uint8_t>(virtual_size >> 8 * k);
    ASSERT_EQ(read_resources(image).size(), resources.size());  // the tree itself still reads
    EXPECT_THROW(with_resources(image, resources), std::runtime_error) << std::hex << end;
  }
}

// A PE32 image of headers and one section, without resources, whose optional header
// claims `optional_size` bytes (the section table follows it).
std::vector<uint8_t> small_image(uint16_t optional_size) {
  std::vector<uint8_t> image(0x400, 0);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) image[at + k] = static_cast<uint8_t>(v >> 8 * k);
  };
  const size_t pe = 0x40, optional = pe + 24, section = optional + optional_size;
  image[0] = 'M', image[1] = 'Z';
  put(0x3C, pe, 4);
  put(pe, 0x4550, 4);
  put(pe + 4, 0x14C, 2);  // i386
  put(pe + 6, 1, 2);
  put(pe + 20, optional_size, 2);
  put(optional, 0x10B, 2);
  put(optional + 32, 0x1000, 4);  // section alignment
  put(optional + 36, 0x200, 4);   // file alignment
  put(optional + 56, 0x2000, 4);  // size of image
  put(optional + 60, 0x200, 4);   // size of headers
  put(optional + 92, 16, 4);      // data directories
  put(section + 8, 0x200, 4);
  put(section + 12, 0x1000, 4);
  put(section + 16, 0x200, 4);
  put(section + 20, 0x200, 4);
  return image;
}

// The resource entry is the third data directory; where the optional header ends before
// it, the entry's bytes are the first section's header.
TEST(PeResources, OptionalHeaderWithoutResourceEntryIsRefused) {
  const std::vector<uint8_t> whole = small_image(0xE0);
  ASSERT_TRUE(read_resources(whole).empty());
  const std::vector<uint8_t> rewritten = with_resources(whole, {});
  EXPECT_EQ(pe_image_end(rewritten.data(), rewritten.size()), static_cast<int64_t>(rewritten.size()));
  EXPECT_TRUE(read_resources(rewritten).empty());

  for (uint16_t short_size : {112, 97}) {
    const std::vector<uint8_t> image = small_image(short_size);
    EXPECT_THROW(read_resources(image), std::runtime_error) << short_size;
    EXPECT_THROW(with_resources(image, {}), std::runtime_error) << short_size;
  }
}

TEST(PeResources, VersionsAreUpToFourNumbers) {
  for (const char* good : {"1", "1.2.3.4", "65535.0"}) EXPECT_NO_THROW(version_resource(VersionInfo{"", good, "", ""}, 0));
  for (const char* bad : {"1.x", "1.2.3.4.5", "70000", "1..2", "v1"})
    EXPECT_THROW(version_resource(VersionInfo{"", bad, "", ""}, 0), std::runtime_error) << bad;
}

}  // namespace
