// mkinstaller: builds self-extracting Windows installers, and inspects, verifies and
// unpacks them.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/base/tool_error.h"
#include "tools/mkinstaller/commands/build_settings.h"
#include "tools/mkinstaller/commands/commands.h"
#include "tools/mkinstaller/commands/report.h"

#ifndef MKINSTALLER_VERSION
// Used by --version when the build defines no version.
#define MKINSTALLER_VERSION "unknown"
#endif

namespace {

// The arguments as UTF-8. On Windows the narrow argv is in the ANSI code page and loses
// every character outside it, so the wide command line is read instead.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  // The result includes the program's own name first, as argv does; a null result yields no
  // arguments.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide && i < count; ++i) {
    // The first call returns the size including the terminating NUL, so the string holds n - 1
    // characters. The second call writes into it, the NUL landing on the string's own terminator.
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
  // Elsewhere the narrow arguments are used as they are.
  return std::vector<std::string>(argv, argv + argc);
#endif
}

// Ties each build option to the field it fills in `given`, so that run_build_command can tell
// through count() which options were actually typed. Only those are laid over the project file's
// values. `strings` pairs each option with its setting, and `lists` pairs each with its setting
// row.
struct BuildCommand {
  CLI::App* app;
  BuildSettings given;
  std::string project;
  std::string raw_package;
  std::vector<std::pair<CLI::Option*, const SettingName*>> strings;
  std::vector<std::pair<CLI::Option*, int>> lists;  // with the row of their setting
  CLI::Option* level;
  CLI::Option* compression;
  CLI::Option* flat;
  CLI::Option* no_uninstaller;
  CLI::Option* no_shortcut;
  // Stays null until add_build_options finds the desktop_shortcut string setting;
  // check_build_usage reads it.
  CLI::Option* shortcut = nullptr;
  CLI::Option* excludes;
  CLI::Option* no_default_excludes;
  CLI::Option* quiet;
  CLI::Option* verbose;
};

// The cover formats the installer shows, named once for the help, the manual and the
// completion (which the package tests hold against each other).
constexpr const char* kCoverHelp = "Cover picture beside the license: BMP, JPEG, PNG, GIF, ICO, CUR or PCX";

// Thrown as a CLI validation error, so that giving both is reported like any other usage error.
Verbosity verbosity_of(const CLI::Option* quiet, const CLI::Option* verbose) {
  if (quiet->count() > 0 && verbose->count() > 0) throw CLI::ValidationError("-q and -v", "give one of them, not both");
  return quiet->count() > 0 ? Verbosity::kQuiet : verbose->count() > 0 ? Verbosity::kVerbose : Verbosity::kNormal;
}

void add_build_options(BuildCommand* b) {
  CLI::App* app = b->app;
  app->add_option("--project", b->project,
                  "TOML project file with the settings below as keys (name, license_file, kill = [...], ...); "
                  "options given on the command line override it");
  const int archive_row = setting_row(&InstallerSettings::archive);
  // One option per string setting. The archive's key is added as a name without dashes, which
  // CLI11 takes as the positional argument. output also gets -o, and the cover in its non-file
  // form uses kCoverHelp.
  for (const SettingName& s : string_settings()) {
    std::string name = option_name(s.key);
    if (s.row == archive_row) name = s.key + "," + name;  // also the one positional argument
    if (s.field == &BuildSettings::output) name = "-o," + name;
    const bool is_cover = s.row == setting_row(&InstallerSettings::cover) && !s.is_file_form;
    b->strings.emplace_back(app->add_option(name, s.in(b->given), is_cover ? kCoverHelp : s.help), &s);
  }
  // Every list-kind row gets an option that fills given_items at that row.
  for (int row = 0; row < kSettingCount; ++row) {
    if (kSettings[row].kind != SettingKind::kList) continue;
    // One value each time: a second word is the source, not another item.
    CLI::Option* option = app->add_option(option_name(kSettings[row].key), b->given.given_items[row], kSettings[row].help);
    option->allow_extra_args(false);
    b->lists.emplace_back(option, row);
  }
  b->compression = app->add_option("--compression", b->given.compression,
                                   "How the archive is compressed: solid (default), the whole archive as one LZMA2 "
                                   "stream, smallest for most products; or zip, each file deflated on its own")
                       ->type_name("KIND")
                       ->check(CLI::Validator(
                           [](std::string& kind) {
                             // An empty string accepts the value; any other string is the message
                             // shown.
                             return kind == "solid" || kind == "zip" ? std::string()
                                                                     : "solid or zip, not \"" + kind + "\"";
                           },
                           ""));
  b->level = app->add_option("--level", b->given.compression_level,
                             "Compression level, 0 (fastest; with zip, stored) to 9; default 6")
                 ->check(CLI::Range(0, 9));
  b->flat = app->add_flag(
      "--flat", b->given.flat,
      "Put the source's contents at the archive's root, not in a product folder named after the software: the "
      "installer extracts them straight into the folder the user picks (by default Program Files itself), and --run "
      "and --shortcut name paths from that folder");
  b->no_uninstaller = app->add_flag(
      "--no-uninstaller",
      "Leave the uninstaller out: the installation writes no uninstaller, no install record and no entry in Windows' "
      "list of installed programs");
  b->no_shortcut = app->add_flag("--no-shortcut",
                                 "Make no desktop shortcut, for a product that wants none (the source then needs no "
                                 "NAME.exe)");
  // The string options are all registered by now, so the shortcut option can be found among them.
  for (const auto& [option, setting] : b->strings)
    if (setting->row == setting_row(&InstallerSettings::desktop_shortcut)) b->shortcut = option;
  b->excludes = app->add_option("--exclude", b->given.excludes,
                                "Leave out files and folders of a source folder that match PATTERN (repeat for several): "
                                "a name such as *.pdb or .DS_Store at any depth, or a path from the source such as "
                                "docs/drafts; * and ? match within a name");
  // One PATTERN per --exclude, so that the word after it stays the positional source.
  b->excludes->allow_extra_args(false)->type_name("PATTERN");
  b->no_default_excludes = app->add_flag("--no-default-excludes",
                                         "Keep the version-control folders .git, .svn and .hg, which are left out by default");
  b->quiet = app->add_flag("-q,--quiet", "Print nothing but warnings and errors");
  b->verbose = app->add_flag("-v,--verbose", "Also print what was left out of the source and why");
  app->add_option("--raw-package", b->raw_package,
                  "Embed this file's bytes as the install package exactly as they are, unchecked (for tests)");
}

