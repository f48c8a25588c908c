// How a path or an argument goes into a Windows command line, and how a program is found at
// the head of one, written once for every room: the installer's launch, its uninstall
// entry, the uninstaller's restarts and its self-removal, and mkinstaller, which must
// predict what the installer starts.
//
// Windows programs take their command line apart by one rule (CommandLineToArgvW, and the
// C runtime's start-up alike): blanks separate arguments except inside double quotes, and
// a backslash is a plain character except in a run that ends at a double quote, where 2n
// backslashes give n and leave the quote to open or close, and 2n+1 give n and a literal
// quote. A GBK trail byte 0x5C is no backslash: Windows reads the UTF-16 form, where that
// character is one unit of its own.
#pragma once

#include <stdint.h>

#include "text/text.h"

// `argument` in double quotes, so that the rule above gives it back as one argument
// whatever it holds: blanks kept, each quote escaped, and each run of backslashes that
// stands before a quote or before the closing quote doubled. A path that ends in neither
// and holds no quote is simply put in quotes.
Text quoted_argument(const Text& argument);

// The rule itself, for GBK bytes and UTF-16 units alike. `next_character(at)` gives the
// offset of the character after the one at `at`; only a one-unit character can be a
// backslash or a quote. `out` has room for 2 * length + 2 units; the count written is
// returned.
template <typename Unit, typename NextCharacter>
int32_t write_quoted_argument(const Unit* units, int32_t length, NextCharacter next_character, Unit* out) {
  int32_t written = 0;
  int32_t backslashes = 0;  // in the run just copied
  out[written++] = static_cast<Unit>('"');
  for (int32_t at = 0; at < length;) {
    const int32_t next = next_character(at);
    const bool single = next == at + 1;
    if (single && units[at] == static_cast<Unit>('\\')) {
      ++backslashes;
      out[written++] = units[at++];
      continue;
    }
    if (single && units[at] == static_cast<Unit>('"')) {
      for (int32_t i = 0; i <= backslashes; ++i) out[written++] = static_cast<Unit>('\\');
    }
    backslashes = 0;
    while (at < next) out[written++] = units[at++];
  }
  // The closing quote must close: the run before it is doubled too.
  for (int32_t i = 0; i < backslashes; ++i) out[written++] = static_cast<Unit>('\\');
  out[written++] = static_cast<Unit>('"');
  return written;
}

// Where a program's name ends at the head of a command line, by the rule Windows reads
// its first argument with: up to the next quote when it begins with one (no backslash
// escapes there: a path cannot hold a quote), else up to the first blank or tab.
struct CommandLineHead {
  Text program;     // without its quotes
  Text arguments;   // what follows the program (after the closing quote), blanks kept
  bool quoted = false;
  bool closed = true;  // false for a quote that is never closed: the program runs to the end
  ~CommandLineHead();  // in command_line_quoting.cpp, so that one library defines it
};
CommandLineHead command_line_head(const Text& command_line);

// The file Windows starts for a program path: ".exe" added when its last name has no
// extension, as CreateProcess does.
Text program_file(const Text& path);

// How a run-after-install setting (a program path, optionally followed by a blank and
// arguments) is cut: the program is the shortest part, cut at a blank, that names a
// program, else the whole setting. The parts are tried in this order: lengths in bytes
// of each non-empty part before a blank, then of the whole; start with -1, and go on
// with the length given until it gives -1.
int32_t next_run_program_cut(const Text& run, int32_t previous);
