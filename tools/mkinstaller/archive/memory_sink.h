// An archive kept whole in memory: small products and tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"

// Keeps the archive in memory.
class MemorySink : public ArchiveSink {
 public:
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  void hold() override {}
  void patch(uint64_t offset, const uint8_t* data, size_t size) override {
    std::copy(data, data + size, bytes.begin() + static_cast<ptrdiff_t>(offset));
  }
  void release() override {}
  std::vector<uint8_t> bytes;
};
