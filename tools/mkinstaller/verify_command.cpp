// verify: the installer's own checks of its package, one line each, and a verdict.
#include "package/install_package.h"
#include "tools/mkinstaller/archive_reader.h"
#include "tools/mkinstaller/commands.h"
#include "tools/mkinstaller/file_io.h"
#include "tools/mkinstaller/installer_image.h"
#include "tools/mkinstaller/solid_reader.h"
#include "zip_rules/archive_start.h"

bool run_verify(const std::string& installer, std::FILE* out) {
  InstallerFile file = read_installer(path_of_utf8(installer));
  bool passed = true;
  auto report = [&](bool ok, const std::string& what) {
    std::fprintf(out, "%s %s\n", ok ? "ok    " : "FAILED", what.c_str());
    passed = passed && ok;
  };
  report(true, "package found after the executable image (" + std::to_string(file.package_size) + " bytes)");

  // The installer's reader decides, so that verify can never disagree with it.
  const ByteString package = ByteString::view_of(file.package(), static_cast<int32_t>(file.package_size));
  PackageReading reading = read_install_package(package);
  const bool check_ok = reading.status != PackageStatus::kCheckMismatch;
  report(check_ok, check_ok ? "check text matches the install data"
                            : std::string("check text: stored \"") + reading.stored_check_text.c_str() +
                                  "\", computed " + reading.computed_check_text.c_str());
  if (!check_ok) return false;
  const bool has_archive = reading.status == PackageStatus::kSound;
  report(has_archive, has_archive ? "the archive is not empty" : "the archive section is missing or empty");
  if (!has_archive) return false;

  // A solid archive is decompressed whole first, by the installer's own decoder.
  ByteString archive = package_part(package, reading.settings.archive);
  std::string decompressed;
  if (reading.settings.archive.solid) {
    try {
      decompressed = decompress_solid_archive(archive);
    } catch (const std::exception& e) {
      report(false, e.what());
      std::fprintf(out, "the installer would not install this package\n");
      return false;
    }
    report(decompressed.size() <= 0x7FFFFFFF,
           "the solid archive of " + std::to_string(archive.size()) + " bytes decompresses whole to " +
               std::to_string(decompressed.size()) + " bytes");
    if (decompressed.size() > 0x7FFFFFFF) return false;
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
  std::fprintf(out, "%s\n", passed ? "the installer accepts this package" : "the installer would not install this package");
  return passed;
}
