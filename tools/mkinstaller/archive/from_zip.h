// The archive of a product given as a ZIP file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"

// The entries of an existing ZIP file rewritten in the installer's shape: compressed
// data copied as it is, names converted to GBK, missing folder entries added.
uint64_t write_archive_from_zip(const std::filesystem::path& zip_file, const ArchiveOptions& options,
                                ArchiveSink& sink);

// The same archive whole in memory, for small products and for tests.
std::vector<uint8_t> build_archive_from_zip(const std::filesystem::path& zip_file, const ArchiveOptions& options);
