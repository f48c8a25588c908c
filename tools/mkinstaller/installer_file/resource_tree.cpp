#include "tools/mkinstaller/installer_file/resource_tree.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "package/pe_headers.h"
#include "tools/mkinstaller/installer_file/resource_bytes.h"

namespace {

// The stub's headers as the resource code needs them: a PE32 image whose optional header
// lists the resource directory. A stub of another shape throws, told as its fault.
struct StubHeaders {
  PeHeaders pe;
  size_t resource_directory = 0;  // the entry's file offset

  explicit StubHeaders(const std::vector<uint8_t>& image) : pe(image.data(), image.size()) {
    if (pe.status() == PeHeadersRead::kNotPe) stub_damaged("PE header");
    if (pe.status() == PeHeadersRead::kCutShort || pe.kind() == PeKind::kMissing)
      stub_damaged("PE header or resource tree");
    if (pe.kind() != PeKind::kPe32) throw std::runtime_error("the stub is not a 32-bit Windows executable");
    // An optional header too short for the resource entry would have that entry read
    // from, and written into, the first section's header.
    uint64_t entry = 0;
    if (!pe.data_directory(kPeResourceDirectory, &entry)) {
      const bool count_there = ByteReader(image.data(), image.size()).holds(pe.optional_header() + kPe32DirectoryCount, 4);
      stub_damaged(count_there ? "PE header" : "PE header or resource tree");
    }
    resource_directory = static_cast<size_t>(entry);
  }
  uint32_t section_count() const { return pe.section_count(); }
  size_t section_header(uint32_t i) const { return static_cast<size_t>(pe.section_header(i)); }
  PeSection section(uint32_t i) const {
    PeSection s;
    if (!pe.section(i, &s)) stub_damaged("PE header or resource tree");
    return s;
  }
  uint32_t optional_field(uint32_t field) const {
    uint32_t value = 0;
    if (!pe.optional_field(field, &value)) stub_damaged("PE header or resource tree");
    return value;
  }
  // Where a field lies, for writing: offsets only, so they hold while the image grows.
  size_t optional_field_offset(uint32_t field) const { return static_cast<size_t>(pe.optional_header() + field); }
  size_t section_count_field() const { return static_cast<size_t>(pe.file_header() + kPeSectionCountField); }
};

size_t offset_of_rva(const StubHeaders& h, uint32_t rva) {
  for (uint32_t i = 0; i < h.section_count(); ++i) {
    const PeSection s = h.section(i);
    if (rva >= s.virtual_address && rva - s.virtual_address < s.raw_size) return s.raw_offset + (rva - s.virtual_address);
  }
  stub_damaged("resource tree");
}

ResourceName name_at(const std::vector<uint8_t>& image, size_t base, uint32_t field) {
  ResourceName name;
  if (!(field & 0x80000000u)) {
    name.id = static_cast<uint16_t>(field);
    return name;
  }
  size_t at = base + (field & 0x7FFFFFFFu);
  uint32_t length = stub_u16_at(image, at);
  for (uint32_t i = 0; i < length; ++i) name.text.push_back(static_cast<char16_t>(stub_u16_at(image, at + 2 + 2 * i)));
  return name;
}

bool name_less(const ResourceName& a, const ResourceName& b) {
  // Named entries come first, in order of their upper-case text; then numbers.
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  if (a.text.empty()) return a.id < b.id;
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                                      [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

struct NameOrder {
  bool operator()(const ResourceName& a, const ResourceName& b) const { return name_less(a, b); }
};

}  // namespace

std::vector<Resource> read_resources(const std::vector<uint8_t>& image) {
  const StubHeaders h(image);
  std::vector<Resource> resources;
  uint32_t rva = stub_u32_at(image, h.resource_directory), size = stub_u32_at(image, h.resource_directory + 4);
  if (rva == 0 || size == 0) return resources;
  const size_t base = offset_of_rva(h, rva);
  auto entries = [&](size_t directory) {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    uint32_t count = stub_u16_at(image, directory + 12) + stub_u16_at(image, directory + 14);
    for (uint32_t i = 0; i < count; ++i)
      list.emplace_back(stub_u32_at(image, directory + 16 + 8 * i), stub_u32_at(image, directory + 20 + 8 * i));
    return list;
  };
  for (auto [type_field, type_target] : entries(base)) {
    if (!(type_target & 0x80000000u)) stub_damaged("resource tree");
    for (auto [name_field, name_target] : entries(base + (type_target & 0x7FFFFFFFu))) {
      if (!(name_target & 0x80000000u)) stub_damaged("resource tree");
      for (auto [language, data_entry] : entries(base + (name_target & 0x7FFFFFFFu))) {
        if (data_entry & 0x80000000u) stub_damaged("resource tree");
        size_t entry = base + data_entry;
        Resource r;
        r.type = name_at(image, base, type_field);
        r.name = name_at(image, base, name_field);
        r.language = static_cast<uint16_t>(language);
        r.code_page = stub_u32_at(image, entry + 8);
        uint32_t data_size = stub_u32_at(image, entry + 4);
        size_t data = offset_of_rva(h, stub_u32_at(image, entry));
        if (data + data_size > image.size()) stub_damaged("resource tree");
        r.data.assign(image.begin() + data, image.begin() + data + data_size);
        resources.push_back(std::move(r));
      }
    }
  }
  return resources;
}

std::vector<uint8_t> with_resources(const std::vector<uint8_t>& original, const std::vector<Resource>& resources) {
  std::vector<uint8_t> image = original;
  const StubHeaders h(image);
  const uint32_t section_alignment = h.optional_field(kPeSectionAlignment), file_alignment = h.optional_field(kPeFileAlignment);
  const uint32_t headers_size = h.optional_field(kPeSizeOfHeaders);
  // Powers of two, the file's at most 64 KiB as the format has it: the new section is
  // padded to it byte by byte.
  auto power_of_two = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!power_of_two(section_alignment) || !power_of_two(file_alignment) || file_alignment > 0x10000)
    stub_damaged("PE header");
  const size_t new_header = h.section_header(h.section_count());
  // SizeOfHeaders may claim more than the file holds.
  if (new_header + 40 > headers_size || new_header + 40 > image.size() ||
      std::any_of(image.begin() + new_header, image.begin() + new_header + 40, [](uint8_t b) { return b != 0; }))
    throw std::runtime_error("the stub has no room for another section header");
  // Summed in 64 bits: a section claiming to reach past 4 GiB would otherwise wrap, and
  // the new tree would land inside it, where the loader (and read_resources) finds the
  // old section's bytes at the tree's address.
  uint64_t virtual_end = 0;
  for (uint32_t i = 0; i < h.section_count(); ++i) {
    const PeSection s = h.section(i);
    uint64_t va = s.virtual_address;
    uint64_t extent = std::max(s.virtual_size, s.raw_size);
    virtual_end = std::max(virtual_end, va + extent);
  }
  const uint64_t new_rva = (virtual_end + section_alignment - 1) / section_alignment * section_alignment;
  if (new_rva > UINT32_MAX) stub_damaged("PE header");
  const uint32_t rva = static_cast<uint32_t>(new_rva);
  // The old resource section keeps its bytes but not its name, so that tools which look
  // for resources by section name find the new tree too.
  const uint32_t old_rva = stub_u32_at(image, h.resource_directory);
  for (uint32_t i = 0; i < h.section_count(); ++i)
    if (old_rva != 0 && h.section(i).virtual_address == old_rva && std::memcmp(&image[h.section_header(i)], ".rsrc", 5) == 0)
      std::memcpy(&image[h.section_header(i)], ".oldrsrc", 8);

  // The tree: type -> name -> language, each level sorted as the loader expects.
  std::map<ResourceName, std::map<ResourceName, std::map<uint16_t, const Resource*>, NameOrder>, NameOrder> tree;
  for (const Resource& r : resources) tree[r.type][r.name][r.language] = &r;

  // Layout: all directories, then the name strings, then the data entries, then data.
  size_t directories = 16 + 8 * tree.size();
  size_t name_count = 0, data_count = 0;
  for (const auto& [type, names] : tree) {
    directories += 16 + 8 * names.size();
    for (const auto& [name, languages] : names) {
      directories += 16 + 8 * languages.size();
      ++name_count;
      data_count += languages.size();
    }
  }
  std::vector<uint8_t> section(directories, 0);
  std::map<std::u16string, uint32_t> string_offsets;
  auto name_field = [&](const ResourceName& n) -> uint32_t {
    if (n.text.empty()) return n.id;
    auto known = string_offsets.find(n.text);
    if (known != string_offsets.end()) return known->second | 0x80000000u;
    pad_to(section, 2);
    uint32_t offset = static_cast<uint32_t>(section.size());
    append_le16(section, static_cast<uint32_t>(n.text.size()));
    for (char16_t c : n.text) append_le16(section, c);
    string_offsets[n.text] = offset;
    return offset | 0x80000000u;
  };
  auto write_directory = [&](size_t at, size_t named, size_t ids) {
    put_le16(section, at + 12, static_cast<uint32_t>(named));
    put_le16(section, at + 14, static_cast<uint32_t>(ids));
  };
  auto count_named = [](const auto& level) {
    size_t n = 0;
    for (const auto& item : level) n += !item.first.text.empty();
    return n;
  };
  // First pass: directory entries and strings; data entries are filled in afterwards.
  std::vector<std::pair<size_t, const Resource*>> data_slots;  // entry field to patch
  size_t next_directory = 16 + 8 * tree.size();
  write_directory(0, count_named(tree), tree.size() - count_named(tree));
  size_t type_index = 0;
  for (const auto& [type, names] : tree) {
    size_t type_directory = next_directory;
    next_directory += 16 + 8 * names.size();
    put_le32(section, 16 + 8 * type_index, name_field(type));
    put_le32(section, 20 + 8 * type_index, static_cast<uint32_t>(type_directory) | 0x80000000u);
    ++type_index;
    write_directory(type_directory, count_named(names), names.size() - count_named(names));
    size_t name_index = 0;
    for (const auto& [name, languages] : names) {
      size_t name_directory = next_directory;
      next_directory += 16 + 8 * languages.size();
      put_le32(section, type_directory + 16 + 8 * name_index, name_field(name));
      put_le32(section, type_directory + 20 + 8 * name_index, static_cast<uint32_t>(name_directory) | 0x80000000u);
      ++name_index;
      write_directory(name_directory, 0, languages.size());
      size_t language_index = 0;
      for (const auto& [language, resource] : languages) {
        put_le32(section, name_directory + 16 + 8 * language_index, language);
        data_slots.emplace_back(name_directory + 20 + 8 * language_index, resource);
        ++language_index;
      }
    }
  }
  pad_to(section, 4);
  size_t entries = section.size();
  section.resize(entries + 16 * data_slots.size(), 0);
  for (size_t i = 0; i < data_slots.size(); ++i) {
    const auto& [slot, resource] = data_slots[i];
    size_t entry = entries + 16 * i;
    put_le32(section, slot, static_cast<uint32_t>(entry));
    pad_to(section, 8);
    put_le32(section, entry, rva + static_cast<uint32_t>(section.size()));
    put_le32(section, entry + 4, static_cast<uint32_t>(resource->data.size()));
    put_le32(section, entry + 8, resource->code_page);
    section.insert(section.end(), resource->data.begin(), resource->data.end());
  }
  // The whole image, the new section included, must lie within 32-bit addresses.
  if (new_rva + section.size() + section_alignment > UINT32_MAX) stub_damaged("PE header");
  const uint32_t virtual_size = static_cast<uint32_t>(section.size());
  pad_to(section, file_alignment);

  // The new section header, placed after the last section in the file and in memory.
  const uint32_t raw_offset = align_up(static_cast<uint32_t>(image.size()), file_alignment);
  image.resize(raw_offset, 0);
  std::memcpy(&image[new_header], ".rsrc\0\0\0", 8);
  put_le32(image, new_header + 8, virtual_size);
  put_le32(image, new_header + 12, rva);
  put_le32(image, new_header + 16, static_cast<uint32_t>(section.size()));
  put_le32(image, new_header + 20, raw_offset);
  put_le32(image, new_header + 36, 0x40000040);  // initialized data, readable
  put_le16(image, h.section_count_field(), h.section_count() + 1);
  const size_t initialized_data = h.optional_field_offset(kPeSizeOfInitializedData);
  put_le32(image, initialized_data, stub_u32_at(image, initialized_data) + static_cast<uint32_t>(section.size()));
  put_le32(image, h.optional_field_offset(kPeSizeOfImage), align_up(rva + virtual_size, section_alignment));
  // The checksum would not cover the package appended later anyway.
  put_le32(image, h.optional_field_offset(kPeCheckSum), 0);
  put_le32(image, h.resource_directory, rva);
  put_le32(image, h.resource_directory + 4, virtual_size);
  image.insert(image.end(), section.begin(), section.end());
  return image;
}