// Options that contradict each other: a usage error, found with the parse's own.
void check_build_usage(const BuildCommand& b) {
  // Called right after parsing, so that conflicts reach report_parse_error and exit as usage
  // errors.
  verbosity_of(b.quiet, b.verbose);
  if (b.no_shortcut->count() > 0 && b.shortcut->count() > 0)
    throw CLI::ValidationError("--no-shortcut and --shortcut", "give one of them, not both");
}

int run_build_command(const BuildCommand& b) {
  Report report(verbosity_of(b.quiet, b.verbose));
  // With --raw-package, any typed setting option other than output and stub, or any of the listed
  // flags, is refused.
  if (!b.raw_package.empty()) {
    for (const auto& [option, setting] : b.strings) {
      if ((option->count() > 0 && setting->field != &BuildSettings::output && setting->field != &BuildSettings::stub) ||
          b.flat->count() > 0 || b.no_uninstaller->count() > 0 || b.no_shortcut->count() > 0 ||
          b.compression->count() > 0)
        throw std::runtime_error("--raw-package takes the package as it is: give only -o and --stub with it");
    }
    run_build_raw(b.raw_package, b.given.output, b.given.stub, report);
    return 0;
  }
  // Merge order: a fresh BuildSettings, then the project file, then each option whose count() is
  // above zero. An option left off the command line keeps the project's value, even though `given`
  // holds a default for it.
  BuildSettings settings;
  if (!b.project.empty()) load_project_file(b.project, &settings);
  const int shortcut_row = setting_row(&InstallerSettings::desktop_shortcut);
  for (const auto& [option, setting] : b.strings) {
    if (option->count() == 0) continue;
    setting->in(settings) = setting->in(b.given);
    // A shortcut given here overrides a project file's shortcut = false.
    if (setting->row == shortcut_row) settings.desktop_shortcut = true;
  }
  for (const auto& [option, row] : b.lists)
    if (option->count() > 0) settings.given_items[row] = b.given.given_items[row];
  if (b.level->count() > 0) settings.compression_level = b.given.compression_level;
  if (b.compression->count() > 0) settings.compression = b.given.compression;
  if (b.flat->count() > 0) settings.flat = b.given.flat;
  // These negative flags only ever switch settings off; without them the project's values stand.
  if (b.no_uninstaller->count() > 0) settings.uninstaller = false;
  if (b.no_shortcut->count() > 0) settings.desktop_shortcut = false;
  if (b.excludes->count() > 0) settings.excludes = b.given.excludes;
  if (b.no_default_excludes->count() > 0) settings.default_excludes = false;
  run_build(settings, report);
  // Reached only when run_build returns normally.
  report.finish();
  return 0;
}

// Levenshtein distance kept in one row, where `diagonal` holds the previous row's value at j - 1.
// For example, "--flta" against "--flat" is 2, because a swap costs two substitutions.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option or command of `app` nearest to a misspelt `word`, or empty when none is near.
std::string nearest_name(const CLI::App& app, const std::string& word) {
  // The candidates are every long option name as "--name" plus every subcommand name; short names
  // are not included.
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  // Only the part before '=' is compared, so "--levl=5" finds "--level".
  const std::string bare = word.substr(0, word.find('='));
  std::string best;
  size_t best_distance = 3;  // further than two edits is no typing mistake
  for (const std::string& name : names) {
    const size_t d = edit_distance(bare, name);
    // The strict `<` keeps the first of several names at equal distance.
    if (d < best_distance) best_distance = d, best = name;
  }
  return best;
}

