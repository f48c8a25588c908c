// The archive of a product folder: its walk (with the publisher's excludes), each file
// and folder named as the installer will make it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"

// The archive of everything under `folder` (the folder itself is not an entry; the
// top folder of the options is), into `sink`; returns its size in bytes.
// Throws std::runtime_error with a message for the publisher.
uint64_t write_archive_from_folder(const std::filesystem::path& folder, const ArchiveOptions& options,
                                   ArchiveSink& sink);

// The same archive whole in memory, for small products and for tests.
std::vector<uint8_t> build_archive_from_folder(const std::filesystem::path& folder, const ArchiveOptions& options);
