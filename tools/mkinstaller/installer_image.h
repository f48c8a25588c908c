// Writing an installer: the stub's PE image, then the framed package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The stub built into this tool.
std::vector<uint8_t> embedded_stub();

// The stub image without any overlay it may carry (an installer given as a stub has its
// old package dropped). Throws std::runtime_error when `stub` is not a PE file.
std::vector<uint8_t> stub_image_of(const std::vector<uint8_t>& stub);

// stub image + frame + package. Throws std::runtime_error when the package is too large.
std::vector<uint8_t> installer_bytes(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& package);
