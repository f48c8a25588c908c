/*
 * GBK-aware quoting and head-splitting of command lines: quoted_argument runs the shared template
 * with GBK character steps, command_line_head splits off the program name, and program_file and
 * next_run_program_cut serve the run-after-install lookup.
 */
#include "text/command_line_quoting.h"

#include "text/gbk_path.h"
#include "text/memory.h"

namespace {

bool is_blank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

Text piece(const Text& text, int32_t from, int32_t to) { return Text::of_bytes(text.c_str() + from, to - from); }

}  // namespace

Text quoted_argument(const Text& argument) {
  // The template writes at most 2 * length + 2 bytes, so this buffer always has room.
  HeapBuffer buffer(2 * static_cast<size_t>(argument.len()) + 2);
  char* out = reinterpret_cast<char*>(buffer.bytes());
  const int32_t written = write_quoted_argument(
      argument.c_str(), argument.len(), [&](int32_t at) { return next_gbk_character(argument, at); }, out);
  return Text::of_bytes(out, written);
}

CommandLineHead::~CommandLineHead() = default;

CommandLineHead command_line_head(const Text& line) {
  CommandLineHead head;
  int32_t at = 0;
  if (line.len() > 0 && line.byte_at(0) == '"') {
    head.quoted = true;
    at = 1;
    while (at < line.len() && line.byte_at(at) != '"') ++at;
    head.program = piece(line, 1, at);
    // Without a closing quote the program runs to the end and the arguments are empty.
    head.closed = at < line.len();
    if (head.closed) ++at;
  } else {
    while (at < line.len() && !is_blank(line.byte_at(at))) ++at;
    head.program = piece(line, 0, at);
  }
  head.arguments = piece(line, at, line.len());
  return head;
}

Text program_file(const Text& path) {
  // Character-stepped searches: a trail byte 0x5C is no separator.
  const int32_t slash = text_find_last(path, "\\");
  const int32_t dot = text_find_last(path, ".");
  const bool has_extension = dot != -1 && dot > slash;
  return has_extension ? path : join_text({path, ".exe"});
}

int32_t next_run_program_cut(const Text& run, int32_t previous) {
  // A blank is never a GBK trail byte, so every cut falls between two characters.
  for (int32_t at = previous < 1 ? 1 : previous + 1; at < run.len(); ++at)
    if (run.byte_at(at) == ' ') return at;
  // After the last blank, the whole setting is offered once, then -1 ends the walk. Example: "a b
  // c" gives 1, 3, 5, -1.
  return previous < run.len() ? run.len() : -1;
}
