// unpack: an installer's package back to files, with a project file that rebuilds it.
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <cstdio>
#include <stdexcept>

#include "tools/mkinstaller/archive/archive_reader.h"
#include "tools/mkinstaller/archive/solid_reader.h"
#include "tools/mkinstaller/archive/source_walk.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/base/tool_error.h"
#include "tools/mkinstaller/commands/commands.h"
#include "tools/mkinstaller/commands/pictures.h"
#include "tools/mkinstaller/installer_file/installer_image.h"
#include "tools/mkinstaller/installer_file/package_writer.h"
#include "tools/mkinstaller/installer_file/resource_tree.h"
#include "tools/mkinstaller/installer_file/version_info.h"

#include "package/embedded_frame.h"
#include "package/stored_package.h"
#include "package/uninstall_info.h"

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

std::string text_of(const ByteString& section) {
  const std::string gbk = string_of_bytes(section);
  return gbk_to_utf8_for_display(gbk.substr(0, gbk.find('\0')));
}

// The path under `root` for an archive entry name, refusing names that would leave it.
fs::path extraction_path(const fs::path& root, const std::string& gbk_name) {
  std::string utf8 = gbk_to_utf8(gbk_name, TextOrigin{"the archive entry name \"" + gbk_to_utf8_for_display(gbk_name) + "\""});
  fs::path path = root;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find_first_of("/\\", start);
    std::string part = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == ".." || part.find(':') != std::string::npos || (part.empty() && start == 0))
      throw ToolError(ExitStatus::kNotAnInstaller,
                      "the archive entry \"" + utf8 + "\" would be written outside the folder; not unpacked");
    if (!part.empty() && part != ".") path /= path_of_utf8(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path;
}

// The project file that rebuilds the installer, one setting at a time.
struct ProjectFile {
  std::string text = "# Rebuild with: mkinstaller build --project project.toml -o INSTALLER.exe\n";

