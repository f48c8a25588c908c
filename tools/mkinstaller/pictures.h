// Recognising the icon and cover files a publisher hands in, by their bytes: the
// installer shows them without being able to say what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when `bytes` are a well-formed icon file (.ico: header, directory, every image
// inside the file), else the reason.
std::string icon_file_problem(const std::vector<uint8_t>& bytes);

// The kind of picture by its first bytes ("BMP", "JPEG", "PNG", "GIF", "ICO", "CUR",
// "PCX"), the kinds the installer can show; empty when none matches.
std::string picture_kind(const std::vector<uint8_t>& bytes);
