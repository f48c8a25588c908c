/*
 * Builds and reads installer files laid out as the stub's executable image, followed by a frame
 * header holding the package length, followed by the package. Writing strips any overlay the stub
 * carries, so the frame always follows the image directly. Reading locates the package the way the
 * installer does. When nothing is found, it looks at the bytes after the image to report why: the
 * file is not an executable, it is truncated, or it has no package.
 */
#include "tools/mkinstaller/installer_file/installer_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "package/embedded_frame.h"
#include "package/image_cut.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/base/tool_error.h"

// These symbols mark the start and end of the stub bytes linked into this tool.
extern "C" const uint8_t embedded_stub_begin[];
extern "C" const uint8_t embedded_stub_end[];

std::vector<uint8_t> embedded_stub() { return {embedded_stub_begin, embedded_stub_end}; }

std::vector<uint8_t> stub_image_of(const std::vector<uint8_t>& stub) {
  std::vector<uint8_t> image = stub;
  // cut_unsigned_image returns where the PE image ends, or a negative number when no image is
  // found. Anything past that end is the overlay, which is dropped.
  const int64_t end = cut_unsigned_image(image.data(), image.size());
  if (end < 0) throw std::runtime_error("the stub is not a Windows executable (no PE image found)");
  image.resize(static_cast<size_t>(end));
  return image;
}

std::vector<uint8_t> installer_bytes(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& package) {
  // The frame header stores the length as int32_t, so any package over INT32_MAX bytes is refused
  // before the cast below.
  if (package.size() > static_cast<size_t>(INT32_MAX))
    throw std::runtime_error("the package is larger than 2 GiB, which the installer cannot hold");
  std::vector<uint8_t> out = stub_image_of(stub);
  uint8_t header[kFrameHeaderSize];
  write_frame_header(static_cast<int32_t>(package.size()), header);
  // Reserving the full size means the two inserts never reallocate the buffer.
  out.reserve(out.size() + kFrameHeaderSize + package.size());
  out.insert(out.end(), header, header + kFrameHeaderSize);
  out.insert(out.end(), package.begin(), package.end());
  return out;
}

// This does the same checks and produces the same layout as installer_bytes, but hands the three
// pieces to write_file_pieces without building one joined buffer.
void write_installer_file(const std::filesystem::path& path, const std::vector<uint8_t>& stub,
                          const std::vector<uint8_t>& package) {
  if (package.size() > static_cast<size_t>(INT32_MAX))
    throw std::runtime_error("the package is larger than 2 GiB, which the installer cannot hold");
  // A signed stub's certificate table is dropped with the rest of its overlay.
  const std::vector<uint8_t> image = stub_image_of(stub);
  uint8_t header[kFrameHeaderSize];
  write_frame_header(static_cast<int32_t>(package.size()), header);
  write_file_pieces(path, {{image.data(), image.size()},
                           {header, kFrameHeaderSize},
                           {package.data(), package.size()}});
}

namespace {

[[noreturn]] void not_an_installer(const std::string& message) { throw ToolError(ExitStatus::kNotAnInstaller, message); }

// Why no package was found after an image that ends at `image_end`: a frame cut short
// (the download stopped early) is told apart from a program that never had one.
[[noreturn]] void explain_missing_package(const std::vector<uint8_t>& bytes, uint64_t image_end, const std::string& shown) {
  // This counts the bytes left after the image. Only as many magic bytes as exist are compared, so
  // a file cut off partway through the magic still counts as the start of a frame.
  const uint64_t after = bytes.size() - image_end;
  const size_t magic_seen = static_cast<size_t>(std::min<uint64_t>(after, sizeof kFrameMagic));
  const bool frame_begins = magic_seen > 0 && std::memcmp(bytes.data() + image_end, kFrameMagic, magic_seen) == 0;
  if (!frame_begins)
    not_an_installer(shown + " carries no install package (nothing of a package frame after its image): it is a "
                     "program, not an installer made by mkinstaller");
  // The length field read below lies inside the header. It is only read once the whole header is
  // known to be present.
  if (after < static_cast<uint64_t>(kFrameHeaderSize))
    not_an_installer(shown + " is truncated: it ends " + std::to_string(after) + " bytes into the package frame's " +
                     std::to_string(kFrameHeaderSize) + "-byte header; download or copy it again");
  uint32_t length = 0;
  // The package length is stored little-endian in header bytes 8 through 11.
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(bytes[image_end + 8 + i]) << (8 * i);
  const uint64_t present = after - kFrameHeaderSize;
  // If every byte the length claims is present and still no package was found, the package is
  // empty. Otherwise the file is cut short: a length of 5000 with 3000 bytes present reports
  // "should have 5000 bytes, and 3000 are there".
  if (length <= present) not_an_installer(shown + " carries an empty install package");
  not_an_installer(shown + " is truncated: its package should have " + std::to_string(length) + " bytes, and " +
                   std::to_string(present) + " are there; download or copy it again");
}

}  // namespace

InstallerFile read_installer(const std::filesystem::path& path) {
  InstallerFile file;
  file.bytes = read_file_bytes(path);
  const std::string shown = utf8_of(path);
  // A negative end means the image cannot be read within the file's size.
  if (pe_image_end(file.bytes.data(), file.bytes.size()) < 0) {
    // An image whose sections run past the file's end was cut short too.
    const int64_t whole_image = pe_image_end(file.bytes.data(), file.bytes.size(), UINT64_MAX);
    if (whole_image > static_cast<int64_t>(file.bytes.size()))
      not_an_installer(shown + " is truncated: its executable image should have " + std::to_string(whole_image) +
                       " bytes, and " + std::to_string(file.bytes.size()) + " are there; download or copy it again");
    not_an_installer(shown + " is not a Windows executable");
  }
  // The installer's own way of finding its package: through the PE section table.
  ByteString package = find_embedded_package(file.bytes.data(), file.bytes.size());
  if (package.empty())
    explain_missing_package(file.bytes, static_cast<uint64_t>(pe_image_end(file.bytes.data(), file.bytes.size())), shown);
  // The package is a view into file.bytes, so the pointer difference is its offset within the
  // file.
  file.package_offset = static_cast<size_t>(package.data() - file.bytes.data());
  file.package_size = static_cast<size_t>(package.size());
  return file;
}
