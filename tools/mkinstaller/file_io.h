#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whole-file reads and writes; both throw std::runtime_error naming the file.
std::vector<uint8_t> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
