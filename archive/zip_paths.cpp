#include "archive/zip_paths.h"

#include <windows.h>

#include "system/file_calls.h"
#include "win/gbk_wide.h"

namespace {

bool is_separator(uint8_t byte) { return byte == '\\' || byte == '/'; }

// The prefix of `path` of `length` bytes.
Text prefix_of(const Text& path, int32_t length) { return Text::of_bytes(path.c_str(), length); }

}  // namespace

bool file_or_folder_exists(const Text& path) {
  return GetFileAttributesW(wide_of_gbk(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool make_folder_chain(const Text& path) {
  const Text chain = ends_with_backslash(path, is_gbk_lead_byte) ? path : join_text({path, "\\"});
  for (int32_t i = 0; i < chain.len(); i = next_path_character(chain, i, is_gbk_lead_byte)) {
    if (chain.byte_at(i) != '\\') continue;
    const Text level = prefix_of(chain, i + 1);
    if (!file_or_folder_exists(level) && !create_folder_of(level)) return false;
  }
  return true;
}

void ensure_relative_folders(const Text& folder_part) {
  for (int32_t i = 0; i <= folder_part.len(); ++i) {
    if (i < folder_part.len() && !is_separator(folder_part.byte_at(i))) continue;
    const Text level = prefix_of(folder_part, i);
    if (!level.empty() && !file_or_folder_exists(level)) create_folder_of(level);
  }
}
