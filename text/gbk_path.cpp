/*
 * Steps through a path one GBK character at a time; a lead byte that is the last byte counts as a
 * one-byte character.
 */
#include "text/gbk_path.h"

int32_t next_gbk_character(const Text& path, int32_t offset) {
  if (is_gbk_lead_byte(path.byte_at(offset)) && offset + 1 < path.len()) return offset + 2;
  return offset + 1;
}

bool gbk_ends_with_backslash(const Text& path) {
  int32_t last = -1;
  for (int32_t i = 0; i < path.len(); i = next_gbk_character(path, i)) last = i;
  return last >= 0 && last == path.len() - 1 && path.byte_at(last) == '\\';
}
