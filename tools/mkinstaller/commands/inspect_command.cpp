// inspect: every setting an installer holds, its check text and its archive.
#include <algorithm>
#include <ctime>

#include "tools/mkinstaller/archive/archive_reader.h"
#include "tools/mkinstaller/archive/solid_reader.h"
#include "tools/mkinstaller/archive/source_walk.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/commands/commands.h"
#include "tools/mkinstaller/commands/install_targets.h"
#include "tools/mkinstaller/commands/pictures.h"
#include "tools/mkinstaller/installer_file/installer_image.h"
#include "tools/mkinstaller/installer_file/package_writer.h"

#include "package/embedded_frame.h"
#include "package/stored_package.h"
#include "package/uninstall_info.h"
#include "tools/mkinstaller/installer_file/resource_tree.h"
#include "tools/mkinstaller/installer_file/version_info.h"
#include "zip_rules/archive_start.h"

namespace {

// Prints one text setting as the installer would show it, converted from GBK to UTF-8 for display.
// A text that ends up empty is reported as "(empty)" when its section was present and "(missing)"
// when not. When `fallback` is given, the default the installer substitutes is appended after it.
void print_text(std::FILE* out, const char* label, const std::string& gbk, bool present, const char* fallback) {
  // A text ends at its first NUL for the installer.
  std::string text = gbk.substr(0, gbk.find('\0'));
  // The cut happens before this test, so a section such as "\0abc", which holds bytes only after a
  // NUL, counts as empty here.
  if (text.empty()) {
    std::fprintf(out, "%-18s %s", label, present ? "(empty)" : "(missing)");
    if (fallback) std::fprintf(out, " -> the installer shows \"%s\"", gbk_to_utf8_for_display(fallback).c_str());
    std::fputc('\n', out);
    return;
  }
  std::string shown = gbk_to_utf8_for_display(text);
  // A single-line text goes on the label's own line. A text with a line break gets a block below
  // the label instead, with each of its lines prefixed "    | ".
  if (shown.find('\n') == std::string::npos) {
    std::fprintf(out, "%-18s %s\n", label, shown.c_str());
    return;
  }
  std::fprintf(out, "%-18s\n", label);
  size_t start = 0;
  // Splits on '\n' and drops a trailing '\r', so CRLF texts print without carriage returns. The
  // `<=` lets a text ending in a break print one last empty line: for "a\n", start reaches 2 ==
  // size, find returns npos, and "" is printed before the break.
  while (start <= shown.size()) {
    size_t end = shown.find('\n', start);
    std::string line = shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::fprintf(out, "    | %s\n", line.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Decodes the uninstall section with uninstall_info_of. When no uninstaller is wanted, one line
// says so. Otherwise it prints the uninstaller line and three continuation lines under a blank
// label: version, publisher and home page, each "(none)" when its text is empty.
void print_uninstaller(std::FILE* out, const char* label, const ByteString& section) {
  const UninstallInfo info = uninstall_info_of(bytes_as_text(section));
  if (!info.wanted) {
    std::fprintf(out, "%-18s (none: no uninstaller, no entry in Windows' list of installed programs)\n", label);
    return;
  }
  auto shown = [](const Text& t) { return t.empty() ? std::string("(none)") : gbk_to_utf8_for_display(t.c_str()); };
  std::fprintf(out, "%-18s uninstall.exe and an entry in Windows' list of installed programs\n", label);
  std::fprintf(out, "%-18s version %s\n", "", shown(info.version).c_str());
  std::fprintf(out, "%-18s publisher %s\n", "", shown(info.publisher).c_str());
  std::fprintf(out, "%-18s home page %s\n", "", shown(info.home_page).c_str());
}

// Reports a picture section's byte count and the kind picture_kind recognises ("unknown kind" when
// it names none). The icon is judged by icon_file_problem and every other picture by
// cover_problem; any problem follows after "; ".
void print_picture(std::FILE* out, const char* label, const std::string& bytes, bool is_icon) {
  if (bytes.empty()) {
    std::fprintf(out, "%-18s (none)\n", label);
    return;
  }
  // The picture helpers take a byte vector, so the section's string is copied into one.
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  std::string kind = picture_kind(b);
  std::string problem = is_icon ? icon_file_problem(b) : cover_problem(b);
  std::fprintf(out, "%-18s %zu bytes, %s%s%s\n", label, bytes.size(), kind.empty() ? "unknown kind" : kind.c_str(),
               problem.empty() ? "" : "; ", problem.c_str());
}

// What the file manager shows of the installer file: its icon and version texts.
void print_identity(std::FILE* out, const InstallerFile& file) {
  // Only the bytes before the package's frame header are parsed as the executable image, so the
  // appended package is never read as resource data. package_offset must be at least
  // kFrameHeaderSize for this range to be valid.
  std::vector<uint8_t> image(file.bytes.begin(), file.bytes.begin() + (file.package_offset - kFrameHeaderSize));
  std::vector<Resource> resources;
  // An unreadable resource table is printed as the "file resources" line and ends the identity
  // part; inspect goes on with the settings.
  try {
    resources = read_resources(image);
  } catch (const std::exception& e) {
    std::fprintf(out, "%-18s %s\n", "file resources", e.what());
    return;
  }
  size_t icons = 0;
  const Resource* version = nullptr;
  for (const Resource& r : resources) {
    // Only resources with a numeric type are counted, since a named type has non-empty text. Every
    // icon resource adds to the count, while only the first version resource found is used.
    if (!r.type.text.empty()) continue;
    if (r.type.id == kResourceIcon) ++icons;
    if (r.type.id == kResourceVersion && !version) version = &r;
  }
  if (icons == 0) std::fprintf(out, "%-18s (none: the file manager shows a generic program icon)\n", "file icon");
  else std::fprintf(out, "%-18s %zu image%s\n", "file icon", icons, icons == 1 ? "" : "s");
  if (!version) {
    std::fprintf(out, "%-18s (none)\n", "file version");
    return;
  }
  // Each version string gets its own line; only the first carries the "file version" label.
  bool first = true;
  for (const auto& [key, value] : version_strings(version->data)) {
    std::fprintf(out, "%-18s %s: %s\n", first ? "file version" : "", key.c_str(), value.c_str());
    first = false;
  }
}

// Where the installer puts the product, which file the shortcut points at and which
// program it starts, as it reads the settings: both paths are taken from the install
// folder, the default shortcut target is NAME\NAME.exe.
void print_install_plan(std::FILE* out, const StoredPackage& stored, const std::vector<ArchiveEntryInfo>& entries) {
  // Only non-folder entries are collected, because the shortcut target and the started program
  // must name files, not folders.
  std::vector<std::string> files;
  for (const ArchiveEntryInfo& e : entries)
    if (!e.folder) files.push_back(e.name);
  // Reads a setting's section through its field pointer and cuts it at the first NUL, the same way
  // print_text does.
  auto text_of = [&](auto field) {
    const std::string content = string_of_bytes(stored.sections[setting_row(field)]);
    return content.substr(0, content.find('\0'));
  };
  const std::string name = text_of(&InstallerSettings::software_name);
  const std::string shown_name = gbk_to_utf8_for_display(name);
  const std::string top = name + "/";
  // True only when the name is non-empty and every entry, folders included, starts with "NAME/".
  // For example, name "App" with entries "App/" and "App/app.exe" is one folder, but an extra
  // "readme.txt" at the root makes the product flat. With no entries at all, all_of is true.
  const bool one_folder = !name.empty() && std::all_of(entries.begin(), entries.end(), [&](const ArchiveEntryInfo& e) {
    return e.name.compare(0, top.size(), top) == 0;
  });
  if (one_folder)
    std::fprintf(out, "%-18s %s: every entry lies in it; installed as <install folder>\\%s\n", "product folder",
                 shown_name.c_str(), shown_name.c_str());
  else
    std::fprintf(out, "%-18s (none: the entries lie at the archive's root and go straight into the install folder)\n",
                 "product folder");
  // A flat product shares its folder with others: its uninstaller carries its name.
  if (uninstall_info_of(bytes_as_text(stored.sections[setting_row(&InstallerSettings::uninstall)])).wanted) {
    // In a product folder the uninstaller uses the fixed names. In a flat layout the software's
    // name goes into both file names, so that several products can share one install folder.
    if (one_folder)
      std::fprintf(out, "%-18s <install folder>\\%s\\uninstall.exe, its record uninstall.dat beside it\n", "uninstaller at",
                   shown_name.c_str());
    else
      std::fprintf(out, "%-18s <install folder>\\uninstall-%s.exe, its record uninstall-%s.dat beside it\n",
                   "uninstaller at", shown_name.c_str(), shown_name.c_str());
  }

  // The no-shortcut marker wins over any shortcut text. Otherwise shortcut_target falls back to
  // NAME\NAME.exe when the stored target is empty.
  if (stored.no_shortcut_present) {
    std::fprintf(out, "%-18s (none: no desktop shortcut)\n", "shortcut target");
  } else {
    const std::string target = shortcut_target(text_of(&InstallerSettings::desktop_shortcut), name);
    std::fprintf(out, "%-18s <install folder>\\%s (%s)\n", "shortcut target", gbk_to_utf8_for_display(target).c_str(),
                 names_a_file(files, target) ? "in the archive" : "NOT in the archive");
  }

  const std::string run = text_of(&InstallerSettings::run_after_install);
  if (run.empty()) {
    std::fprintf(out, "%-18s (nothing)\n", "started after");
    return;
  }
  // Tries the run setting's parts cut at blanks against the archive's files. For example,
  // "bin\app.exe --x" is found through entry "bin/app.exe", because names_a_file folds separators
  // and letter case.
  const bool found = !program_started(files, run).empty();
  std::fprintf(out, "%-18s <install folder>\\%s (%s)\n", "started after", gbk_to_utf8_for_display(run).c_str(),
               found ? "the program is in the archive" : "NO program of the archive");
}

// ZIP method numbers: 0 is stored and 8 is deflated. Every other method prints as "unreadable".
const char* method_name(int method) {
  switch (method) {
    case 0: return "stored";
    case 8: return "deflated";
    default: return "unreadable";
  }
}

// Every entry: size, compressed size, method, modification time, attributes, name.
void print_entries(std::FILE* out, const std::vector<ArchiveEntryInfo>& entries) {
  // These column widths match the row format below, so the header lines up with the entries.
  std::fprintf(out, "%12s %12s %-10s %-23s %-10s %s\n", "size", "compressed", "method", "modified", "attributes", "name");
  for (const ArchiveEntryInfo& e : entries) {
    char when[40];
    // An entry that carries a UTC time prints it in UTC. Otherwise the DOS date-time is shown,
    // which has no time zone and is therefore labelled local.
    if (e.has_utc_time) {
      std::time_t t = static_cast<std::time_t>(e.utc_time);
      std::tm parts{};
#ifdef _WIN32
      gmtime_s(&parts, &t);
#else
      gmtime_r(&t, &parts);
#endif
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &parts);
    } else {
      const uint32_t d = e.dos_date_time;
      // Unpacks the DOS date-time: years since 1980 in bits 25–31, month in 21–24, day in 16–20,
      // hour in 11–15, minute in 5–10, and seconds halved in 0–4. For example, 44 in the top seven
      // bits gives 2024, and 10 in the low five bits gives 20 seconds.
      std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u local", 1980 + (d >> 25), (d >> 21) & 15,
                    (d >> 16) & 31, (d >> 11) & 31, (d >> 5) & 63, (d & 31) * 2);
    }
    // The DOS attributes (Read-only, Hidden, System, Directory, Archive) and, when the
    // entry was made on Unix, its mode.
    std::string attributes;
    // Bits 0–5 map to these letters, but bit 3 is skipped, so 'V' is never printed. For example,
    // attributes 0x21 set bits 0 and 5 and give "RA".
    const char letters[] = {'R', 'H', 'S', 'V', 'D', 'A'};
    for (int bit = 0; bit < 6; ++bit)
      if (bit != 3 && (e.external_attributes >> bit & 1)) attributes += letters[bit];
    if (attributes.empty()) attributes = "-";
    // A high byte of 3 in version_made_by marks Unix. The upper 16 bits of the external attributes
    // then hold the file mode, appended in octal, for example 100644.
    if ((e.version_made_by >> 8) == 3) {
      char mode[16];
      std::snprintf(mode, sizeof mode, " %o", e.external_attributes >> 16);
      attributes += mode;
    }
    std::fprintf(out, "%12llu %12llu %-10s %-23s %-10s %s\n", static_cast<unsigned long long>(e.size),
                 static_cast<unsigned long long>(e.compressed_size), method_name(e.method), when, attributes.c_str(),
                 gbk_to_utf8_for_display(e.name).c_str());
  }
}

}  // namespace

// Reads the installer and its stored package, then prints the header line, the file identity, the
// check texts, the installer's command line, one line or block per setting, and finally the
// archive with its install plan. Nothing around the two reads catches an exception, so whatever
// they throw reaches main.
void run_inspect(const std::string& installer, std::FILE* out, bool list_files) {
  InstallerFile file = read_installer(path_of_utf8(installer));
  StoredPackage stored = read_stored_package(file.package(), file.package_size);
  std::fprintf(out, "%-18s %s, %zu bytes; package of %zu bytes at offset %zu\n", "installer", installer.c_str(),
               file.bytes.size(), file.package_size, file.package_offset);
  print_identity(out, file);
  // Shows the stored check text next to the computed one; check_matches alone chooses the verdict
  // line.
  std::fprintf(out, "%-18s stored   %s\n", "check text", gbk_to_utf8_for_display(stored.stored_check_text.c_str()).c_str());
  std::fprintf(out, "%-18s computed %s\n", "", stored.computed_check_text.c_str());
  std::fprintf(out, "%-18s %s\n", "", stored.check_matches ? "they match" : "THEY DO NOT MATCH: the installer refuses to run");
  // What every installer of this tool takes on its command line, for administrators.
  std::fprintf(out, "%-18s /S unattended (exit code 0 installed, 1 package damaged, 2 installation failed,\n",
               "command line");
  std::fprintf(out, "%-18s    3 command line not understood, 4 installed but cannot be uninstalled);\n", "");
  std::fprintf(out, "%-18s /D=FOLDER target folder, last, blanks allowed;\n", "");
  std::fprintf(out, "%-18s /LOG=FILE appends the status log; /RUN with /S starts the program; /? help\n", "");

  const int archive_row = setting_row(&InstallerSettings::archive);
  const int shortcut_row = setting_row(&InstallerSettings::desktop_shortcut);
  // Goes through the settings in kSettings order. The uninstall row, the shortcut row when
  // no-shortcut is set, and the text rows each get their own printer. Any other row except the
  // archive is printed as a picture; the archive is handled below.
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettings[i];
    const std::string content = string_of_bytes(stored.sections[i]);
    if (row.kind == SettingKind::kUninstall) print_uninstaller(out, row.label, stored.sections[i]);
    else if (i == shortcut_row && stored.no_shortcut_present) std::fprintf(out, "%-18s no desktop shortcut\n", row.label);
    else if (is_text_kind(row.kind)) print_text(out, row.label, content, stored.present[i],
                                           has_default(row) ? row.default_text : nullptr);
    else if (i != archive_row) print_picture(out, row.label, content, row.kind == SettingKind::kIcon);
  }