// A command line that cannot be parsed: the message with the tool's name, a suggestion
// for a misspelt option or command, and where the help is.
int report_parse_error(const CLI::App& app, const CLI::ParseError& e, const std::vector<std::string>& args) {
  // CLI11 uses exit code 0 for --help and --version, and app.exit prints them.
  if (e.get_exit_code() == 0) return app.exit(e);  // --help and --version
  const CLI::App* command = &app;
  // The last parsed subcommand provides the option names for suggestions.
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->parsed()) command = sub;
  std::string suggestion;
  // A misspelt command leaves CLI11 with no command at all; the word is the first one.
  if (command == &app && args.size() > 1 && !args[1].empty() && args[1][0] != '-') {
    std::fprintf(stderr, "mkinstaller: there is no command \"%s\" (build, inspect, verify, unpack)\n", args[1].c_str());
    suggestion = nearest_name(app, args[1]);
    if (!suggestion.empty()) std::fprintf(stderr, "mkinstaller: did you mean %s?\n", suggestion.c_str());
    std::fprintf(stderr, "Run with --help for more information.\n");
    return static_cast<int>(ExitStatus::kUsage);
  }
  // Looks for an argument that CLI11's message mentions. No suggestion is made when the nearest
  // name is that same option, as when a correct option gets a bad value.
  for (size_t i = 1; i < args.size() && suggestion.empty(); ++i) {
    const std::string& word = args[i];
    if (std::string(e.what()).find(word) == std::string::npos) continue;
    const std::string nearest = nearest_name(*command, word);
    if (!nearest.empty() && nearest != word.substr(0, word.find('='))) suggestion = nearest;
  }
  std::fprintf(stderr, "mkinstaller: %s\n", e.what());
  if (!suggestion.empty()) std::fprintf(stderr, "mkinstaller: did you mean %s?\n", suggestion.c_str());
  std::fprintf(stderr, "Run with --help for more information.\n");
  return static_cast<int>(ExitStatus::kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"mkinstaller: builds self-extracting Windows installers, and inspects, verifies and unpacks them"};
  // Exactly one subcommand is required.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("mkinstaller ") + MKINSTALLER_VERSION, "Print the tool's version and exit");

  BuildCommand build;
  build.app = app.add_subcommand("build", "Build an installer .exe from a folder or a .zip file");
  add_build_options(&build);

  std::string inspected;
  CLI::App* inspect = app.add_subcommand("inspect", "Show every setting of an installer, its check text and its archive");
  inspect->add_option("installer", inspected,
                      "The installer .exe; or a source folder, to see what a build would take from it")->required();
  bool list_files = false;
  inspect->add_flag("--files", list_files,
                    "List every archive entry: size, compressed size, method, modification time, attributes, name");
  ExcludeRules inspect_excludes;
  inspect->add_option("--exclude", inspect_excludes.patterns,
                      "For a source folder: leave out what matches PATTERN, as build --exclude does")
      ->allow_extra_args(false)->type_name("PATTERN");
  CLI::Option* inspect_keep_vcs =
      inspect->add_flag("--no-default-excludes", "For a source folder: keep the version-control folders, as build does");

  std::string verified;
  CLI::App* verify = app.add_subcommand(
      "verify", "Check an installer the way it checks itself; exit status 0 only when it would install");
  verify->add_option("installer", verified, "The installer .exe")->required();

  std::string unpacked, unpack_folder;
  CLI::App* unpack = app.add_subcommand(
      "unpack", "Write an installer's sections, archive and files, with a project file that rebuilds it");
  unpack->add_option("installer", unpacked, "The installer .exe")->required();
  unpack->add_option("-o,--output", unpack_folder, "A new (or empty) folder to write into")->required();

  // `args` must outlive arg_pointers, because the pointers point into its strings.
  std::vector<std::string> args = utf8_arguments(argc, argv);
  std::vector<const char*> arg_pointers;
  for (const std::string& a : args) arg_pointers.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(arg_pointers.size()), arg_pointers.data());
    // Inside the same try block, so a ValidationError from the usage check goes through
    // report_parse_error.
    if (build.app->parsed()) check_build_usage(build);
  } catch (const CLI::ParseError& e) {
    return report_parse_error(app, e, args);
  }

  try {
    // build and verify return their own status, while inspect and unpack fall through to 0.
    if (build.app->parsed()) return run_build_command(build);
    if (inspect->parsed()) {
      std::error_code ec;
      // A directory is listed as a source. Anything else, including a path whose test fails and
      // sets ec, is read as an installer.
      inspect_excludes.default_excludes = inspect_keep_vcs->count() == 0;
      if (std::filesystem::is_directory(path_of_utf8(inspected), ec))
        run_inspect_source(inspected, inspect_excludes, stdout);
      else
        run_inspect(inspected, stdout, list_files);
    }
    if (verify->parsed()) return static_cast<int>(run_verify(verified, stdout));
    if (unpack->parsed()) run_unpack(unpacked, unpack_folder, stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkinstaller: %s\n", e.what());
    // exit_status_of picks the exit status from the exception, after the message is printed with
    // the tool's name.
    return static_cast<int>(exit_status_of(e));
  }
  return 0;
}