  void setting(const std::string& key, const std::string& utf8) {
    if (!utf8.empty()) text += key + " = " + toml_string(utf8) + "\n";
  }
  void list(const std::string& key, const std::string& joined) {
    if (joined.empty()) return;
    text += key + " = [";
    size_t start = 0;
    for (bool first = true;; first = false) {
      size_t comma = joined.find(',', start);
      text += (first ? "" : ", ") + toml_string(joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    text += "]\n";
  }
};

// An entry's modification time in seconds since 1970: its extended timestamp, or its DOS
// time read as local time, as the ZIP convention has it.
int64_t entry_time(const ArchiveEntryInfo& e) {
  if (e.has_utc_time) return e.utc_time;
  std::tm parts{};
  const uint32_t d = e.dos_date_time;
  parts.tm_year = static_cast<int>(d >> 25) + 80;
  parts.tm_mon = static_cast<int>((d >> 21) & 15) - 1;
  parts.tm_mday = static_cast<int>((d >> 16) & 31);
  parts.tm_hour = static_cast<int>((d >> 11) & 31);
  parts.tm_min = static_cast<int>((d >> 5) & 63);
  parts.tm_sec = static_cast<int>(d & 31) * 2;
  parts.tm_isdst = -1;
  const std::time_t t = std::mktime(&parts);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

// The archive as archive.zip and its files under files/, which the project builds from.
void unpack_archive(const std::string& archive, const fs::path& root, const SettingRow& row, ProjectFile* project) {
  if (archive.empty()) return;
  write_file_bytes(root / "archive.zip", archive);
  const fs::path files = root / "files";
  std::error_code ec;
  fs::create_directories(files, ec);
  // Each file is written piece by piece as it inflates: nothing is held, so an entry
  // that declares gigabytes costs only what it really gives.
  UniqueFile current;
  fs::path current_path;
  auto finish_current = [&] {
    if (current && std::fclose(current.release()) != 0)
      throw ToolError(ExitStatus::kInputOutput, "cannot write " + utf8_of(current_path) + ": " + std::strerror(errno));
  };
  for_each_archive_entry(
      reinterpret_cast<const uint8_t*>(archive.data()), archive.size(),
      [&](const ArchiveEntryName& entry) {
        finish_current();
        const fs::path target = extraction_path(files, entry.name);
        std::error_code made;
        fs::create_directories(entry.folder ? target : target.parent_path(), made);
        if (entry.folder) return;
        current_path = target;
        current = open_file(target, "wb");
        if (!current) throw ToolError(ExitStatus::kInputOutput, "cannot create " + utf8_of(target) + ": " + std::strerror(errno));
      },
      [&](const uint8_t* piece, size_t n) {
        if (std::fwrite(piece, 1, n, current.get()) != n)
          throw ToolError(ExitStatus::kInputOutput, "cannot write " + utf8_of(current_path) + ": " + std::strerror(errno));
      });
  finish_current();
  // Each file and folder gets its entry's time back, so that a rebuild records the same
  // times; the contents first, since writing into a folder changes its time.
  const std::vector<ArchiveEntryInfo> entries = list_archive_entries(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const fs::path target = extraction_path(files, e->name);
    if (!set_file_modification_time(target, entry_time(*e)))
      throw ToolError(ExitStatus::kInputOutput, "cannot set the time of " + utf8_of(target) + ": " + std::strerror(errno));
  }
  project->setting(row.key, "files");
  // A folder the build would leave out by default, held by this archive, must come back.
  for (const ArchiveEntryInfo& e : entries) {
    const std::string parts = "/" + e.name;
    for (const std::string& left_out : kDefaultExcludes) {
      if (parts.find("/" + left_out + "/") == std::string::npos) continue;
      project->text += "default_excludes = false\n";
      return;
    }
  }
}

// The file description and, for an installer without an uninstaller section (which
// keeps them otherwise), its version and publisher: they live only in the installer
// file's version information, which the build made from them.
void unpack_file_identity(const InstallerFile& file, bool uninstaller_wanted, ProjectFile* project) {
  const std::vector<uint8_t> image(file.bytes.begin(), file.bytes.begin() + (file.package_offset - kFrameHeaderSize));
  std::vector<Resource> resources;
  try {
    resources = read_resources(image);
  } catch (const std::exception&) {
    return;  // a stub of another kind: nothing of ours to give back
  }
  for (const Resource& r : resources) {
    if (!r.type.text.empty() || r.type.id != kResourceVersion) continue;
    std::string product_name, description, version, publisher;
    for (const auto& [key, value] : version_strings(r.data)) {
      if (key == "ProductName") product_name = value;
      if (key == "FileDescription") description = value;
      if (key == "ProductVersion") version = value;
      if (key == "CompanyName") publisher = value;
    }
    // Without a description of its own, the file shows the product's name.
    if (description != product_name) project->setting("description", description);
    if (!uninstaller_wanted) {
      if (version != "0.0.0.0") project->setting("version", version);
      project->setting("publisher", publisher);
    }
    return;
  }
}

// A picture as a file named after its key, with the extension of its kind.
void unpack_picture(const std::string& bytes, const fs::path& root, const SettingRow& row, ProjectFile* project) {
  if (bytes.empty()) return;
  std::string kind = row.kind == SettingKind::kIcon ? "ico" : picture_kind(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string name = std::string(row.key) + "." + (kind.empty() ? std::string("bin") : kind);
  write_file_bytes(root / name, bytes);
  project->setting(row.key, name);
}

// A page text as a file, which keeps its line breaks readable.
void unpack_page_text(const std::string& utf8, const fs::path& root, const SettingRow& row, ProjectFile* project) {
  if (utf8.empty()) return;
  const std::string stem = text_file_stem(row);
  write_file_bytes(root / (stem + ".txt"), utf8);
  project->setting(stem + "_file", stem + ".txt");
}

// The uninstaller section as the keys that wrote it. version and publisher also fill the
// installer file's version information when rebuilt, as they did when it was built.
void unpack_uninstaller(const ByteString& section, const SettingRow& row, ProjectFile* project) {
  const UninstallInfo info = uninstall_info_of(bytes_as_text(section));
  if (!info.wanted) {
    project->text += std::string(row.key) + " = false\n";
    return;
  }
  project->setting("version", gbk_to_utf8_for_display(info.version.c_str()));
  project->setting("publisher", gbk_to_utf8_for_display(info.publisher.c_str()));
  project->setting("home_page", gbk_to_utf8_for_display(info.home_page.c_str()));
}

}  // namespace

void run_unpack(const std::string& installer, const std::string& folder, std::FILE* out) {
  InstallerFile file = read_installer(path_of_utf8(installer));
  StoredPackage stored = read_stored_package(file.package(), file.package_size);
  if (!stored.check_matches)
    std::fprintf(stderr, "mkinstaller: warning: the check text does not match; unpacking what the package holds\n");

  const fs::path root = path_of_utf8(folder);
  std::error_code ec;
  if (fs::exists(root, ec) && !(fs::is_directory(root, ec) && fs::is_empty(root, ec)))
    throw std::runtime_error("the folder " + folder + " exists and is not empty; unpack into a new folder");
  fs::create_directories(root, ec);
  if (ec) throw ToolError(ExitStatus::kInputOutput, "cannot create the folder " + folder + ": " + ec.message());

  ProjectFile project;
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettings[i];
    const ByteString& section = stored.sections[i];
    switch (row.kind) {
      case SettingKind::kArchive:
        try {
          // archive.zip is the ZIP archive either way; the project keeps how it was packed.
          if (carries_solid_archive(stored)) {
            unpack_archive(decompress_solid_archive(stored.solid_archive), root, row, &project);
          } else {
            unpack_archive(string_of_bytes(section), root, row, &project);
            if (!section.empty()) project.text += "compression = \"zip\"\n";
          }
        } catch (const ToolError&) {
          throw;
        } catch (const std::runtime_error& e) {
          // The reader's errors are about the archive: the installer is damaged.
          throw ToolError(ExitStatus::kNotAnInstaller, e.what());
        }
        // files/ holds the archive's root as it was (its product folder included), and run
        // and shortcut are stored from the install folder: rebuilt flat, they stay as they are.
        project.text += "flat = true\n";
        break;
      case SettingKind::kText:
        if (&row == &kSettings[setting_row(&InstallerSettings::desktop_shortcut)] && stored.no_shortcut_present)
          project.text += std::string(row.key) + " = false\n";
        else
          project.setting(row.key, text_of(section));
        break;
      case SettingKind::kMultiLineText: unpack_page_text(text_of(section), root, row, &project); break;
      case SettingKind::kIcon:
      case SettingKind::kPicture: unpack_picture(string_of_bytes(section), root, row, &project); break;
      case SettingKind::kList: project.list(row.key, text_of(section)); break;
      case SettingKind::kUninstall: unpack_uninstaller(section, row, &project); break;
    }
  }
  const ByteString& uninstall = stored.sections[setting_row(&InstallerSettings::uninstall)];
  unpack_file_identity(file, uninstall_info_of(bytes_as_text(uninstall)).wanted, &project);
  write_file_bytes(root / "project.toml", project.text);
  std::fprintf(out, "unpacked %s into %s\n", installer.c_str(), folder.c_str());
}
