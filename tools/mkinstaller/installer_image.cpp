/*
 * Assembles and reads back installer files laid out as a stub's PE image, a frame header giving
 * the package's length, then the package bytes. stub_image_of cuts any overlay, such as a
 * certificate table or an old package, off the stub. installer_bytes builds the whole file in
 * memory, while write_installer_file hands the same three pieces to write_file_pieces without
 * joining them first. read_installer checks for a PE image and finds the package the way the
 * installer itself does, recording its offset and size within the bytes read.
 */
#include "tools/mkinstaller/installer_image.h"

#include <cstdint>
#include <stdexcept>

#include "package/embedded_frame.h"
#include "package/image_cut.h"
#include "tools/mkinstaller/file_io.h"

extern "C" const uint8_t embedded_stub_begin[];
extern "C" const uint8_t embedded_stub_end[];

// The stub is the run of bytes between the two linked-in symbols, so its size is their difference.
std::vector<uint8_t> embedded_stub() { return {embedded_stub_begin, embedded_stub_end}; }

std::vector<uint8_t> stub_image_of(const std::vector<uint8_t>& stub) {
  std::vector<uint8_t> image = stub;
  // A negative result means no PE image was found; otherwise it is the image's end, and everything
  // after it is dropped by the resize.
  const int64_t end = cut_unsigned_image(image.data(), image.size());
  if (end < 0) throw std::runtime_error("the stub is not a Windows executable (no PE image found)");
  image.resize(static_cast<size_t>(end));
  return image;
}

std::vector<uint8_t> installer_bytes(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& package) {
  // Checked before anything is built because write_frame_header takes an int32_t length, and a
  // larger size would not survive the cast.
  if (package.size() > static_cast<size_t>(INT32_MAX))
    throw std::runtime_error("the package is larger than 2 GiB, which the installer cannot hold");
  std::vector<uint8_t> out = stub_image_of(stub);
  uint8_t header[kFrameHeaderSize];
  write_frame_header(static_cast<int32_t>(package.size()), header);
  out.reserve(out.size() + kFrameHeaderSize + package.size());
  out.insert(out.end(), header, header + kFrameHeaderSize);
  out.insert(out.end(), package.begin(), package.end());
  return out;
}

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

InstallerFile read_installer(const std::filesystem::path& path) {
  InstallerFile file;
  file.bytes = read_file_bytes(path);
  if (pe_image_end(file.bytes.data(), file.bytes.size()) < 0)
    throw std::runtime_error(utf8_of(path) + " is not a Windows executable");
  // The installer's own way of finding its package: through the PE section table.
  ByteString package = find_embedded_package(file.bytes.data(), file.bytes.size());
  if (package.empty())
    throw std::runtime_error(utf8_of(path) + " carries no install package (no package frame after its image)");
  // The package's data points into file.bytes, so its distance from the buffer's start is its
  // offset in the file.
  file.package_offset = static_cast<size_t>(package.data() - file.bytes.data());
  file.package_size = static_cast<size_t>(package.size());
  return file;
}
