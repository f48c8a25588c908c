// Quoting an argument for a Windows command line, the program at its head, and how a
// run-after-install setting is cut into program and arguments. Literals are GBK (built
// with -fexec-charset=GBK): "嘰" is 87 5C, a character whose second byte is a backslash.
#include "text/command_line_quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string s(const Text& t) { return std::string(t.c_str(), static_cast<size_t>(t.len())); }

// The arguments a Windows program reads from `line` after its own name, by the rule of
// CommandLineToArgvW, written out independently of the code under test.
std::vector<std::string> arguments_read_from(const std::string& line) {
  std::vector<std::string> arguments;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) return arguments;
    std::string argument;
    bool quoted = false;
    while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
      size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') ++backslashes, ++at;
      if (at < line.size() && line[at] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        argument.append(backslashes, '\\');
        if (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) argument += line[at++];
      }
    }
    arguments.push_back(argument);
  }
}

// The reader above works on bytes: a GBK trail byte 0x5C would count as a backslash, so
// the round trip is checked on the wide form's stand-in, each double-byte character
// replaced by one letter ("#"), which is what Windows sees.
std::string as_windows_sees(const std::string& gbk) {
  std::string out;
  for (size_t i = 0; i < gbk.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) {
      out += '#';
      ++i;
    } else {
      out += gbk[i];
    }
  }
  return out;
}

TEST(QuotedArgument, QuotesSoThatTheReaderGetsItBackWhole) {
  struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      // The everyday case: a path in quotes, as it always was.
      {"C:\\Program Files (x86)\\示例软件\\uninstall.exe", "\"C:\\Program Files (x86)\\示例软件\\uninstall.exe\""},
      {"", "\"\""},
      {"a b\tc", "\"a b\tc\""},
      // Backslashes are plain characters unless a quote follows them.
      {"\\\\server\\share\\a\\\\b", "\"\\\\server\\share\\a\\\\b\""},
      // Before the closing quote a run of backslashes is doubled, or it would escape it.
      {"C:\\dir\\", "\"C:\\dir\\\\\""},
      {"C:\\", "\"C:\\\\\""},
      {"a\\\\", "\"a\\\\\\\\\""},
      // A quote inside is escaped, and the backslashes before it doubled.
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      // A trail byte 0x5C is no backslash: nothing doubled after it, at the end or before
      // a quote.
      {"软件\\嘰", "\"软件\\嘰\""},
      {"嘰\"", "\"嘰\\\"\""},
      {"嘰\\", "\"嘰\\\\\""},
  };
  for (const Case& c : cases) {
    const std::string quoted = s(quoted_argument(c.argument));
    EXPECT_EQ(quoted, c.quoted) << c.argument;
    const std::vector<std::string> read = arguments_read_from(as_windows_sees(quoted) + " next");
    ASSERT_EQ(read.size(), 2u) << c.argument;
    EXPECT_EQ(read[0], as_windows_sees(c.argument)) << c.argument;
    EXPECT_EQ(read[1], "next") << c.argument;
  }
}

TEST(CommandLineHead, ProgramAndWhatFollows) {
  struct Case {
    const char* line;
    const char* program;
    const char* arguments;
    bool quoted;
    bool closed;
  } cases[] = {
      {"\"C:\\My Apps\\setup.exe\" /S /D=C:\\x", "C:\\My Apps\\setup.exe", " /S /D=C:\\x", true, true},
      {"C:\\Apps\\setup.exe /S", "C:\\Apps\\setup.exe", " /S", false, true},
      {"setup.exe\t/S", "setup.exe", "\t/S", false, true},
      {"setup.exe", "setup.exe", "", false, true},
      // No backslash escapes the quote that closes a program: a folder cannot hold one.
      {"\"C:\\dir\\\" rest", "C:\\dir\\", " rest", true, true},
      {"\"a\"b c", "a", "b c", true, true},
      {"\"\"", "", "", true, true},
      {"\"C:\\My Apps\\setup.exe", "C:\\My Apps\\setup.exe", "", true, false},
      {"", "", "", false, true},
      {" /S", "", " /S", false, true},
  };
  for (const Case& c : cases) {
    const CommandLineHead head = command_line_head(c.line);
    EXPECT_EQ(s(head.program), c.program) << c.line;
    EXPECT_EQ(s(head.arguments), c.arguments) << c.line;
    EXPECT_EQ(head.quoted, c.quoted) << c.line;
    EXPECT_EQ(head.closed, c.closed) << c.line;
  }
}

TEST(ProgramFile, ExeAddedWhenTheLastNameHasNoExtension) {
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"app", "app.exe"},
      {"app.exe", "app.exe"},
      {"tool.com", "tool.com"},
      {"v1.2\\app", "v1.2\\app.exe"},
      {"bin\\app.", "bin\\app."},
      {"", ".exe"},
      // Only a backslash of its own separates: a trail byte 0x5C after the dot is part of
      // the extension.
      {"a.嘰", "a.嘰"},
      {"软件\\嘰", "软件\\嘰.exe"},
      // The installer cuts names at "\" alone; "/" is part of the name here.
      {"v1.2/app", "v1.2/app"},
  };
  for (const Case& c : cases) EXPECT_EQ(s(program_file(c.path)), c.file) << c.path;
}

TEST(RunProgramCut, ShortestPartFirstThenTheWhole) {
  struct Case {
    const char* run;
    std::vector<int32_t> cuts;
  } cases[] = {
      {"app.exe", {7}},
      {"app.exe -x y", {7, 10, 12}},
      {"My App.exe --flag", {2, 10, 17}},
      {"a  b", {1, 2, 4}},
      {" a", {2}},  // no empty part
      {"a ", {1, 2}},
      {"程序 -x", {4, 7}},
      {"", {0}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> cuts;
    for (int32_t cut = next_run_program_cut(c.run, -1); cut != -1 && cuts.size() < 16;
         cut = next_run_program_cut(c.run, cut))
      cuts.push_back(cut);
    EXPECT_EQ(cuts, c.cuts) << c.run;
  }
}

}  // namespace
