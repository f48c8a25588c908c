#include "installer/installed_paths.h"

#include "archive/zip_paths.h"
#include "archive/zip_reader.h"
#include "win/gbk_wide.h"

namespace {

// The entry name with "\" between levels and no trailing separator.
Text relative_of(const Text& name) {
  Text path = entry_target_path(Text(), name, is_gbk_lead_byte);
  // entry_target_path puts a "\" in front of a name joined to an empty folder.
  if (!path.empty() && path.byte_at(0) == '\\') path = text_tail(path, path.len() - 1);
  while (ends_with_backslash(path, is_gbk_lead_byte)) path = text_head(path, path.len() - 1);
  return path;
}

// Every level of `relative` that does not exist yet, from the top down.
void note_new_folders(const Text& install_folder, const Text& relative, bool whole, InstalledPaths& paths) {
  for (int32_t at = 0; at <= relative.len(); at = next_path_character(relative, at, is_gbk_lead_byte)) {
    const bool end = at == relative.len();
    if (end ? !whole : relative.byte_at(at) != '\\') continue;
    const Text level = text_head(relative, at);
    if (level.empty() || list_holds(paths.new_folders, level)) {
      if (end) break;
      continue;
    }
    if (!file_or_folder_exists(join_text({install_folder, level}))) paths.new_folders.append(level);
    if (end) break;
  }
}

}  // namespace

bool list_holds(const TextList& list, const Text& text) {
  for (int32_t i = 1; i <= list.count(); ++i)
    if (list.at(i) == text) return true;
  return false;
}

InstalledPaths installed_paths_of(const Text& archive_path, const Text& install_folder, const Text& software_name) {
  InstalledPaths paths;
  ZipReader reader;
  if (!reader.open(archive_path)) return paths;
  const int32_t count = reader.count_entries();
  if (count < 0) return paths;
  const Text product_prefix = join_text({software_name, "\\"});
  paths.all_in_product_folder = count > 0;
  ZipEntryInfo entry;
  for (int32_t i = 0; i < count; ++i) {
    if (!reader.read_entry_info(i, &entry)) return paths;
    const Text relative = relative_of(entry.name);
    if (relative.empty()) continue;
    if (relative != software_name && text_head(relative, product_prefix.len()) != product_prefix)
      paths.all_in_product_folder = false;
    note_new_folders(install_folder, relative, entry.is_folder(), paths);
    if (!entry.is_folder()) {
      paths.files.append(relative);
      paths.bytes += entry.uncompressed_size;
    }
  }
  paths.listed = true;
  return paths;
}
