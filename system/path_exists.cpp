/*
 * path_exists expands wildcards through a find search, while file_or_folder_exists reads
 * attributes literally.
 */
#include "system/path_exists.h"

#include <windows.h>

#include "system/file_calls.h"
#include "system/folder_entries.h"

bool path_exists(const Text& path) { return FolderEntries(path).next(); }

bool file_or_folder_exists(const Text& path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }
