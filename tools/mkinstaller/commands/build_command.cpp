// build: from the publisher's folder (or .zip) and settings to one installer .exe.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "package/uninstall_info.h"
#include "tools/mkinstaller/archive/from_folder.h"
#include "tools/mkinstaller/archive/from_zip.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/base/tool_error.h"
#include "tools/mkinstaller/commands/commands.h"
#include "tools/mkinstaller/commands/install_targets.h"
#include "tools/mkinstaller/commands/pictures.h"
#include "tools/mkinstaller/commands/report.h"
#include "tools/mkinstaller/installer_file/icon_resources.h"
#include "tools/mkinstaller/installer_file/installer_image.h"
#include "tools/mkinstaller/installer_file/package_writer.h"
#include "tools/mkinstaller/installer_file/resource_tree.h"
#include "tools/mkinstaller/installer_file/version_info.h"

namespace fs = std::filesystem;

namespace {

// An option's text in GBK. Option values are UTF-8 (on Windows the tool reads its wide
// command line) or GBK bytes from a terminal in a GBK locale.
std::string option_text(const std::string& value, const char* option) {
  return to_gbk(value, TextOrigin{std::string("the value of --") + option});
}

// A page text from an option or a file, with Windows line breaks.
std::string page_text(const std::string& text, const std::string& file, const char* text_option,
                      const char* file_option, Report& report) {
  if (!text.empty() && !file.empty())
    throw std::runtime_error(std::string("give --") + text_option + " or --" + file_option + ", not both");
  if (file.empty()) return with_crlf_line_breaks(option_text(text, text_option));
  bool read_as_gbk = false;
  std::string gbk = text_file_to_gbk(read_file_text(path_of_utf8(file)), TextOrigin{file}, &read_as_gbk);
  if (read_as_gbk)
    report.warning(file + " is not UTF-8 and was read as GBK; if the installer shows wrong characters, save it as UTF-8");
  return with_crlf_line_breaks(gbk);
}

std::string single_line(const std::string& gbk, const char* option) {
  if (gbk.find_first_of("\r\n") != std::string::npos)
    throw std::runtime_error(std::string("the value of --") + option + " must be a single line");
  return gbk;
}

// The times a ZIP entry can carry: its DOS date starts in 1980, its extended timestamp
// is an unsigned 32-bit count of seconds.
constexpr long long kFirstZipTime = 315532800;  // 1980-01-01 00:00:00 UTC
constexpr long long kLastZipTime = 4294967295;  // 2106-02-07 06:28:15 UTC

std::optional<int64_t> source_date_epoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (!value || !*value) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(value, &end, 10);
  if (errno != 0 || *end != '\0' || seconds < 0)
    throw std::runtime_error(std::string("SOURCE_DATE_EPOCH must be a number of seconds, not \"") + value + "\"");
  if (seconds < kFirstZipTime || seconds > kLastZipTime)
    throw std::runtime_error(std::string("SOURCE_DATE_EPOCH=") + value + " lies outside the times a ZIP archive can "
                             "record (315532800, 1980-01-01, to 4294967295, 2106-02-07 UTC): give a time in between");
  return seconds;
}

// MKINSTALLER_THREADS sets how many threads compress (by default one per processor); the
// archive is the same for any number, which the tests check through it.
unsigned compression_threads() {
  const char* value = std::getenv("MKINSTALLER_THREADS");
  if (!value || !*value) return 0;
  char* end = nullptr;
  errno = 0;
  long threads = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || threads < 1 || threads > 256)
    throw std::runtime_error(std::string("MKINSTALLER_THREADS must be a number from 1 to 256, not \"") + value + "\"");
  return static_cast<unsigned>(threads);
}

// A list's items joined by ",", which no item may then hold.
std::string joined_list(const std::vector<std::string>& names, const char* option) {
  std::string joined;
  for (const std::string& name : names) {
    std::string gbk = single_line(option_text(name, option), option);
    if (gbk.empty()) continue;
    if (gbk.find(',') != std::string::npos)
      throw std::runtime_error(std::string("a process name for --") + option + " holds a \",\": give each name on its own (\"" + name + "\")");
    if (!joined.empty()) joined += ',';
    joined += gbk;
  }
  return joined;
}

// Why Windows would not make a file or folder of this name (shown in UTF-8), or empty.
std::string file_name_problem(const std::string& shown) {
  for (unsigned char c : shown) {
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr)
      return "Windows allows no " + (c < 0x20 ? std::string("control character") : "\"" + std::string(1, static_cast<char>(c)) + "\"") +
             " in file and folder names";
  }
  // Windows drops a trailing dot or blank: the file would not carry the name looked for.
  if (!shown.empty() && (shown.back() == '.' || shown.back() == ' '))
    return "Windows would not make a file or folder of that name (it ends in a dot or a blank)";
  return {};
}

// The shortcut's name part is the file name of the link on the desktop.
void check_shortcut(const std::string& gbk) {
  size_t bars = 0;
  for (char c : gbk) bars += c == '|';
  if (bars > 2) throw std::runtime_error("--shortcut takes at most three members: TARGET|NAME|DESCRIPTION");
  const size_t bar = gbk.find('|');
  if (bar == std::string::npos) return;
  const std::string shown = gbk_to_utf8_for_display(gbk.substr(bar + 1, gbk.find('|', bar + 1) - bar - 1));
  const std::string problem = file_name_problem(shown);
  if (!problem.empty())
    throw std::runtime_error("the shortcut's name \"" + shown + "\" names the link file on the desktop, and " + problem +
                             ": give another name in --shortcut TARGET|NAME|DESCRIPTION");
}

// The software name, required: the installer looks for earlier installations, names
// the archive file it writes into the install folder and the desktop shortcut, and
// (unless the archive is flat) finds the product folder by it. Without one, the product
// would go straight into Program Files under no name at all. A flat archive still has
// the archive file and the shortcut named after it, so the name is checked in every mode.
std::string software_name(const std::string& value) {
  std::string gbk = single_line(option_text(value, "name"), "name");
  if (gbk.empty())
    throw std::runtime_error(
        "no software name: give --name NAME (or name = \"NAME\" in the project file); the installer puts the product "
        "into a folder of that name and names its shortcut after it");
  const std::string shown = gbk_to_utf8_for_display(gbk);
  const std::string problem = file_name_problem(shown);
  if (!problem.empty())
    throw std::runtime_error("the software name \"" + shown + "\" names the product folder, the archive file the installer "
                             "writes and the desktop shortcut, and " + problem + ": give another --name");
  return gbk;
}

// The installer takes the program to run and the shortcut's target from the install
// folder; the publisher names them from the product folder inside it.
std::string from_install_folder(const std::string& product_folder, const std::string& path) {
  if (product_folder.empty() || path.empty()) return path;
  return product_folder + "\\" + path;
}

// The program and its arguments from the install folder, as the installer reads them:
// unquoted, since it finds the program by the files it cut at blanks would name.
std::string run_from_install_folder(const std::string& product_folder, const std::string& run) {
  if (run.empty()) return run;
  const RunCommand command = parse_run(run);
  return from_install_folder(product_folder, command.program) + command.arguments;
}

std::string shortcut_from_install_folder(const std::string& product_folder, const std::string& shortcut) {
  // Only the target, the first member, is a path; an empty one keeps the installer's
  // default, which already lies in the product folder (NAME\NAME.exe).
  const size_t bar = shortcut.find('|');
  const std::string target = shortcut.substr(0, bar);
  if (!target.empty()) check_relative_path(target, "the shortcut's target");
  return from_install_folder(product_folder, target) + (bar == std::string::npos ? "" : shortcut.substr(bar));
}

std::string picture_bytes(const std::string& path, const SettingRow& row) {
  if (path.empty()) return {};
  std::vector<uint8_t> bytes = read_file_bytes(path_of_utf8(path));
  if (row.kind == SettingKind::kIcon) {
    std::string problem = icon_file_problem(bytes);
    if (!problem.empty()) throw std::runtime_error(std::string("the ") + row.label + " " + path + " cannot be used: " + problem);
  } else {
    std::string problem = cover_problem(bytes);
    if (!problem.empty())
      throw std::runtime_error(std::string("the ") + row.label + " " + path + " cannot be shown by the installer: " + problem);
  }
  return std::string(bytes.begin(), bytes.end());
}

// The uninstaller section: empty, so left out, with --no-uninstaller.
std::string uninstall_section(const BuildSettings& s) {
  UninstallInfo info;
  info.wanted = s.uninstaller;
  auto line = [](const std::string& value, const char* option) {
    const std::string gbk = single_line(option_text(value, option), option);
    return Text::of_bytes(gbk.data(), static_cast<int32_t>(gbk.size()));
  };
  info.version = line(s.product_version, "version");
  info.publisher = line(s.publisher, "publisher");
  info.home_page = line(s.home_page, "home-page");
  const Text section = uninstall_section_of(info);
  return std::string(section.c_str(), static_cast<size_t>(section.len()));
}

// A setting's section content from what the publisher gave; the archive aside.
std::string section_of(const BuildSettings& s, int i, Report& report) {
  const SettingRow& row = kSettings[i];
  const std::string option = option_name(row.key).substr(2);
  switch (row.kind) {
    case SettingKind::kText: return single_line(option_text(s.given[i], option.c_str()), option.c_str());
    case SettingKind::kMultiLineText: {
      const std::string file_option = option_name(text_file_stem(row) + "_file").substr(2);
      return page_text(s.given[i], s.given_file[i], option.c_str(), file_option.c_str(), report);
    }
    case SettingKind::kIcon:
    case SettingKind::kPicture: return picture_bytes(s.given[i], row);
    case SettingKind::kList: return joined_list(s.given_items[i], option.c_str());
    case SettingKind::kUninstall: return uninstall_section(s);
    case SettingKind::kArchive: break;
  }
  return {};
}

std::vector<uint8_t> stub_of(const std::string& stub_path) {
  return stub_path.empty() ? embedded_stub() : read_file_bytes(path_of_utf8(stub_path));
}

void write_installer(const std::string& output, const std::vector<uint8_t>& stub, const std::vector<uint8_t>& package) {
  write_installer_file(path_of_utf8(output), stub, package);
}

// Simplified Chinese: the language of the installer's own texts.
constexpr uint16_t kLanguage = 0x0804;

// The stub with the publisher's icon and version information, so that the file manager
// shows the installer as the publisher's and not as a generic program.
std::vector<uint8_t> stub_with_identity(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& icon,
                                        const BuildSettings& s) {
  std::vector<uint8_t> image = stub_image_of(stub);
  const std::string& software_name = s[&InstallerSettings::software_name];
  const bool has_version = !software_name.empty() || !s.product_version.empty() || !s.publisher.empty() ||
                           !s.description.empty();
  if (icon.empty() && !has_version) return image;
  std::vector<Resource> resources;
  for (Resource& r : read_resources(image)) {
    bool replaced = r.type.text.empty() &&
                    ((!icon.empty() && (r.type.id == kResourceIcon || r.type.id == kResourceGroupIcon)) ||
                     (has_version && r.type.id == kResourceVersion));
    if (!replaced) resources.push_back(std::move(r));
  }
  if (!icon.empty())
    for (Resource& r : icon_resources(icon, kLanguage)) resources.push_back(std::move(r));
  if (has_version) {
    // The texts as the package holds them, so that both show the same characters.
    auto display = [](const std::string& value, const char* option) {
      return gbk_to_utf8(to_gbk(value, TextOrigin{std::string("the value of --") + option}), TextOrigin{option});
    };
    VersionInfo info{display(software_name, "name"), s.product_version, display(s.publisher, "publisher"),
                     display(s.description, "description")};
    resources.push_back(version_resource(info, kLanguage));
  }
  return with_resources(image, resources);
}

// The output must be a file name in an existing folder.
void check_output_path(const std::string& output) {
  if (output.empty()) throw std::runtime_error("no output: give -o INSTALLER.exe");
  const fs::path path = path_of_utf8(output);
  std::error_code ec;
  if (fs::is_directory(path, ec) || path.filename().empty())
    throw std::runtime_error("-o " + output + " names a folder; give the installer's file name, such as " +
                             utf8_of(path / "setup.exe"));
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  if (!fs::is_directory(folder, ec))
    throw std::runtime_error("cannot write the installer " + output + ": the folder " + utf8_of(folder) +
                             " does not exist; create it first or give another -o");
}

