// What an archive is about to put into the install folder, found before it is extracted:
// every file it writes, and every folder it will make because it is not there yet (a
// folder that exists already belongs to someone else: the user's D:\Apps stays).
#pragma once

#include <stdint.h>

#include "text/text.h"

struct InstalledPaths {
  bool listed = false;        // the archive could be walked
  TextList files;             // relative to the install folder, "\" between levels
  TextList new_folders;       // relative, parents before their children
  int64_t bytes = 0;          // the files' uncompressed size
  bool all_in_product_folder = false;  // every entry lies in a folder named after the software
};

InstalledPaths installed_paths_of(const Text& archive_path, const Text& install_folder, const Text& software_name);

