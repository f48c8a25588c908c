// The planned entries compressed on every core and written in order through the ZIP
// writer, so that the bytes do not depend on the number of cores.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"
#include "tools/mkinstaller/archive/entry_plan.h"

// Sorts and checks `entries`, then compresses those that still need it and writes them
// all into `sink`; returns the archive's size. Throws std::runtime_error with a message
// for the publisher.
uint64_t write_archive(std::vector<PlannedEntry>& entries, const ArchiveOptions& options, ArchiveSink& sink);
