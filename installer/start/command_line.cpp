/*
 * Parses the argument text left to right, skipping blanks between pieces. /D= takes the rest of
 * the line and ends parsing. Any other piece is a word, ending at a blank outside double quotes,
 * and is matched against the switches in any ASCII letter case. Offsets of the folder and log name
 * within the arguments are recorded, and only the first piece that is not understood is kept.
 */
#include "installer/start/command_line.h"

#include "text/command_line_quoting.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only A to Z are folded, so bytes outside ASCII compare as they are.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `switch_name` (lower case ASCII) at `at` in `line`, in any letter case.
bool starts_with_switch(const Text& line, int32_t at, const char* switch_name) {
  for (int32_t i = 0; switch_name[i]; ++i) {
    // Running past the end of the line counts as a mismatch, so a cut-off switch such as "/LO"
    // does not match.
    if (at + i >= line.len() || lower_ascii(static_cast<char>(line.byte_at(at + i))) != switch_name[i]) return false;
  }
  return true;
}

int32_t skip_blanks(const Text& line, int32_t at) {
  while (at < line.len() && is_blank(static_cast<char>(line.byte_at(at)))) ++at;
  return at;
}

// The end of the word that starts at `at`: the next blank, or the end. A double quote
// opens a stretch in which blanks belong to the word.
int32_t word_end(const Text& line, int32_t at) {
  bool quoted = false;
  for (; at < line.len(); ++at) {
    const char c = static_cast<char>(line.byte_at(at));
    // Each quote toggles, so `/LOG="C:\My Logs\a.txt" /S` ends after the closing quote.
    if (c == '"') quoted = !quoted;
    if (is_blank(c) && !quoted) break;
  }
  return at;
}

Text piece(const Text& line, int32_t from, int32_t to) { return Text::of_bytes(line.c_str() + from, to - from); }

Text without_quotes(const Text& value) {
  // A quote is stripped only as a pair at both ends; a lone `"` stays as it is.
  if (value.len() >= 2 && value.byte_at(0) == '"' && value.byte_at(value.len() - 1) == '"')
    return Text::of_bytes(value.c_str() + 1, value.len() - 2);
  return value;
}

}  // namespace

CommandLine parse_command_line(const Text& line) {
  CommandLine parsed;
  for (int32_t at = skip_blanks(line, 0); at < line.len(); at = skip_blanks(line, at)) {
    // Checked before the word is split, because the folder may contain blanks.
    if (starts_with_switch(line, at, "/d=")) {
      // The rest of the line, blanks included; trailing blanks are no part of a folder.
      int32_t end = line.len();
      while (end > at + 3 && is_blank(static_cast<char>(line.byte_at(end - 1)))) --end;
      // With `/S /D=C:\Prog Files  `, at is 3. The folder is `C:\Prog Files`, with the trailing
      // blanks trimmed, at offset 6.
      parsed.folder = piece(line, at + 3, end);
      parsed.folder_offset = at + 3;
      parsed.has_folder = !parsed.folder.empty();
      if (!parsed.has_folder && parsed.not_understood.empty()) parsed.not_understood = "/D=";
      break;
    }
    const int32_t end = word_end(line, at);
    const Text word = piece(line, at, end);
    if (starts_with_switch(line, at, "/log=") ) {
      const Text value = piece(line, at + 5, end);
      parsed.log_file = without_quotes(value);
      // When the quotes were removed, the offset skips the opening quote. For `/LOG="a b.txt"` at
      // 0, the value has length 9 and the name length 7, so the offset is 6.
      parsed.log_file_offset = at + 5 + (parsed.log_file.len() < value.len() ? 1 : 0);
      if (parsed.log_file.empty() && parsed.not_understood.empty()) parsed.not_understood = word;
    } else if (end - at == 2 && starts_with_switch(line, at, "/s")) {
      parsed.unattended = true;
    } else if (end - at == 4 && starts_with_switch(line, at, "/run")) {
      parsed.run_program = true;
    } else if (end - at == 2 && starts_with_switch(line, at, "/?")) {
      parsed.show_help = true;
    } else if (end - at == 9 && starts_with_switch(line, at, "/elevated")) {
      parsed.restarted_elevated = true;
    } else if (parsed.not_understood.empty()) {
      parsed.not_understood = word;
    }
    // The loop header then skips the blanks after the word.
    at = end;
  }
  return parsed;
}

Text arguments_of(const Text& whole) { return command_line_head(whole).arguments; }
