// verify: the installer's own checks of its package, one line each, and a verdict.
#include <functional>

#include "package/install_package.h"
#include "tools/mkinstaller/archive/archive_reader.h"
#include "tools/mkinstaller/archive/solid_reader.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/commands/commands.h"
#include "tools/mkinstaller/commands/install_targets.h"
#include "tools/mkinstaller/installer_file/installer_image.h"
#include "tools/mkinstaller/installer_file/package_writer.h"
#include "zip_rules/archive_start.h"

namespace {

std::string string_of(const Text& value) { return std::string(value.c_str(), static_cast<size_t>(value.len())); }

// The checks after the file was found to carry a package, up to the first that fails
// where the next ones would have nothing to look at.
void check_package(const InstallerFile& file, const std::function<void(bool, const std::string&)>& report) {
  report(true, "package found after the executable image (" + std::to_string(file.package_size) + " bytes)");
  // The installer's reader decides, so that verify can never disagree with it.
  const ByteString package = ByteString::view_of(file.package(), static_cast<int32_t>(file.package_size));
  PackageReading reading = read_install_package(package);
  const bool check_ok = reading.status != PackageStatus::kCheckMismatch;
  report(check_ok, check_ok ? "check text matches the install data"
                            : std::string("check text: stored \"") + reading.stored_check_text.c_str() +
                                  "\", computed " + reading.computed_check_text.c_str());
  if (!check_ok) return;
  const bool has_archive = reading.status == PackageStatus::kSound;
  report(has_archive, has_archive ? "the archive is not empty" : "the archive section is missing or empty");
  if (!has_archive) return;

  // A solid archive is decompressed whole first, by the installer's own decoder.
  ByteString archive = package_part(package, reading.settings.archive);
  std::string decompressed;
  if (reading.settings.archive.solid) {
    try {
      decompressed = decompress_solid_archive(archive);
    } catch (const std::exception& e) {
      report(false, e.what());
      return;
    }
    report(decompressed.size() <= 0x7FFFFFFF,
           "the solid archive of " + std::to_string(archive.size()) + " bytes decompresses whole to " +
               std::to_string(decompressed.size()) + " bytes");
    if (decompressed.size() > 0x7FFFFFFF) return;
    archive = ByteString::view_of(reinterpret_cast<const uint8_t*>(decompressed.data()),
                                  static_cast<int32_t>(decompressed.size()));
  }
  const size_t size = static_cast<size_t>(archive.size());
  report(archive_start_acceptable(archive.data(), archive.size()), "the archive starts with an entry the installer's ZIP test accepts");
  // Every entry is inflated and held against its CRC: a damaged entry would stop the
  // installer at the customer, after the headers all read well.
  ArchiveSummary summary = summarize_archive(archive.data(), size, ArchiveCheck::kData);
  const bool walk_ok = summary.readable && summary.problem.empty();
  report(walk_ok, walk_ok ? "all " + std::to_string(summary.listed_entries) + " archive entries can be extracted"
                          : "the archive: " + summary.problem);
  if (!walk_ok) return;

  // What the installation points at must be there: a shortcut to nothing, or a program
  // that does not start, would be the customer's first sight of the product.
  std::vector<std::string> files;
  for (const ArchiveEntryInfo& e : list_archive_entries(archive.data(), size))
    if (!e.folder) files.push_back(e.name);
  const std::string name = string_of(reading.settings.software_name);
  if (reading.settings.desktop_shortcut_wanted) {
    const std::string target = shortcut_target(string_of(reading.settings.desktop_shortcut), name);
    const bool target_there = names_a_file(files, target);
    report(target_there, "the desktop shortcut's target " + gbk_to_utf8_for_display(target) +
                             (target_there ? " is in the archive" : " is NOT in the archive"));
  }
  const std::string run = string_of(reading.settings.run_after_install);
  if (!run.empty()) {
    const bool program_there = !program_started(files, run).empty();
    report(program_there, "the program started after installing, " + gbk_to_utf8_for_display(run) +
                              (program_there ? ", is in the archive" : ", is NOT in the archive"));
  }
}

}  // namespace

ExitStatus run_verify(const std::string& installer, std::FILE* out) {
  bool passed = true;
  auto report = [&](bool ok, const std::string& what) {
    std::fprintf(out, "%s %s\n", ok ? "ok    " : "FAILED", what.c_str());
    passed = passed && ok;
  };
  ExitStatus failure = ExitStatus::kNotAnInstaller;  // the package fails a check
  try {
    const InstallerFile file = read_installer(path_of_utf8(installer));
    check_package(file, report);
  } catch (const std::exception& e) {
    // A file that is no installer, or one cut short, still ends in the verdict.
    report(false, e.what());
    failure = exit_status_of(e);
  }
  std::fprintf(out, "%s\n", passed ? "the installer accepts this package" : "the installer would not install this package");
  return passed ? ExitStatus::kSuccess : failure;
}
