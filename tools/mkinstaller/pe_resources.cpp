/*
 * Reads and rewrites the resources of a PE32 stub, and builds the resources the installer carries:
 * icons from an .ico file and a version-information tree. The reading helpers bounds-check every
 * field through ByteReader and turn any field outside the image into a "damaged" error.
 * read_resources walks the three-level type, name and language directory and copies each
 * resource's data. with_resources lays out a new tree in a section appended to the image, points
 * the resource directory at it, and renames an old .rsrc section. version_resource and
 * version_strings write and read the nested VS_VERSIONINFO blocks.
 */
#include "tools/mkinstaller/pe_resources.h"
#include "text/byte_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

// Every structural failure ends here by throwing, so callers never check a return value.
[[noreturn]] void damaged(const char* what) { throw std::runtime_error(std::string("the stub's ") + what + " is damaged"); }

// A field that does not lie inside the stub is a damaged stub.
uint32_t u16_at(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t value = 0;
  // The value comes back widened to 32 bits so callers can add and shift it without casts.
  if (!ByteReader(b.data(), b.size()).le16(offset, &value)) damaged("PE header or resource tree");
  return value;
}
uint32_t u32_at(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t value = 0;
  if (!ByteReader(b.data(), b.size()).le32(offset, &value)) damaged("PE header or resource tree");
  return value;
}
// The offset must already lie inside b, because nothing here checks it; all values are written
// little-endian.
void put16(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
  b[offset] = static_cast<uint8_t>(v);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
  put16(b, offset, v & 0xFFFF);
  put16(b, offset + 2, v >> 16);
}
void append16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void append32(std::vector<uint8_t>& b, uint32_t v) {
  append16(b, v & 0xFFFF);
  append16(b, v >> 16);
}
// Appends zeros until the size is a multiple of alignment, which must not be 0.
void pad_to(std::vector<uint8_t>& b, size_t alignment) {
  while (b.size() % alignment) b.push_back(0);
}
// Rounds up to a multiple of alignment: align_up(13, 4) is 16, and an exact multiple stays as it
// is.
uint32_t align_up(uint32_t v, uint32_t alignment) { return (v + alignment - 1) / alignment * alignment; }

// Where the parts of a PE32 image's headers lie.
struct PeHeaders {
  uint32_t pe = 0;
  uint32_t section_count = 0;
  uint32_t optional = 0;  // offset of the optional header
  uint32_t section_table = 0;
  uint32_t directory_count = 0;

  explicit PeHeaders(const std::vector<uint8_t>& image) {
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') damaged("PE header");
    // e_lfanew at 0x3C gives the offset of the PE signature, which reads as 0x4550 in
    // little-endian order.
    pe = u32_at(image, 0x3C);
    if (u32_at(image, pe) != 0x4550) damaged("PE header");
    // NumberOfSections follows the 4-byte signature and the 2-byte machine field, and the optional
    // header starts after the 20-byte file header.
    section_count = u16_at(image, pe + 6);
    optional = pe + 24;
    // 0x10B is the PE32 magic; a 64-bit image is refused because every offset used below is
    // PE32's.
    if (u16_at(image, optional) != 0x10B) throw std::runtime_error("the stub is not a 32-bit Windows executable");
    const uint32_t optional_size = u16_at(image, pe + 20);
    section_table = optional + optional_size;
    // NumberOfRvaAndSizes sits at offset 92 of the PE32 optional header, and the data directories
    // start at 96.
    directory_count = u32_at(image, optional + 92);
    // An optional header too short for the resource entry would have that entry read
    // from, and written into, the first section's header.
    if (directory_count < 3 || optional_size < 96 + 3 * 8) damaged("PE header");
  }
  // The resource table is entry 2 of the data directories, which are 8 bytes each.
  uint32_t resource_directory() const { return optional + 96 + 2 * 8; }
  // Section headers are 40 bytes each.
  uint32_t section(uint32_t i) const { return section_table + 40 * i; }
};

// Maps an address to a file offset through the section whose raw data holds it; an address that
// falls in no section's raw data is damage. For example, VirtualAddress 0x2000 with
// PointerToRawData 0x600 maps rva 0x2010 to 0x610.
size_t offset_of_rva(const std::vector<uint8_t>& image, const PeHeaders& h, uint32_t rva) {
  for (uint32_t i = 0; i < h.section_count; ++i) {
    uint32_t va = u32_at(image, h.section(i) + 12), raw_size = u32_at(image, h.section(i) + 16),
             raw = u32_at(image, h.section(i) + 20);
    // The rva - va < raw_size test runs only after rva >= va has passed, so the subtraction cannot
    // wrap.
    if (rva >= va && rva - va < raw_size) return raw + (rva - va);
  }
  damaged("resource tree");
}