  // A solid package holds its archive as one LZMA2 stream, which is decompressed into the archive
  // bytes that the summary below reads. A failure ends the output with an "archive" line.
  // Otherwise the archive section is used as stored.
  std::string archive = string_of_bytes(stored.sections[archive_row]);
  if (carries_solid_archive(stored)) {
    std::fprintf(out, "%-18s solid: one LZMA2 stream of %d bytes\n", "compression", stored.solid_archive.size());
    try {
      archive = decompress_solid_archive(stored.solid_archive);
    } catch (const std::exception& e) {
      std::fprintf(out, "%-18s %s\n", "archive", e.what());
      return;
    }
  } else if (!archive.empty()) {
    std::fprintf(out, "%-18s zip: each entry on its own\n", "compression");
  }
  // Covers both an empty stored section and a solid stream that decompressed to nothing.
  if (archive.empty()) {
    std::fprintf(out, "%-18s (empty: the installer refuses to run)\n", "archive");
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  // Entry counts are printed only when the summary could read the archive. The installer's start
  // test and any problem found follow on continuation lines, and an unreadable archive stops
  // before the listing.
  ArchiveSummary summary = summarize_archive(bytes, archive.size());
  std::fprintf(out, "%-18s %zu bytes", "archive", archive.size());
  if (summary.readable)
    std::fprintf(out, "; %u entries (%u folders, %u files), %llu bytes uncompressed, %llu compressed",
                 summary.listed_entries, summary.folders, summary.files,
                 static_cast<unsigned long long>(summary.uncompressed_bytes),
                 static_cast<unsigned long long>(summary.compressed_bytes));
  std::fputc('\n', out);
  if (!archive_start_acceptable(bytes, static_cast<int64_t>(archive.size())))
    std::fprintf(out, "%-18s the first entry fails the installer's ZIP test\n", "");
  if (!summary.problem.empty()) std::fprintf(out, "%-18s %s\n", "", summary.problem.c_str());
  if (!summary.readable) return;
  std::vector<ArchiveEntryInfo> entries;
  // A listing failure is printed in place, so the output already written stays complete and the
  // command still succeeds.
  try {
    entries = list_archive_entries(bytes, archive.size());
  } catch (const std::exception& e) {
    std::fprintf(out, "%-18s %s\n", "", e.what());
    return;
  }
  // The install plan follows every listed archive; --files adds the per-entry table after it.
  print_install_plan(out, stored, entries);
  if (list_files) print_entries(out, entries);
}

// Shows what list_source_folder would take from the source: a header with counts and the byte
// total over every kept item, then one line per kept item, then one line per left-out item.
void run_inspect_source(const std::string& source, const ExcludeRules& excludes, std::FILE* out) {
  const SourceListing listing = list_source_folder(path_of_utf8(source), excludes);
  uint64_t total = 0;
  for (const SourceItem& item : listing.items) total += item.size;
  std::fprintf(out, "%-18s %s: %zu files and folders, %llu bytes; %zu left out\n", "source", source.c_str(),
               listing.items.size(), static_cast<unsigned long long>(total), listing.left_out.size());
  std::fprintf(out, "%12s %s\n", "size", "name");
  for (const SourceItem& item : listing.items) {
    std::string line = item.shown + (item.folder ? "/" : "");
    // A link is taken as what it leads to: its content (or the folder's) under its name.
    if (!item.link_target.empty())
      line += std::string("  (link to ") + item.link_target + ": " + (item.folder ? "its folder walked" : "its content") +
              " stored under this name)";
    // Folders leave the size column blank and carry a trailing "/". Left-out items below show "-"
    // in that column, followed by their reason.
    if (item.folder) std::fprintf(out, "%12s %s\n", "", line.c_str());
    else std::fprintf(out, "%12llu %s\n", static_cast<unsigned long long>(item.size), line.c_str());
  }
  for (const LeftOutItem& left : listing.left_out)
    std::fprintf(out, "%12s %s%s  (left out: %s)\n", "-", left.shown.c_str(), left.folder ? "/" : "", left.reason.c_str());
}
