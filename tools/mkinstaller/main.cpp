// mkinstaller: builds self-extracting Windows installers, and inspects, verifies and
// unpacks them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "tools/mkinstaller/build_settings.h"
#include "tools/mkinstaller/commands.h"

namespace {

// The arguments as UTF-8. On Windows the narrow argv is in the ANSI code page and loses
// every character outside it, so the wide command line is read instead.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  // CommandLineToArgvW splits the wide command line itself; if it returns null, the loop condition
  // leaves args empty.
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide && i < count; ++i) {
    // With a length of -1 the returned size counts the terminating NUL, hence a string of n - 1
    // bytes; an n of 0 means the conversion failed and gives an empty argument.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], n, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(wide);
  // inspect prints UTF-8; a console must be told so.
  SetConsoleOutputCP(CP_UTF8);
  return args;
#else
  // Elsewhere the narrow argv is copied unchanged.
  return std::vector<std::string>(argv, argv + argc);
#endif
}

// The build subcommand's parse targets. given receives the command-line values, and the Option
// pointers are kept so that run_build_command can tell which options were actually passed (count()
// > 0); only those override the project file.
struct BuildCommand {
  CLI::App* app;
  BuildSettings given;
  std::string project;
  std::string raw_package;
  // Each string option paired with its table entry, so its value can be copied field by field
  // through SettingName::in.
  std::vector<std::pair<CLI::Option*, const SettingName*>> strings;
  std::vector<std::pair<CLI::Option*, int>> lists;  // with the row of their setting
  CLI::Option* level;
  CLI::Option* compression;
  CLI::Option* flat;
  CLI::Option* no_uninstaller;
};

// Registers every option of the build subcommand, binding each one to a field of b->given and
// keeping the Option handles in b.
void add_build_options(BuildCommand* b) {
  CLI::App* app = b->app;
  app->add_option("--project", b->project,
                  "TOML project file with the settings below as keys (name, license_file, kill = [...], ...); "
                  "options given on the command line override it");
  const int archive_row = setting_row(&InstallerSettings::archive);
  for (const SettingName& s : string_settings()) {
    std::string name = option_name(s.key);
    // A name without dashes makes CLI11 treat the archive setting as a positional argument as well
    // as an option.
    if (s.row == archive_row) name = s.key + "," + name;  // also the one positional argument
    if (s.field == &BuildSettings::output) name = "-o," + name;
    b->strings.emplace_back(app->add_option(name, s.in(b->given), s.help), &s);
  }
  // List settings are found by scanning the whole table for kList rows, and each one is bound to
  // its own row of given_items.
  for (int row = 0; row < kSettingCount; ++row) {
    if (kSettings[row].kind != SettingKind::kList) continue;
    b->lists.emplace_back(app->add_option(option_name(kSettings[row].key), b->given.given_items[row], kSettings[row].help), row);
  }
  b->compression = app->add_option("--compression", b->given.compression,
                                   "How the archive is compressed: solid (default), the whole archive as one LZMA2 "
                                   "stream, smallest for most products; or zip, each file deflated on its own")
                       ->type_name("KIND")
                       ->check(CLI::Validator(
                           [](std::string& kind) {
                             // A CLI11 validator accepts by returning an empty string and rejects
                             // by returning the message to show.
                             return kind == "solid" || kind == "zip" ? std::string()
                                                                     : "solid or zip, not \"" + kind + "\"";
                           },
                           ""));
  // CLI::Range rejects a level outside 0 to 9 while parsing, before any work starts.
  b->level = app->add_option("--level", b->given.compression_level,
                             "Compression level, 0 (fastest; with zip, stored) to 9; default 6")
                 ->check(CLI::Range(0, 9));
  b->flat = app->add_flag(
      "--flat", b->given.flat,
      "Put the source's contents at the archive's root, not in a product folder named after the software: the "
      "installer extracts them straight into the folder the user picks (by default Program Files itself), and --run "
      "and --shortcut name paths from that folder");
  // No variable is bound: only the flag's count is read, and it turns the uninstaller off.
  b->no_uninstaller = app->add_flag(
      "--no-uninstaller",
      "Leave the uninstaller out: the installation writes no uninstaller, no install record and no entry in Windows' "
      "list of installed programs");
  app->add_option("--raw-package", b->raw_package,
                  "Embed this file's bytes as the install package exactly as they are, unchecked (for tests)");
}

