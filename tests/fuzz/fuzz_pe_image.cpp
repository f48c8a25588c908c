// libFuzzer target over finding the package in an executable file (the PE headers'
// section table, then the frame behind the image) and over mkinstaller's reading and
// rewriting of a stub's resource tree. The frame reader must agree with a plain reading
// written here from the PE format; a package framed behind any image the walk accepts
// must be found again whole, whatever is appended; resources read from an image must
// read back the same from the image rewritten with them; cutting a signed image unsigned
// touches only the fields that described the signature.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <stdexcept>
#include <vector>

#include "package/embedded_frame.h"
#include "package/image_cut.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/mkinstaller/installer_file/resource_tree.h"
#include "tools/mkinstaller/installer_file/version_info.h"

namespace {

struct Bytes {
  const uint8_t* data;
  uint64_t size;
  bool has(uint64_t offset, uint64_t n) const { return offset <= size && n <= size - offset; }
  uint64_t le(uint64_t at, int n) const {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | data[at + i];
    return v;
  }
};

// The end of the image: the larger of SizeOfHeaders and every section's raw end, or -1.
int64_t plain_image_end(const Bytes& f) {
  if (!f.has(0, 64) || f.data[0] != 'M' || f.data[1] != 'Z') return -1;
  const uint64_t pe = f.le(0x3C, 4);
  if (!f.has(pe, 24) || memcmp(f.data + pe, "PE\0\0", 4) != 0) return -1;
  const uint64_t sections = f.le(pe + 6, 2), optional_size = f.le(pe + 20, 2);
  uint64_t end = 0;
  if (optional_size >= 64) {
    if (!f.has(pe + 24 + 60, 4)) return -1;
    end = f.le(pe + 24 + 60, 4);
  }
  for (uint64_t i = 0; i < sections; ++i) {
    const uint64_t header = pe + 24 + optional_size + 40 * i;
    if (!f.has(header + 16, 8)) return -1;
    const uint64_t raw_size = f.le(header + 16, 4), raw_offset = f.le(header + 20, 4);
    if (raw_size > 0 && raw_offset + raw_size > end) end = raw_offset + raw_size;
  }
  if (pe + 24 + optional_size + 40 * sections > end) return -1;  // headers outside the image
  return end <= f.size ? static_cast<int64_t>(end) : -1;
}

bool plain_package(const Bytes& f, uint64_t* offset, uint64_t* length) {
  const int64_t end = plain_image_end(f);
  if (end < 0 || !f.has(end, 12) || memcmp(f.data + end, kFrameMagic, 8) != 0) return false;
  *offset = end + 12;
  *length = f.le(end + 8, 4);
  return f.has(*offset, *length) && *length <= INT32_MAX;
}

void check_frame(const uint8_t* data, size_t size) {
  const Bytes file{data, size};
  const int64_t end = pe_image_end(data, size);
  FUZZ_CHECK(end == plain_image_end(file));

  const ByteString found = find_embedded_package(data, size);
  uint64_t offset = 0, length = 0;
  if (plain_package(file, &offset, &length)) {
    FUZZ_CHECK(static_cast<uint64_t>(found.size()) == length);
    FUZZ_CHECK(length == 0 || found.data() == data + offset);
  } else {
    FUZZ_CHECK(found.size() == 0);
  }
  if (end < 0) return;

  // What mkinstaller writes: the image, the frame header, the package; then perhaps a
  // signature's certificate table. The package is the rest of the input, reversed so
  // that it differs from the bytes it replaces.
  std::vector<uint8_t> package(data + end, data + size);
  for (size_t i = 0; i < package.size() / 2; ++i) std::swap(package[i], package[package.size() - 1 - i]);
  std::vector<uint8_t> installer(data, data + end);
  uint8_t header[kFrameHeaderSize];
  write_frame_header(static_cast<int32_t>(package.size()), header);
  installer.insert(installer.end(), header, header + kFrameHeaderSize);
  installer.insert(installer.end(), package.begin(), package.end());
  for (int appended = 0; appended < 2; ++appended) {
    FUZZ_CHECK(pe_image_end(installer.data(), installer.size()) == end);
    const ByteString again = find_embedded_package(installer.data(), installer.size());
    FUZZ_CHECK(static_cast<size_t>(again.size()) == package.size());
    FUZZ_CHECK(package.empty() || again.data() == installer.data() + end + kFrameHeaderSize);
    installer.insert(installer.end(), 300, 0xA5);
  }
}

bool same_name(const ResourceName& a, const ResourceName& b) { return a.id == b.id && a.text == b.text; }

void check_resources(const uint8_t* data, size_t size) {
  const int64_t end = pe_image_end(data, size);
  const std::vector<uint8_t> image(data, data + (end < 0 ? size : static_cast<size_t>(end)));
  std::vector<Resource> resources;
  try {
    resources = read_resources(image);
  } catch (const std::runtime_error&) {
    return;  // a damaged tree is refused with a message
  }
  for (const Resource& r : resources) {
    if (r.type.text.empty() && r.type.id == kResourceVersion) version_strings(r.data);
  }
  // mkinstaller rewrites only a stub that the walk accepts, cut at its image end.
  if (end < 0) return;
  std::vector<uint8_t> rewritten;
  try {
    rewritten = with_resources(image, resources);
  } catch (const std::runtime_error&) {
    return;  // no room for another section header
  }
  // The new tree is the image's last section, and it holds what was read.
  FUZZ_CHECK(pe_image_end(rewritten.data(), rewritten.size()) == static_cast<int64_t>(rewritten.size()));
  const std::vector<Resource> read_back = read_resources(rewritten);
  FUZZ_CHECK(read_back.size() <= resources.size());
  for (const Resource& r : read_back) {
    bool listed = false;
    for (const Resource& original : resources)
      listed = listed || (same_name(r.type, original.type) && same_name(r.name, original.name) &&
                          r.language == original.language && r.data == original.data && r.code_page == original.code_page);
    FUZZ_CHECK(listed);
  }
}

// Cutting a file to an unsigned image keeps the image's end and changes no more than
// the checksum and the security entry (twelve bytes, each made zero); a file that is no
// image is left as it was. A second cut changes nothing more.
void check_cut(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  const int64_t end = cut_unsigned_image(file.data(), file.size());
  FUZZ_CHECK(end == -1 || end == pe_image_end(data, size));
  size_t changed = 0;
  for (size_t i = 0; i < size; ++i) {
    if (file[i] == data[i]) continue;
    FUZZ_CHECK(file[i] == 0 && end >= 0 && i < static_cast<size_t>(end));
    ++changed;
  }
  FUZZ_CHECK(changed <= 12);
  const std::vector<uint8_t> once = file;
  FUZZ_CHECK(cut_unsigned_image(file.data(), file.size()) == end);
  FUZZ_CHECK(file == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_frame(data, size);
  check_resources(data, size);
  check_cut(data, size);
  return 0;
}
