#include "zip_rules/windows_names.h"

#include <string.h>

#include "text/gbk_bytes.h"
#include "text/memory.h"

namespace {

uint8_t upper_ascii(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 'a' + 'A') : byte; }

// The bytes [start, end) of `name` equal `word` (upper case ASCII) in any case.
bool equals_in_any_case(const Text& name, int32_t start, int32_t end, const char* word) {
  const int32_t length = static_cast<int32_t>(strlen(word));
  if (end - start != length) return false;
  for (int32_t i = 0; i < length; ++i) {
    if (upper_ascii(name.byte_at(start + i)) != static_cast<uint8_t>(word[i])) return false;
  }
  return true;
}

// Windows takes a part for a device by what comes before its first dot, with the
// blanks before that dot dropped: "aux", "AUX.txt" and "aux .c" all name the device.
bool is_device_name(const Text& name, int32_t start, int32_t end) {
  int32_t base_end = start;
  while (base_end < end && name.byte_at(base_end) != '.') ++base_end;
  while (base_end > start && name.byte_at(base_end - 1) == ' ') --base_end;
  static const char* const kDevices[] = {"NUL", "CON", "AUX", "PRN"};
  for (const char* device : kDevices) {
    if (equals_in_any_case(name, start, base_end, device)) return true;
  }
  if (base_end - start != 4) return false;
  const uint8_t digit = name.byte_at(start + 3);
  return (equals_in_any_case(name, start, start + 3, "COM") || equals_in_any_case(name, start, start + 3, "LPT")) &&
         digit >= '1' && digit <= '9';
}

bool part_changed_by_windows(const Text& name, int32_t start, int32_t end) {
  if (end == start) return false;                                   // a leading or doubled separator
  if (end - start == 1 && name.byte_at(start) == '.') return false;  // this folder
  // Neither "." nor " " is ever the second byte of a GBK character.
  const uint8_t last = name.byte_at(end - 1);
  return last == '.' || last == ' ' || is_device_name(name, start, end);
}

// GBK rows 0xA3 (full-width ASCII), 0xA6 (Greek) and 0xA7 (Cyrillic): the small letters
// of each lie at a fixed distance after the capitals, as in Unicode, and Windows' table
// of capitals folds them.
struct LetterRange {
  uint8_t lead;
  uint8_t first_small;
  uint8_t last_small;
  uint8_t distance;  // small minus capital
};
const LetterRange kFoldedLetters[] = {
    {0xA3, 0xE1, 0xFA, 0x20},  // ａ-ｚ after Ａ-Ｚ
    {0xA6, 0xC1, 0xD8, 0x20},  // α-ω after Α-Ω
    {0xA7, 0xD1, 0xF1, 0x30},  // а-я after А-Я, ё included
};

}  // namespace

bool entry_name_changed_by_windows(const Text& name) {
  int32_t start = 0;
  for (int32_t i = 0; i <= name.len();) {
    if (i == name.len() || is_path_separator(name.byte_at(i))) {
      if (part_changed_by_windows(name, start, i)) return true;
      start = ++i;
    } else {
      i += is_gbk_lead_byte(name.byte_at(i)) && i + 1 < name.len() ? 2 : 1;
    }
  }
  return false;
}

Text windows_case_folded(const Text& name) {
  HeapBuffer buffer(static_cast<size_t>(name.len()) + 1);
  unsigned char* bytes = buffer.bytes();
  for (int32_t i = 0; i < name.len();) {
    const uint8_t byte = name.byte_at(i);
    if (is_gbk_lead_byte(byte) && i + 1 < name.len()) {
      uint8_t trail = name.byte_at(i + 1);
      for (const LetterRange& range : kFoldedLetters) {
        if (byte == range.lead && trail >= range.first_small && trail <= range.last_small) {
          trail = static_cast<uint8_t>(trail - range.distance);
        }
      }
      bytes[i] = byte;
      bytes[i + 1] = trail;
      i += 2;
    } else {
      bytes[i] = upper_ascii(byte);
      i += 1;
    }
  }
  return Text::of_bytes(bytes, name.len());
}