// Whether `inner` lies in `outer` or is it: both as real paths, links resolved.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last part of a path ending in a separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The installer is written beside its name (NAME.partial) while the source is read: in
// the source folder it would overwrite a file of the product or be packed into itself.
// A folder the source links to counts as the source's too.
fs::path real_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? fs::absolute(path, ec).lexically_normal() : real;
}

void check_output_outside_source(const std::string& output, const fs::path& source, const SourceListing* listing) {
  const fs::path real_output = real_path(path_of_utf8(output));
  const fs::path real_source = real_path(source);
  if (!listing) {
    if (real_output == real_source)
      throw std::runtime_error("the output " + output + " is the source ZIP itself: give another -o");
    return;
  }
  std::string inside = lies_within(real_output, real_source) ? utf8_of(source) : std::string();
  for (const SourceItem& item : listing->items)
    if (inside.empty() && item.folder && !item.link_target.empty() && lies_within(real_output, real_path(item.path)))
      inside = utf8_of(item.path) + " (a link in the source)";
  if (!inside.empty())
    throw std::runtime_error("the output " + output + " lies inside the source folder " + inside +
                             ": the build would overwrite or pack its own file; write the installer outside the "
                             "source, such as -o " + utf8_of(real_source.parent_path() / "setup.exe"));
}

// The shortcut's target and the program to run are among the archive's files, where the
// installer will look for them at the customer.
void check_targets(const std::vector<std::string>& files, const PackageContents& c, bool shortcut_given,
                   const std::string& product_folder, const std::string& quoted_program) {
  const std::string& name = c[&InstallerSettings::software_name];
  const std::string target = shortcut_target(c[&InstallerSettings::desktop_shortcut], name);
  const std::string from = product_folder.empty() ? "the source's root" : "the product folder";
  if (c.desktop_shortcut_wanted && !names_a_file(files, target)) {
    const std::string shown = gbk_to_utf8_for_display(target);
    if (!shortcut_given)
      throw std::runtime_error("the desktop shortcut would point at " + shown + ", the default for a product named " +
                               gbk_to_utf8_for_display(name) + ", which the source does not hold: give --shortcut "
                               "TARGET with the program's path from " + from + " (shortcut = { target = ... } in a "
                               "project file), or --no-shortcut for none");
    throw std::runtime_error("the desktop shortcut's target " + shown + " is not a file of the source: give --shortcut "
                             "TARGET with the program's path from " + from);
  }
  const std::string run = c[&InstallerSettings::run_after_install];
  if (run.empty()) return;
  const std::string started = program_started(files, run);
  if (started.empty())
    throw std::runtime_error("--run names no file of the source (the installer would look for " +
                             gbk_to_utf8_for_display(run) + "): give the program's path from " + from +
                             ", in double quotes when it holds blanks and arguments follow");
  // A quoted program holds blanks: the installer, which cuts at blanks, must not find a
  // file in a shorter part first.
  if (!quoted_program.empty() && !names_a_file({started}, as_program(quoted_program)))
    throw std::runtime_error("--run names the program " + gbk_to_utf8_for_display(quoted_program) +
                             ", but the installer would start " + gbk_to_utf8_for_display(started) +
                             ", whose name is the start of it cut at a blank: rename one of them");
}

}  // namespace

