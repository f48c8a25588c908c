// unpack: an installer's package back to files, with a project file that rebuilds it.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tools/mkinstaller/archive_reader.h"
#include "tools/mkinstaller/commands.h"
#include "tools/mkinstaller/encoding.h"
#include "tools/mkinstaller/file_io.h"
#include "tools/mkinstaller/installer_image.h"
#include "tools/mkinstaller/package_writer.h"
#include "tools/mkinstaller/pictures.h"

#include "package/stored_package.h"

namespace fs = std::filesystem;

namespace {

std::string toml_string(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Only the GBK bytes before the first NUL (or all of them, if there is none) are converted.
std::string text_of(const ByteString& section) {
  const std::string gbk = string_of_bytes(section);
  return gbk_to_utf8_for_display(gbk.substr(0, gbk.find('\0')));
}

// The path under `root` for an archive entry name, refusing names that would leave it.
fs::path extraction_path(const fs::path& root, const std::string& gbk_name) {
  std::string utf8 = gbk_to_utf8(gbk_name, TextOrigin{"the archive entry name \"" + gbk_to_utf8_for_display(gbk_name) + "\""});
  fs::path path = root;
  size_t start = 0;
  // Splits on both "/" and "\". A ".." part, any ":" part, or a leading separator throws, while
  // "." and empty inner parts are skipped. So "a//./b" gives root/a/b, but "/x" and "a/../b" both
  // throw.
  while (start < utf8.size()) {
    size_t end = utf8.find_first_of("/\\", start);
    std::string part = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == ".." || part.find(':') != std::string::npos || (part.empty() && start == 0))
      throw std::runtime_error("the archive entry \"" + utf8 + "\" would be written outside the folder; not unpacked");
    if (!part.empty() && part != ".") path /= path_of_utf8(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path;
}

}  // namespace

// Reads the package appended to the installer, recreates its contents in a new or empty folder,
// and writes project.toml whose settings point at the written files.
void run_unpack(const std::string& installer, const std::string& folder, std::FILE* out) {
  InstallerFile file = read_installer(path_of_utf8(installer));
  StoredPackage stored = read_stored_package(file.package(), file.package_size);
  // A mismatched check only warns, and unpacking goes on.
  if (!stored.check_matches)
    std::fprintf(stderr, "mkinstaller: warning: the check text does not match; unpacking what the package holds\n");

  const fs::path root = path_of_utf8(folder);
  std::error_code ec;
  // Refuses an existing non-empty folder or an existing non-directory, so nothing already there is
  // overwritten.
  if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec)))
    throw std::runtime_error("the folder " + folder + " exists and is not empty; unpack into a new folder");
  fs::create_directories(root, ec);
  if (ec) throw std::runtime_error("cannot create the folder " + folder + ": " + ec.message());

  std::string project = "# Rebuild with: mkinstaller build --project project.toml -o INSTALLER.exe\n";
  // Empty values are left out of the project entirely.
  auto setting = [&](const char* key, const std::string& utf8) {
    if (!utf8.empty()) project += std::string(key) + " = " + toml_string(utf8) + "\n";
  };
  // Row i of kSettings describes stored.sections[i], so the two must stay in the same order.
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettings[i];
    const std::string bytes = string_of_bytes(stored.sections[i]);
    switch (row.kind) {
      case SettingKind::kArchive: {
        if (bytes.empty()) break;
        // The raw archive is kept as archive.zip, and its entries are extracted into files/.
        write_file_bytes(root / "archive.zip", bytes);
        const fs::path files = root / "files";
        fs::create_directories(files, ec);
        for_each_archive_entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               [&](const ArchiveEntryContent& entry) {
                                 fs::path target = extraction_path(files, entry.name);
                                 std::error_code made;
                                 // Folder entries are created themselves, while file entries only
                                 // get their parent created. Errors from this call are not
                                 // checked.
                                 fs::create_directories(entry.folder ? target : target.parent_path(), made);
                                 if (!entry.folder) write_file_bytes(target, entry.data);
                               });
        setting(row.key, "files");
        break;
      }
      case SettingKind::kText: setting(row.key, text_of(stored.sections[i])); break;
      case SettingKind::kMultiLineText: {
        std::string text = text_of(stored.sections[i]);
        if (text.empty()) break;
        // Multi-line text goes to its own file, and the project refers to it under the key
        // stem_file.
        const std::string stem = text_file_stem(row);
        write_file_bytes(root / (stem + ".txt"), text);
        setting((stem + "_file").c_str(), stem + ".txt");
        break;
      }
      case SettingKind::kIcon:
      case SettingKind::kPicture: {
        if (bytes.empty()) break;
        // Icons always become .ico. Pictures are named by their signature in lower case, so a PNG
        // cover becomes key.png, and an unrecognised one gets .bin.
        std::string kind = row.kind == SettingKind::kIcon ? "ico" : picture_kind(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string name = std::string(row.key) + "." + (kind.empty() ? std::string("bin") : kind);
        write_file_bytes(root / name, bytes);
        setting(row.key, name);
        break;
      }
      case SettingKind::kList: {
        // The list is stored as one comma-separated text and becomes a TOML array, so "a,b" gives
        // ["a", "b"]. A trailing comma adds an empty last item.
        std::string list = text_of(stored.sections[i]);
        if (list.empty()) break;
        project += std::string(row.key) + " = [";
        size_t start = 0;
        for (bool first = true;; first = false) {
          size_t comma = list.find(',', start);
          project += (first ? "" : ", ") + toml_string(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        project += "]\n";
        break;
      }
    }
  }
  // The project is written last, once every setting has been collected.
  write_file_bytes(root / "project.toml", project);
  std::fprintf(out, "unpacked %s into %s\n", installer.c_str(), folder.c_str());
}
