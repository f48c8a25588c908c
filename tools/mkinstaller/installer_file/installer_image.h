// Writing and reading an installer: the stub's PE image, then the framed package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The stub built into this tool.
std::vector<uint8_t> embedded_stub();

// The stub image without any overlay it may carry (an installer given as a stub has its
// old package dropped, a signed one its certificate table, with the security entry and
// checksum that described it cleared). Throws std::runtime_error when `stub` is not a PE file.
std::vector<uint8_t> stub_image_of(const std::vector<uint8_t>& stub);

// stub image + frame + package. Throws std::runtime_error when the package is too large.
std::vector<uint8_t> installer_bytes(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& package);

// Writes stub image + frame + package to `path` without joining them in memory first.
void write_installer_file(const std::filesystem::path& path, const std::vector<uint8_t>& stub,
                          const std::vector<uint8_t>& package);

// An installer read from disk, with where its package lies.
struct InstallerFile {
  std::vector<uint8_t> bytes;
  size_t package_offset = 0;
  size_t package_size = 0;
  const uint8_t* package() const { return bytes.data() + package_offset; }
};
// Throws a ToolError when the file cannot be read (kInputOutput), or is no Windows
// executable, is cut short or carries no framed package (kNotAnInstaller, saying which).
InstallerFile read_installer(const std::filesystem::path& path);
