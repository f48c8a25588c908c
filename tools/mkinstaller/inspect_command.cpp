// inspect: every setting an installer holds, its check text and its archive.
#include "tools/mkinstaller/archive_reader.h"
#include "tools/mkinstaller/commands.h"
#include "tools/mkinstaller/encoding.h"
#include "tools/mkinstaller/file_io.h"
#include "tools/mkinstaller/installer_image.h"
#include "tools/mkinstaller/package_writer.h"
#include "tools/mkinstaller/pictures.h"

#include "package/embedded_frame.h"
#include "package/stored_package.h"
#include "tools/mkinstaller/pe_resources.h"

namespace {

// Prints one text setting under a left-aligned 18-column label. An empty text is marked "(empty)"
// if its section was present and "(missing)" if not, followed by the text the installer falls back
// to, when one is given. Multi-line texts are printed one line per row, each row indented with "
// | ".
void print_text(std::FILE* out, const char* label, const std::string& gbk, bool present, const char* fallback) {
  // A text ends at its first NUL for the installer.
  std::string text = gbk.substr(0, gbk.find('\0'));
  // This case also covers a text whose first byte is NUL, since the cut above leaves nothing of
  // it.
  if (text.empty()) {
    std::fprintf(out, "%-18s %s", label, present ? "(empty)" : "(missing)");
    if (fallback) std::fprintf(out, " -> the installer shows \"%s\"", gbk_to_utf8_for_display(fallback).c_str());
    std::fputc('\n', out);
    return;
  }
  std::string shown = gbk_to_utf8_for_display(text);
  // The check runs on the converted text, so the split below works on UTF-8 lines.
  if (shown.find('\n') == std::string::npos) {
    std::fprintf(out, "%-18s %s\n", label, shown.c_str());
    return;
  }
  std::fprintf(out, "%-18s\n", label);
  size_t start = 0;
  // The bound is `<=` so that a text ending in '\n' prints a final empty row. For example,
  // "a\nb\n" prints "a", "b" and "".
  while (start <= shown.size()) {
    size_t end = shown.find('\n', start);
    std::string line = shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Windows line ends arrive as "\r\n". Dropping the '\r' keeps it out of the terminal output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::fprintf(out, "    | %s\n", line.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// For an icon, any problem comes from icon_file_problem. For any other picture, the only problem
// reported is a kind that picture_kind does not recognise.
void print_picture(std::FILE* out, const char* label, const std::string& bytes, bool is_icon) {
  if (bytes.empty()) {
    std::fprintf(out, "%-18s (none)\n", label);
    return;
  }
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  std::string kind = picture_kind(b);
  std::string problem = is_icon ? icon_file_problem(b) : (kind.empty() ? "not a picture the installer knows" : "");
  std::fprintf(out, "%-18s %zu bytes, %s%s%s\n", label, bytes.size(), kind.empty() ? "unknown kind" : kind.c_str(),
               problem.empty() ? "" : "; ", problem.c_str());
}

// What the file manager shows of the installer file: its icon and version texts.
void print_identity(std::FILE* out, const InstallerFile& file) {
  // The package frame header sits just before package_offset, so everything before it is the
  // stub's executable image, whose resources the file manager reads.
  std::vector<uint8_t> image(file.bytes.begin(), file.bytes.begin() + (file.package_offset - kFrameHeaderSize));
  std::vector<Resource> resources;
  try {
    resources = read_resources(image);
  } catch (const std::exception& e) {
    std::fprintf(out, "%-18s %s\n", "file resources", e.what());
    return;
  }
  size_t icons = 0;
  const Resource* version = nullptr;
  for (const Resource& r : resources) {
    // Resources whose type is given by name rather than by number are neither icons nor version
    // data, so they are skipped.
    if (!r.type.text.empty()) continue;
    if (r.type.id == kResourceIcon) ++icons;
    // Only the first version resource is shown.
    if (r.type.id == kResourceVersion && !version) version = &r;
  }
  if (icons == 0) std::fprintf(out, "%-18s (none: the file manager shows a generic program icon)\n", "file icon");
  else std::fprintf(out, "%-18s %zu image%s\n", "file icon", icons, icons == 1 ? "" : "s");
  if (!version) {
    std::fprintf(out, "%-18s (none)\n", "file version");
    return;
  }
  bool first = true;
  // Each key and value pair gets its own row. Only the first row carries the "file version" label.
  for (const auto& [key, value] : version_strings(version->data)) {
    std::fprintf(out, "%-18s %s: %s\n", first ? "file version" : "", key.c_str(), value.c_str());
    first = false;
  }
}

}  // namespace

// Any failure to read the file or its package throws from the first two calls, before anything is
// printed. After that, the output runs in order: the file, its identity, the check text, every
// setting in table order, and finally the archive.
void run_inspect(const std::string& installer, std::FILE* out) {
  InstallerFile file = read_installer(path_of_utf8(installer));
  StoredPackage stored = read_stored_package(file.package(), file.package_size);
  std::fprintf(out, "%-18s %s, %zu bytes; package of %zu bytes at offset %zu\n", "installer", installer.c_str(),
               file.bytes.size(), file.package_size, file.package_offset);
  print_identity(out, file);
  // The stored check text is GBK and must be converted for display. The computed one is printed as
  // it comes.
  std::fprintf(out, "%-18s stored   %s\n", "check text", gbk_to_utf8_for_display(stored.stored_check_text.c_str()).c_str());
  std::fprintf(out, "%-18s computed %s\n", "", stored.computed_check_text.c_str());
  std::fprintf(out, "%-18s %s\n", "", stored.check_matches ? "they match" : "THEY DO NOT MATCH: the installer refuses to run");

  // The archive is skipped inside the loop and summarised after it, because it needs more than one
  // row.
  const int archive_row = setting_row(&InstallerSettings::archive);
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettings[i];
    const std::string content = string_of_bytes(stored.sections[i]);
    // Text settings with a default pass that default along, so an empty or missing text also shows
    // what the installer displays instead.
    if (is_text_kind(row.kind)) print_text(out, row.label, content, stored.present[i],
                                           has_default(row) ? row.default_text : nullptr);
    else if (i != archive_row) print_picture(out, row.label, content, row.kind == SettingKind::kIcon);
  }

  const std::string archive = string_of_bytes(stored.sections[archive_row]);
  if (archive.empty()) {
    std::fprintf(out, "%-18s (empty: the installer refuses to run)\n", "archive");
    return;
  }
  // The archive is read in place from the string's bytes, with no copy made.
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  ArchiveSummary summary = summarize_archive(bytes, archive.size());
  std::fprintf(out, "%-18s %zu bytes", "archive", archive.size());
  if (summary.readable)
    std::fprintf(out, "; %u entries (%u folders, %u files), %llu bytes uncompressed, %llu compressed",
                 summary.listed_entries, summary.folders, summary.files,
                 static_cast<unsigned long long>(summary.uncompressed_bytes),
                 static_cast<unsigned long long>(summary.compressed_bytes));
  std::fputc('\n', out);
  // This test is run separately from the summary, so an archive that summarizes cleanly can still
  // be flagged here.
  if (!first_entry_acceptable(bytes, archive.size()))
    std::fprintf(out, "%-18s the first entry fails the installer's ZIP test\n", "");
  if (!summary.problem.empty()) std::fprintf(out, "%-18s %s\n", "", summary.problem.c_str());
}
