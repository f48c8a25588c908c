#include "uninstall/installed_paths.h"

#include "archive/zip_paths.h"
#include "archive/zip_reader.h"
#include "text/gbk_path.h"
#include "text/text_set.h"
#include "win/gbk_wide.h"

namespace {

// The entry name with "\" between levels and no trailing separator.
Text relative_of(const Text& name) {
  Text path = entry_target_path(Text(), name);
  // entry_target_path puts a "\" in front of a name joined to an empty folder.
  if (!path.empty() && path.byte_at(0) == '\\') path = text_tail(path, path.len() - 1);
  while (gbk_ends_with_backslash(path)) path = text_head(path, path.len() - 1);
  return path;
}

// Every level of `relative` that does not exist yet, from the top down.
void note_new_folders(const Text& install_folder, const Text& relative, bool whole, TextSet& seen_folders,
                      InstalledPaths& paths) {
  for (int32_t at = 0; at <= relative.len(); at = next_gbk_character(relative, at)) {
    const bool end = at == relative.len();
    if (end ? !whole : relative.byte_at(at) != '\\') continue;
    const Text level = text_head(relative, at);
    // Each level is looked at on the disk once, however many entries lie below it.
    if (level.empty() || !seen_folders.insert(level)) {
      if (end) break;
      continue;
    }
    if (!file_or_folder_exists(join_text({install_folder, level}))) paths.new_folders.append(level);
    if (end) break;
  }
}

}  // namespace

InstalledPaths installed_paths_of(const Text& archive_path, const Text& install_folder, const Text& software_name) {
  InstalledPaths paths;
  ZipReader reader;
  if (!reader.open(archive_path)) return paths;
  const int32_t count = reader.count_entries();
  if (count < 0) return paths;
  const Text product_prefix = join_text({software_name, "\\"});
  paths.all_in_product_folder = count > 0;
  ZipEntryInfo entry;
  TextSet seen_folders;
  for (int32_t i = 0; i < count; ++i) {
    if (!reader.read_entry_info(i, &entry)) return paths;
    const Text relative = relative_of(entry.name);
    if (relative.empty()) continue;
    if (relative != software_name && text_head(relative, product_prefix.len()) != product_prefix)
      paths.all_in_product_folder = false;
    note_new_folders(install_folder, relative, entry.is_folder(), seen_folders, paths);
    if (!entry.is_folder()) {
      paths.files.append(relative);
      paths.bytes += entry.uncompressed_size;
    }
  }
  paths.listed = true;
  return paths;
}