ResourceName name_at(const std::vector<uint8_t>& image, size_t base, uint32_t field) {
  ResourceName name;
  // Without the high bit, the low 16 bits are an id. With it, the rest is an offset from the
  // tree's base to a name stored as a UTF-16 length followed by that many units.
  if (!(field & 0x80000000u)) {
    name.id = static_cast<uint16_t>(field);
    return name;
  }
  size_t at = base + (field & 0x7FFFFFFFu);
  uint32_t length = u16_at(image, at);
  for (uint32_t i = 0; i < length; ++i) name.text.push_back(static_cast<char16_t>(u16_at(image, at + 2 + 2 * i)));
  return name;
}

// Only ASCII a to z are folded to upper case for the comparison.
bool name_less(const ResourceName& a, const ResourceName& b) {
  // Named entries come first, in order of their upper-case text; then numbers.
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  if (a.text.empty()) return a.id < b.id;
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                                      [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

// Keeps each level of a std::map tree in name_less order, so iterating a level yields the order
// the directory needs. Names that differ only in ASCII case count as the same key.
struct NameOrder {
  bool operator()(const ResourceName& a, const ResourceName& b) const { return name_less(a, b); }
};

// Decodes UTF-8 by the length its lead byte gives, stopping early if the text ends mid-sequence,
// and writes code points above 0xFFFF as surrogate pairs. For example, U+1F600 becomes 0xD83D
// 0xDE00.
std::u16string utf16_of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // 0x7F >> n keeps the lead byte's payload bits: 5 bits for a two-byte lead, 4 for a three-byte
    // lead, 3 for a four-byte lead.
    uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// One block of a VS_VERSIONINFO tree: length, value length, type, key, value, children,
// each part aligned to 4 bytes.
std::vector<uint8_t> version_block(const std::u16string& key, const std::vector<uint8_t>& value, uint32_t value_length,
                                   bool text, const std::vector<std::vector<uint8_t>>& children) {
  // The 6-byte header is reserved here and filled at the end, once the total length is known. That
  // length covers the key, the value and the children with their padding, but no padding after the
  // last child.
  std::vector<uint8_t> b(6, 0);
  for (char16_t c : key) append16(b, c);
  append16(b, 0);
  pad_to(b, 4);
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& child : children) {
    pad_to(b, 4);
    b.insert(b.end(), child.begin(), child.end());
  }
  put16(b, 0, static_cast<uint32_t>(b.size()));
  put16(b, 2, value_length);
  put16(b, 4, text ? 1 : 0);
  return b;
}

std::vector<uint8_t> version_string(const char16_t* key, const std::string& utf8) {
  std::u16string text = utf16_of(utf8);
  std::vector<uint8_t> value;
  for (char16_t c : text) append16(value, c);
  append16(value, 0);
  // A string's value length counts UTF-16 units including the terminating NUL, so "1.0" gives 4.
  return version_block(key, value, static_cast<uint32_t>(text.size() + 1), true, {});
}

// Fills up to four parts and leaves any missing ones 0; an empty text gives 0.0.0.0. Each part
// must be one to five digits and at most 65535, so "1..2", "1.x", "1.2." and "70000" throw. For
// example, "2.5" gives 2, 5, 0, 0.
void parse_version(const std::string& text, uint16_t parts[4]) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  if (text.empty()) return;
  for (int i = 0; i < 4; ++i) {
    size_t dot = text.find('.', start);
    std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos || std::stoul(part) > 65535)
      throw std::runtime_error("the version \"" + text + "\" must be up to four numbers from 0 to 65535 separated by dots");
    parts[i] = static_cast<uint16_t>(std::stoul(part));
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
  // Reached only when another dot follows the fourth part, as in "1.2.3.4.5".
  throw std::runtime_error("the version \"" + text + "\" has more than four parts");
}

// Reads up to units UTF-16 units and stops at the first NUL. A high surrogate is joined with
// whatever unit follows it, and every other unit is encoded on its own.
std::string utf8_of_utf16(const std::vector<uint8_t>& b, size_t offset, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = u16_at(b, offset + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16_at(b, offset + 2 * (i + 1)) - 0xDC00);
      ++i;
    }
    if (c == 0) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Collects the text values of a version block and of the blocks inside it.
