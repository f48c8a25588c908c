/*
 * Matches the paths an installation points at against the archive's file names. Before comparing,
 * names are folded: backslashes become slashes, Latin capitals become lowercase, and GBK
 * double-byte characters are copied untouched. shortcut_target and program_started work out which
 * file the shortcut and the after-install run use, and names_a_file looks it up.
 * check_relative_path, which parse_run applies to a --run program, rejects paths that are absolute
 * or climb out of the folder they start from.
 */
#include "tools/mkinstaller/commands/install_targets.h"

#include <stdexcept>

#include "text/command_line_quoting.h"
#include "tools/mkinstaller/base/encoding.h"

namespace {

// Names compared as Windows does for the names a publisher writes: Latin letters without
// regard to case. A GBK trail byte is never taken for a letter by itself.
std::string folded(const std::string& gbk) {
  std::string out;
  for (size_t i = 0; i < gbk.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    // A lead byte 0x81–0xFE with a byte after it is copied together with that byte, so a trail
    // byte that looks like '\' or a capital letter is left unchanged. A lead byte in the last
    // position is handled as a single byte. For example, "Bin\App.EXE" folds to "bin/app.exe".
    if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) {
      out += gbk[i];
      out += gbk[++i];
      continue;
    }
    out += c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
  }
  return out;
}

}  // namespace

// Goes through Text so that program_file applies the installer's own ".exe" rule.
std::string as_program(const std::string& path) { return program_file(Text(path.c_str())).c_str(); }

bool names_a_file(const std::vector<std::string>& files, const std::string& path) {
  // A linear scan that folds every file name on each call. For example, "BIN\APP.exe" matches the
  // archive name "bin/app.exe".
  const std::string wanted = folded(path);
  for (const std::string& file : files)
    if (folded(file) == wanted) return true;
  return false;
}

std::string shortcut_target(const std::string& desktop_shortcut, const std::string& software_name) {
  // Everything before the first '|' is the target, and a value with no '|' is all target. For
  // example, "|App|desc" with software name "App" yields "App\App.exe".
  const std::string target = desktop_shortcut.substr(0, desktop_shortcut.find('|'));
  return target.empty() ? software_name + "\\" + software_name + ".exe" : target;
}

std::string program_started(const std::vector<std::string>& files, const std::string& run) {
  const Text setting(run.c_str());
  // Cuts run from -1 until next_run_program_cut returns -1. Each prefix, with ".exe" added by
  // as_program, is tried in the order the cuts come, and the first prefix that names an archive
  // file is returned.
  for (int32_t cut = next_run_program_cut(setting, -1); cut != -1; cut = next_run_program_cut(setting, cut)) {
    const std::string program = as_program(run.substr(0, static_cast<size_t>(cut)));
    if (names_a_file(files, program)) return program;
  }
  return std::string();
}

void check_relative_path(const std::string& gbk, const std::string& what) {
  const std::string shown = gbk_to_utf8_for_display(gbk);
  // A path is absolute when it has a leading separator or a colon in second place, as in "\x" or
  // "C:x".
  const bool absolute = (!gbk.empty() && (gbk[0] == '\\' || gbk[0] == '/')) ||
                        (gbk.size() >= 2 && gbk[1] == ':');
  if (absolute)
    throw std::runtime_error(what + " \"" + shown + "\" is an absolute path; the installer takes it from the product "
                             "folder (the install folder with --flat): name a file of the source, such as bin\\app.exe");
  // Wrapping the folded path in slashes lets a single "/../" search catch ".." at the start, the
  // middle or the end, with either separator; for example, "..\x" becomes "/../x/". A ':' anywhere
  // is refused as well.
  const std::string parts = "/" + folded(gbk) + "/";
  if (parts.find("/../") != std::string::npos || gbk.find(':') != std::string::npos)
    throw std::runtime_error(what + " \"" + shown + "\" leads out of the product folder; name a file of the source, "
                             "such as bin\\app.exe");
}

RunCommand parse_run(const std::string& gbk) {
  RunCommand run;
  if (!gbk.empty() && gbk[0] == '"') {
    // As Windows reads a quoted program: up to the next quote, no backslash escaping it.
    const CommandLineHead head = command_line_head(Text(gbk.c_str()));
    if (!head.closed)
      throw std::runtime_error("the value of --run opens a quote it does not close: give \"PROGRAM\" ARGUMENTS");
    run.program = head.program.c_str();
    run.arguments = head.arguments.c_str();
    // After the closing quote, any arguments must begin with a blank, so "\"a b.exe\"x" is
    // refused.
    if (!run.arguments.empty() && run.arguments[0] != ' ')
      throw std::runtime_error("the value of --run has no blank after its quoted program: give \"PROGRAM\" ARGUMENTS");
  } else {
    // Unquoted, the program runs to the first blank and the arguments keep that blank: "app.exe
    // -s" gives "app.exe" and " -s".
    const size_t blank = gbk.find(' ');
    run.program = gbk.substr(0, blank);
    run.arguments = blank == std::string::npos ? std::string() : gbk.substr(blank);
  }
  // An empty value skips the check and yields an empty program and empty arguments.
  if (!gbk.empty()) check_relative_path(run.program, "the program of --run");
  return run;
}
