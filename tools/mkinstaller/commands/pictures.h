// The publisher's icon and cover, judged by the installer's own picture code: the
// installer shows them without being able to say what went wrong, so the tool says it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when the installer makes its window icon from `bytes` and the tool can make the
// installer file's icon from them, else the reason.
std::string icon_file_problem(const std::vector<uint8_t>& bytes);

// Empty when the installer draws `bytes` as its cover, else the reason. Past the checks
// made here, BMP, JPEG, PNG and GIF pixels are read by the system's decoder.
std::string cover_problem(const std::vector<uint8_t>& bytes);

// The kind of picture by its first bytes ("BMP", "JPEG", "PNG", "GIF", "ICO", "CUR",
// "PCX"), as the installer recognises it; empty when it recognises none.
std::string picture_kind(const std::vector<uint8_t>& bytes);
