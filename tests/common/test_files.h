// Helpers the Windows tests share: reading back what a program under test left behind,
// and which of the test bed's Wine prefixes the test runs in.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

// The whole file, or "" when it cannot be read.
inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "win64", "win32" or "win64-cp1252" (64-bit, code page 1252), as the test bed sets
// TEST_PREFIX_ARCH for each run of a test.
inline std::string prefix_arch() {
  const char* arch = getenv("TEST_PREFIX_ARCH");
  return arch ? arch : "unknown";
}

// True in the 64-bit prefix, where this 32-bit program runs under WOW64.
inline bool prefix_is_64bit() { return prefix_arch().compare(0, 5, "win64") == 0; }
