/*
 * Makes the folders an extraction needs, walking each path one prefix at a time so that a level
 * exists before the one beneath it is made.
 */
#include "archive/zip_paths.h"

#include "system/file_calls.h"
#include "text/gbk_path.h"

namespace {

// The prefix of `path` of `length` bytes.
Text prefix_of(const Text& path, int32_t length) { return Text::of_bytes(path.c_str(), length); }

}  // namespace

bool make_folder_chain(const Text& path) {
  // The added "\" makes the last level end in one too: "a\b" gives "a\" and then "a\b\".
  const Text chain = gbk_ends_with_backslash(path) ? path : join_text({path, "\\"});
  for (int32_t i = 0; i < chain.len(); i = next_gbk_character(chain, i)) {
    if (chain.byte_at(i) != '\\') continue;
    const Text level = prefix_of(chain, i + 1);
    if (!file_or_folder_exists(level) && !create_folder_of(level)) return false;
  }
  return true;
}

void ensure_relative_folders(const Text& folder_part) {
  // Running up to len() itself takes the whole folder part as its last level.
  for (int32_t i = 0; i <= folder_part.len(); ++i) {
    if (i < folder_part.len() && !is_path_separator(folder_part.byte_at(i))) continue;
    const Text level = prefix_of(folder_part, i);
    if (!level.empty() && !file_or_folder_exists(level)) create_folder_of(level);
  }
}
