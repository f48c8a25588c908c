#include "zip_rules/entry_paths.h"

#include <stdlib.h>
#include <string.h>

#include "text/memory.h"

namespace {

bool is_separator(uint8_t byte) { return byte == '\\' || byte == '/'; }

}  // namespace

int32_t next_path_character(const Text& path, int32_t offset, LeadByteTest is_lead_byte) {
  if (is_lead_byte(path.byte_at(offset)) && offset + 1 < path.len()) return offset + 2;
  return offset + 1;
}

bool ends_with_backslash(const Text& path, LeadByteTest is_lead_byte) {
  int32_t last = -1;
  for (int32_t i = 0; i < path.len(); i = next_path_character(path, i, is_lead_byte)) last = i;
  return last >= 0 && last == path.len() - 1 && path.byte_at(last) == '\\';
}

Text entry_target_path(const Text& folder, const Text& entry_name, LeadByteTest is_lead_byte) {
  const bool add_separator = !ends_with_backslash(folder, is_lead_byte);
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
    if (i == name.len() || is_separator(name.byte_at(i))) {
      if (i - start == 2 && name.byte_at(start) == '.' && name.byte_at(start + 1) == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

Text folder_part_of(const Text& target_path) {
  int32_t last_separator = -1;
  for (int32_t i = 0; i < target_path.len(); ++i) {
    if (is_separator(target_path.byte_at(i))) last_separator = i;
  }
  return last_separator < 0 ? Text() : Text::of_bytes(target_path.c_str(), last_separator);
}

bool is_relative_folder(const Text& folder_part) {
  if (folder_part.empty() || is_separator(folder_part.byte_at(0))) return false;
  if (folder_part.len() >= 2 && folder_part.byte_at(1) == ':') return false;
  return text_find(folder_part, "../") < 0 && text_find(folder_part, "..\\") < 0;
}