void run_build(const BuildSettings& s, Report& report) {
  if (s.compression_level < 0 || s.compression_level > 9) throw std::runtime_error("the compression level runs from 0 to 9");
  // Everything that can be wrong with the small inputs is found before the long work.
  PackageContents c;
  // The name first: without it nothing else is worth checking, and it names the folder
  // the other paths start from.
  const int name_row = setting_row(&InstallerSettings::software_name);
  const int run_row = setting_row(&InstallerSettings::run_after_install);
  const int shortcut_row = setting_row(&InstallerSettings::desktop_shortcut);
  c.sections[name_row] = software_name(s.given[name_row]);
  c.desktop_shortcut_wanted = s.desktop_shortcut;
  const std::string product_folder = s.flat ? std::string() : c.sections[name_row];
  for (int i = 0; i < kSettingCount; ++i) {
    if (i == name_row) continue;
    std::string content = section_of(s, i, report);
    if (i == run_row) content = run_from_install_folder(product_folder, content);
    if (i == shortcut_row && !s.desktop_shortcut) {
      content.clear();  // a shortcut text a project file gave is overridden by --no-shortcut
    } else if (i == shortcut_row) {
      check_shortcut(content);
      content = shortcut_from_install_folder(product_folder, content);
    }
    c.sections[i] = std::move(content);
  }
  // The program of a quoted --run, from the install folder; the installer must find it.
  const std::string run_given = option_text(s.given[run_row], "run");
  const std::string quoted_program =
      !run_given.empty() && run_given[0] == '"' ? from_install_folder(product_folder, parse_run(run_given).program) : "";
  check_output_path(s.output);
  const std::string& icon = c[&InstallerSettings::icon];
  std::vector<uint8_t> stub = stub_with_identity(stub_of(s.stub), std::vector<uint8_t>(icon.begin(), icon.end()), s);

  if (s.compression != "solid" && s.compression != "zip")
    throw std::runtime_error("the compression is solid or zip, not \"" + s.compression + "\"");
  const bool solid = s.compression == "solid";
  const std::string& source = s[&InstallerSettings::archive];
  if (source.empty()) throw std::runtime_error("nothing to install: give a folder or a .zip file as SOURCE");
  const fs::path source_path = path_of_utf8(source);
  std::error_code ec;
  if (!fs::exists(source_path, ec)) throw std::runtime_error("the source " + source + " does not exist");
  const bool from_folder = fs::is_directory(source_path, ec);
  ExcludeRules excludes;
  excludes.patterns = s.excludes;
  excludes.default_excludes = s.default_excludes;
  // The walk is cheap beside the compression: seen once here, the tree shows where the
  // output would land and what is left out before anything is written.
  std::optional<SourceListing> listing;
  if (from_folder) listing = list_source_folder(source_path, excludes);
  check_output_outside_source(s.output, source_path, listing ? &*listing : nullptr);
  if (listing) {
    for (const LeftOutItem& left : listing->left_out)
      report.detail("left out " + left.shown + (left.folder ? "/" : "") + ": " + left.reason);
  }

  ArchiveOptions options;
  // A solid archive's entries are stored: the stream around them is what compresses.
  options.compression_level = solid ? 0 : s.compression_level;
  options.fixed_time = source_date_epoch();
  options.threads = compression_threads();
  options.top_folder = product_folder;
  options.excludes = excludes;
  options.show_progress = report.verbosity() != Verbosity::kQuiet;
  const bool shortcut_given = !s.given[shortcut_row].empty() && s.given[shortcut_row][0] != '|';
  options.check_files = [&](const std::vector<std::string>& files) {
    check_targets(files, c, shortcut_given, product_folder, quoted_program);
  };
  // The archive goes straight into the installer file as it is made.
  SolidCompression solid_compression;
  solid_compression.level = s.compression_level;
  solid_compression.threads = options.threads;
  WrittenInstaller written = write_installer_package(
      path_of_utf8(s.output), stub_image_of(stub), c,
      [&](ArchiveSink& sink) {
        return from_folder ? write_archive_from_folder(source_path, options, sink)
                           : write_archive_from_zip(source_path, options, sink);
      },
      solid ? &solid_compression : nullptr);
  if (solid)
    report.result("wrote " + s.output + ": package of " + std::to_string(written.package_size) +
                  " bytes, solid archive of " + std::to_string(written.solid_size) + " bytes (a ZIP archive of " +
                  std::to_string(written.archive_size) + " bytes)");
  else
    report.result("wrote " + s.output + ": package of " + std::to_string(written.package_size) +
                  " bytes, archive of " + std::to_string(written.archive_size) + " bytes");
}

void run_build_raw(const std::string& raw_package, const std::string& output, const std::string& stub,
                   const Report& report) {
  check_output_path(output);
  std::vector<uint8_t> package = read_file_bytes(path_of_utf8(raw_package));
  write_installer(output, stub_of(stub), package);
  report.result("wrote " + output + " (" + std::to_string(package.size()) + " bytes of package)");
}