void collect_version_strings(const std::vector<uint8_t>& b, size_t at, size_t end, int depth,
                             std::vector<std::pair<std::string, std::string>>* out) {
  // Recursion stops below depth 4, and every block must fit inside its parent's end, so a bad
  // length cannot carry a read past the data.
  if (depth > 4 || at + 6 > end) return;
  size_t length = u16_at(b, at), value_length = u16_at(b, at + 2), type = u16_at(b, at + 4);
  if (length < 6 || at + length > end) return;
  size_t key = at + 6, key_units = 0;
  while (key + 2 * key_units + 2 <= at + length && u16_at(b, key + 2 * key_units) != 0) ++key_units;
  size_t value = align_up(static_cast<uint32_t>(key + 2 * key_units + 2), 4);
  // For type 1 (text), the value length counts UTF-16 units; otherwise it counts bytes. For
  // example, a text value length of 4 spans 8 bytes.
  size_t value_bytes = type == 1 ? 2 * value_length : value_length;
  // Only text blocks with a value are collected. Binary blocks such as the root and Translation,
  // and empty containers such as StringFileInfo, are skipped.
  if (type == 1 && value_length > 0 && value + value_bytes <= at + length)
    out->emplace_back(utf8_of_utf16(b, key, key_units), utf8_of_utf16(b, value, value_length));
  // Children start at the next 4-byte boundary after the value and are stepped by their own
  // length, rounded up to 4. A child length under 6 ends the walk, which also stops the loop from
  // standing still.
  for (size_t child = align_up(static_cast<uint32_t>(value + value_bytes), 4); child + 6 <= at + length;) {
    size_t child_length = u16_at(b, child);
    if (child_length < 6) break;
    collect_version_strings(b, child, at + length, depth + 1, out);
    child = align_up(static_cast<uint32_t>(child + child_length), 4);
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> version_strings(const std::vector<uint8_t>& data) {
  std::vector<std::pair<std::string, std::string>> strings;
  // Data shorter than one 6-byte block header yields no strings rather than an error.
  if (data.size() >= 6) collect_version_strings(data, 0, data.size(), 0, &strings);
  return strings;
}

// Walks three fixed levels: type, name and language. An entry on the first two levels must point
// to a subdirectory, and one on the third to a data entry, or the tree counts as damaged.
std::vector<Resource> read_resources(const std::vector<uint8_t>& image) {
  PeHeaders h(image);
  std::vector<Resource> resources;
  uint32_t rva = u32_at(image, h.resource_directory()), size = u32_at(image, h.resource_directory() + 4);
  // A stub with an empty resource directory yields no resources, not an error.
  if (rva == 0 || size == 0) return resources;
  const size_t base = offset_of_rva(image, h, rva);
  auto entries = [&](size_t directory) {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    // Each directory has a 16-byte header whose named and id entry counts, at offsets 12 and 14,
    // add up to the number of 8-byte entries that follow.
    uint32_t count = u16_at(image, directory + 12) + u16_at(image, directory + 14);
    for (uint32_t i = 0; i < count; ++i)
      list.emplace_back(u32_at(image, directory + 16 + 8 * i), u32_at(image, directory + 20 + 8 * i));
    return list;
  };
  for (auto [type_field, type_target] : entries(base)) {
    if (!(type_target & 0x80000000u)) damaged("resource tree");
    for (auto [name_field, name_target] : entries(base + (type_target & 0x7FFFFFFFu))) {
      if (!(name_target & 0x80000000u)) damaged("resource tree");
      for (auto [language, data_entry] : entries(base + (name_target & 0x7FFFFFFFu))) {
        if (data_entry & 0x80000000u) damaged("resource tree");
        // Offsets inside the tree are relative to its base; only the data entry's first field is
        // an address, which is mapped through the sections.
        size_t entry = base + data_entry;
        Resource r;
        r.type = name_at(image, base, type_field);
        r.name = name_at(image, base, name_field);
        r.language = static_cast<uint16_t>(language);
        r.code_page = u32_at(image, entry + 8);
        uint32_t data_size = u32_at(image, entry + 4);
        size_t data = offset_of_rva(image, h, u32_at(image, entry));
        // The size is checked against the image after the address is mapped, so a size that
        // overruns the file is damage rather than a short copy.
        if (data + data_size > image.size()) damaged("resource tree");
        r.data.assign(image.begin() + data, image.begin() + data + data_size);
        resources.push_back(std::move(r));
      }
    }
  }
  return resources;
}

// Turns an .ico file into one RT_ICON resource per image, numbered 1 upward, plus an RT_GROUP_ICON
// named 1 that lists them; the group is pushed last.
std::vector<Resource> icon_resources(const std::vector<uint8_t>& ico, uint16_t language) {
  std::vector<Resource> resources;
  const uint32_t count = u16_at(ico, 4);
  Resource group;
  group.type.id = kResourceGroupIcon;
  group.name.id = 1;
  group.language = language;
  // The GRPICONDIR header: reserved 0, type 1 for icons, then the image count.
  append16(group.data, 0);
  append16(group.data, 1);
  append16(group.data, count);
  for (uint32_t i = 0; i < count; ++i) {
    // ICONDIRENTRY records are 16 bytes each from offset 6, and their bytes 8 and 12 hold the
    // image's size and its offset in the file.
    size_t entry = 6 + 16 * i;
    uint32_t size = u32_at(ico, entry + 8), offset = u32_at(ico, entry + 12);
    // GRPICONDIRENTRY: the ICONDIRENTRY's first 12 bytes, then the RT_ICON id.
    group.data.insert(group.data.end(), ico.begin() + entry, ico.begin() + entry + 12);
    append16(group.data, i + 1);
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

// Builds a fixed block with the numeric version, a StringFileInfo table keyed by language and the
// UTF-16 code page, and a VarFileInfo Translation that names the same language and code page.
Resource version_resource(const VersionInfo& info, uint16_t language) {
  uint16_t v[4];
  parse_version(info.product_version, v);
  std::vector<uint8_t> fixed;
  append32(fixed, 0xFEEF04BD);  // VS_FIXEDFILEINFO signature
  append32(fixed, 0x00010000);  // structure version 1.0
  for (int twice = 0; twice < 2; ++twice) {  // file version, then product version
    append32(fixed, static_cast<uint32_t>(v[0]) << 16 | v[1]);
    append32(fixed, static_cast<uint32_t>(v[2]) << 16 | v[3]);
  }
  append32(fixed, 0x3F);      // flags mask
  append32(fixed, 0);         // flags
  append32(fixed, 0x40004);   // VOS_NT_WINDOWS32
  append32(fixed, 1);         // VFT_APP
  append32(fixed, 0);         // subtype
  append32(fixed, 0);         // date
  append32(fixed, 0);

  char table_key[9];
  // Eight hex digits plus the terminator fill table_key; language 0x0409, for example, gives
  // "040904b0".
  std::snprintf(table_key, sizeof table_key, "%04x04b0", language);  // language, code page 1200 (UTF-16)
  std::string version_text = info.product_version.empty() ? "0.0.0.0" : info.product_version;
  std::vector<std::vector<uint8_t>> strings = {
      version_string(u"CompanyName", info.publisher),
      version_string(u"FileDescription", info.description.empty() ? info.product_name : info.description),
      version_string(u"FileVersion", version_text),
      version_string(u"ProductName", info.product_name),
      version_string(u"ProductVersion", version_text),
  };
  // Blocks are built from the innermost outward, since each header's length must cover its
  // children.
  std::vector<uint8_t> table = version_block(utf16_of(table_key), {}, 0, true, strings);
  std::vector<uint8_t> string_info = version_block(u"StringFileInfo", {}, 0, true, {table});
  std::vector<uint8_t> translation;
  append16(translation, language);
  append16(translation, 1200);
  // Translation is binary: its value length of 4 counts bytes, the language and the code page as
  // two 16-bit values.
  std::vector<uint8_t> var = version_block(u"Translation", translation, 4, false, {});
  std::vector<uint8_t> var_info = version_block(u"VarFileInfo", {}, 0, true, {var});

  Resource r;
  r.type.id = kResourceVersion;
  r.name.id = 1;
  r.language = language;
  r.data = version_block(u"VS_VERSION_INFO", fixed, static_cast<uint32_t>(fixed.size()), false, {string_info, var_info});
  return r;
}

// Returns a copy of the image with a new resource section holding exactly the given resources; the
// old tree's bytes stay in the file, but the directory no longer points at them. When several
// resources share a type, name and language, only the last one given is kept.
std::vector<uint8_t> with_resources(const std::vector<uint8_t>& original, const std::vector<Resource>& resources) {
  std::vector<uint8_t> image = original;
  PeHeaders h(image);
  // In the PE32 optional header, SectionAlignment sits at 32, FileAlignment at 36 and
  // SizeOfHeaders at 60.
  const uint32_t section_alignment = u32_at(image, h.optional + 32), file_alignment = u32_at(image, h.optional + 36);
  const uint32_t headers_size = u32_at(image, h.optional + 60);
  // Powers of two, the file's at most 64 KiB as the format has it: the new section is
  // padded to it byte by byte.
  auto power_of_two = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!power_of_two(section_alignment) || !power_of_two(file_alignment) || file_alignment > 0x10000)
    damaged("PE header");
  // The new header goes right after the last existing one. It must fit inside SizeOfHeaders and
  // inside the file, in bytes that are still all zero, so nothing in use is overwritten.
  const uint32_t new_header = h.section(h.section_count);
  // SizeOfHeaders may claim more than the file holds.
  if (new_header + 40 > headers_size || new_header + 40 > image.size() ||
      std::any_of(image.begin() + new_header, image.begin() + new_header + 40, [](uint8_t b) { return b != 0; }))
    throw std::runtime_error("the stub has no room for another section header");
  // Summed in 64 bits: a section claiming to reach past 4 GiB would otherwise wrap, and
  // the new tree would land inside it, where the loader (and read_resources) finds the
  // old section's bytes at the tree's address.
  uint64_t virtual_end = 0;
  for (uint32_t i = 0; i < h.section_count; ++i) {
    uint64_t va = u32_at(image, h.section(i) + 12);
    // A section's extent is the larger of VirtualSize and SizeOfRawData, so raw data beyond the
    // virtual size still counts.
    uint64_t extent = std::max(u32_at(image, h.section(i) + 8), u32_at(image, h.section(i) + 16));
    virtual_end = std::max(virtual_end, va + extent);
  }
  // Rounds the end of the highest section up to SectionAlignment: an end of 0x5234 with alignment
  // 0x1000 places the new section at 0x6000.
  const uint64_t new_rva = (virtual_end + section_alignment - 1) / section_alignment * section_alignment;
  if (new_rva > UINT32_MAX) damaged("PE header");
  const uint32_t rva = static_cast<uint32_t>(new_rva);
  // The old resource section keeps its bytes but not its name, so that tools which look
  // for resources by section name find the new tree too.
  const uint32_t old_rva = u32_at(image, h.resource_directory());
  // Only a section starting exactly at the old resource address and named .rsrc is renamed, and
  // ".oldrsrc" fills all 8 name bytes with no NUL.
  for (uint32_t i = 0; i < h.section_count; ++i)
    if (old_rva != 0 && u32_at(image, h.section(i) + 12) == old_rva && std::memcmp(&image[h.section(i)], ".rsrc", 5) == 0)
      std::memcpy(&image[h.section(i)], ".oldrsrc", 8);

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
  // Ids are written as they are. Each distinct text is stored once, 2-aligned, as its length
  // followed by its UTF-16 units, and later uses reuse that offset with the high bit set.
  auto name_field = [&](const ResourceName& n) -> uint32_t {
    if (n.text.empty()) return n.id;
    auto known = string_offsets.find(n.text);
    if (known != string_offsets.end()) return known->second | 0x80000000u;
    pad_to(section, 2);
    uint32_t offset = static_cast<uint32_t>(section.size());
    append16(section, static_cast<uint32_t>(n.text.size()));
    for (char16_t c : n.text) append16(section, c);
    string_offsets[n.text] = offset;
    return offset | 0x80000000u;
  };
  // Only the two entry counts are set; characteristics, time stamp and version stay 0 from the
  // zero fill.
  auto write_directory = [&](size_t at, size_t named, size_t ids) {
    put16(section, at + 12, static_cast<uint32_t>(named));
    put16(section, at + 14, static_cast<uint32_t>(ids));
  };
  // Named keys sort first under NameOrder, so the first n entries of a level are the named ones,
  // which is the order the counts describe.
  auto count_named = [](const auto& level) {
    size_t n = 0;
    for (const auto& item : level) n += !item.first.text.empty();
    return n;
  };
  // First pass: directory entries and strings; data entries are filled in afterwards.
  std::vector<std::pair<size_t, const Resource*>> data_slots;  // entry field to patch
  size_t next_directory = 16 + 8 * tree.size();
  // The root's entries follow its 16-byte header, and child directories are placed in the order
  // they are visited, each taking 16 bytes plus 8 per entry.
  write_directory(0, count_named(tree), tree.size() - count_named(tree));
  size_t type_index = 0;
  for (const auto& [type, names] : tree) {
    size_t type_directory = next_directory;
    next_directory += 16 + 8 * names.size();
    put32(section, 16 + 8 * type_index, name_field(type));
    // The high bit on the target marks a subdirectory, and every offset is from the start of the
    // section.
    put32(section, 20 + 8 * type_index, static_cast<uint32_t>(type_directory) | 0x80000000u);
    ++type_index;
    write_directory(type_directory, count_named(names), names.size() - count_named(names));
    size_t name_index = 0;
    for (const auto& [name, languages] : names) {
      size_t name_directory = next_directory;
      next_directory += 16 + 8 * languages.size();
      put32(section, type_directory + 16 + 8 * name_index, name_field(name));
      put32(section, type_directory + 20 + 8 * name_index, static_cast<uint32_t>(name_directory) | 0x80000000u);
      ++name_index;
      // Language keys are numbers, so a language directory never has named entries.
      write_directory(name_directory, 0, languages.size());
      size_t language_index = 0;
      for (const auto& [language, resource] : languages) {
        put32(section, name_directory + 16 + 8 * language_index, language);
        // The data entry's offset is not known until all the strings are placed, so the slot is
        // recorded here and patched later.
        data_slots.emplace_back(name_directory + 20 + 8 * language_index, resource);
        ++language_index;
      }
    }
  }
  // The strings may end on a 2-byte boundary, and the data entries start on the next 4-byte one.
  pad_to(section, 4);
  size_t entries = section.size();
  // All data entries, 16 bytes each, are reserved together before any data, so each entry's offset
  // is fixed before the data grows the section.
  section.resize(entries + 16 * data_slots.size(), 0);
  for (size_t i = 0; i < data_slots.size(); ++i) {
    const auto& [slot, resource] = data_slots[i];
    size_t entry = entries + 16 * i;
    put32(section, slot, static_cast<uint32_t>(entry));
    // Each resource's data starts on an 8-byte boundary, and its address is the section's address
    // plus that offset.
    pad_to(section, 8);
    put32(section, entry, rva + static_cast<uint32_t>(section.size()));
    put32(section, entry + 4, static_cast<uint32_t>(resource->data.size()));
    put32(section, entry + 8, resource->code_page);
    section.insert(section.end(), resource->data.begin(), resource->data.end());
  }
  // The whole image, the new section included, must lie within 32-bit addresses.
  if (new_rva + section.size() + section_alignment > UINT32_MAX) damaged("PE header");
  // The virtual size leaves out the file-alignment padding, which the raw size includes.
  const uint32_t virtual_size = static_cast<uint32_t>(section.size());
  pad_to(section, file_alignment);

  // The new section header, placed after the last section in the file and in memory.
  const uint32_t raw_offset = align_up(static_cast<uint32_t>(image.size()), file_alignment);
  image.resize(raw_offset, 0);
  std::memcpy(&image[new_header], ".rsrc\0\0\0", 8);
  put32(image, new_header + 8, virtual_size);
  put32(image, new_header + 12, rva);
  put32(image, new_header + 16, static_cast<uint32_t>(section.size()));
  put32(image, new_header + 20, raw_offset);
  put32(image, new_header + 36, 0x40000040);  // initialized data, readable
  put16(image, h.pe + 6, h.section_count + 1);
  put32(image, h.optional + 8, u32_at(image, h.optional + 8) + static_cast<uint32_t>(section.size()));  // SizeOfInitializedData
  // SizeOfImage ends with the new section, which lies beyond every other section's extent.
  put32(image, h.optional + 56, align_up(rva + virtual_size, section_alignment));                    // SizeOfImage
  put32(image, h.optional + 64, 0);  // the checksum would not cover the package appended later anyway
  // The resource directory now points at the new tree, with its unpadded size.
  put32(image, h.resource_directory(), rva);
  put32(image, h.resource_directory() + 4, virtual_size);
  image.insert(image.end(), section.begin(), section.end());
  return image;
}
