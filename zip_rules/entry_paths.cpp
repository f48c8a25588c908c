#include "zip_rules/entry_paths.h"

#include <stdlib.h>
#include <string.h>

#include "text/gbk_path.h"
#include "text/memory.h"

Text entry_target_path(const Text& folder, const Text& entry_name) {
  const bool add_separator = !gbk_ends_with_backslash(folder);
  const int32_t length = folder.len() + (add_separator ? 1 : 0) + entry_name.len();
  HeapBuffer buffer(static_cast<size_t>(length) + 1);
  char* bytes = buffer.chars();
  memcpy(bytes, folder.c_str(), static_cast<size_t>(folder.len()));
  int32_t at = folder.len();
  if (add_separator) bytes[at++] = '\\';
  // "/" (0x2F) is never a GBK trail byte, so every one of them is a separator.
  for (int32_t i = 0; i < entry_name.len(); ++i) {
    const char c = static_cast<char>(entry_name.byte_at(i));
    bytes[at++] = c == '/' ? '\\' : c;
  }
  return Text::of_bytes(bytes, length);
}

bool entry_name_leaves_folder(const Text& name) {
  // Components are cut at every separator byte, trail bytes included: Windows can only
  // separate where such a byte stands, so any ".." component it sees is seen here.
  // ":" (0x3A) is never a GBK trail byte.
  int32_t start = 0;
  for (int32_t i = 0; i <= name.len(); ++i) {
    if (i < name.len() && name.byte_at(i) == ':') return true;
    if (i == name.len() || is_path_separator(name.byte_at(i))) {
      if (i - start == 2 && name.byte_at(start) == '.' && name.byte_at(start + 1) == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

Text folder_part_of(const Text& target_path) {
  int32_t last_separator = -1;
  for (int32_t i = 0; i < target_path.len(); ++i) {
    if (is_path_separator(target_path.byte_at(i))) last_separator = i;
  }
  return last_separator < 0 ? Text() : Text::of_bytes(target_path.c_str(), last_separator);
}

bool is_relative_folder(const Text& folder_part) {
  if (folder_part.empty() || is_path_separator(folder_part.byte_at(0))) return false;
  if (folder_part.len() >= 2 && folder_part.byte_at(1) == ':') return false;
  return text_find(folder_part, "../") < 0 && text_find(folder_part, "..\\") < 0;
}