// A raw package skips the settings entirely. Otherwise the project file is loaded first and each
// option that was passed then overwrites its field, so the command line wins over the project.
int run_build_command(const BuildCommand& b) {
  if (!b.raw_package.empty()) {
    // Any string option given other than -o and --stub is refused, as are --flat, --no-uninstaller
    // and --compression.
    for (const auto& [option, setting] : b.strings) {
      if ((option->count() > 0 && setting->field != &BuildSettings::output && setting->field != &BuildSettings::stub) ||
          b.flat->count() > 0 || b.no_uninstaller->count() > 0 || b.compression->count() > 0)
        throw std::runtime_error("--raw-package takes the package as it is: give only -o and --stub with it");
    }
    run_build_raw(b.raw_package, b.given.output, b.given.stub);
    return 0;
  }
  // Values sitting in given are copied only when their option's count shows it was passed, so
  // defaults in given never override the project.
  BuildSettings settings;
  if (!b.project.empty()) load_project_file(b.project, &settings);
  for (const auto& [option, setting] : b.strings)
    if (option->count() > 0) setting->in(settings) = setting->in(b.given);
  for (const auto& [option, row] : b.lists)
    if (option->count() > 0) settings.given_items[row] = b.given.given_items[row];
  if (b.level->count() > 0) settings.compression_level = b.given.compression_level;
  if (b.compression->count() > 0) settings.compression = b.given.compression;
  if (b.flat->count() > 0) settings.flat = b.given.flat;
  // The flag can only switch the uninstaller off; when it is absent, the project's value stands.
  if (b.no_uninstaller->count() > 0) settings.uninstaller = false;
  run_build(settings);
  return 0;
}

}  // namespace

// Parse errors, including --help, go through CLI11's exit, and any nonzero status collapses to 1.
// An exception from a command prints its message and returns 1.
int main(int argc, char** argv) {
  CLI::App app{"mkinstaller: builds self-extracting Windows installers, and inspects, verifies and unpacks them"};
  // Exactly one subcommand is required; none, or more than one, is a parse error.
  app.require_subcommand(1);

  BuildCommand build;
  build.app = app.add_subcommand("build", "Build an installer .exe from a folder or a .zip file");
  add_build_options(&build);

  std::string inspected;
  CLI::App* inspect = app.add_subcommand("inspect", "Show every setting of an installer, its check text and its archive");
  inspect->add_option("installer", inspected, "The installer .exe")->required();
  bool list_files = false;
  inspect->add_flag("--files", list_files,
                    "List every archive entry: size, compressed size, method, modification time, attributes, name");

  std::string verified;
  CLI::App* verify = app.add_subcommand(
      "verify", "Check an installer the way it checks itself; exit status 0 only when it would install");
  verify->add_option("installer", verified, "The installer .exe")->required();

  std::string unpacked, unpack_folder;
  CLI::App* unpack = app.add_subcommand(
      "unpack", "Write an installer's sections, archive and files, with a project file that rebuilds it");
  unpack->add_option("installer", unpacked, "The installer .exe")->required();
  unpack->add_option("-o,--output", unpack_folder, "A new (or empty) folder to write into")->required();

  std::vector<std::string> args = utf8_arguments(argc, argv);
  // These pointers borrow from args, which must stay alive until parsing is done.
  std::vector<const char*> arg_pointers;
  for (const std::string& a : args) arg_pointers.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(arg_pointers.size()), arg_pointers.data());
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? 0 : 1;
  }

  try {
    // Only one subcommand can have been parsed. inspect and unpack fall through to return 0, and
    // verify returns 1 when the installer would not install.
    if (build.app->parsed()) return run_build_command(build);
    if (inspect->parsed()) run_inspect(inspected, stdout, list_files);
    if (verify->parsed()) return run_verify(verified, stdout) ? 0 : 1;
    if (unpack->parsed()) run_unpack(unpacked, unpack_folder, stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkinstaller: %s\n", e.what());
    return 1;
  }
  return 0;
}
