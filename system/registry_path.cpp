#include "system/registry_path.h"

RegistryPath split_registry_path(const Text& path) {
  RegistryPath split;
  // Only the last byte is looked at here, so a path ending in a double-byte character
  // whose second byte is 0x5C counts as a key path too; RegOpenKeyExA reads that byte as
  // part of the character.
  if (text_compare(text_tail(path, 1), "\\") == 0) {
    split.key_path = path;
    return split;
  }
  // Character-stepped: the second byte of a double-byte character is never a separator.
  int32_t p = text_find_last(path, "\\");
  if (p == -1) {
    split.key_path = path;
    return split;
  }
  split.value_name = text_tail(path, text_len(path) - p);
  split.key_path = text_head(path, p - 1);
  return split;
}
