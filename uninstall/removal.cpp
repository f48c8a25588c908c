#include "uninstall/removal.h"

#include <stdlib.h>
#include <windows.h>

#include "system/file_calls.h"
#include "system/folder_entries.h"
#include "system/path_compare.h"
#include "system/shortcut_target.h"
#include "text/gbk_path.h"
#include "text/text_set.h"
#include "uninstall/other_records.h"
#include "win/gbk_wide.h"

namespace {

// Attributes that make DeleteFile fail or that a person set on purpose: taken off only
// just before the file goes, and put back when it does not.
const DWORD kAttributesInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

bool is_link(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class Report {
 public:
  Report(UninstallLog& log, Removal& removal) : log_(log), removal_(removal) {}
  // Something that stays and is listed in the final message.
  void left(const Text& why, const Text& what) {
    const Text line = join_text({why, what});
    log_.line(line);
    removal_.listed = removal_.listed.empty() ? line : join_text({removal_.listed, "\r\n", line});
  }
  void note(const Text& line) { log_.line(line); }

 private:
  UninstallLog& log_;
  Removal& removal_;
};

// The folders below the install folder, each looked at once: is it a link?
class LinkGuard {
 public:
  LinkGuard(const Text& install_folder, Report& report) : install_folder_(install_folder), report_(report) {}

  // True when `relative` or a folder above it (below the install folder) is a link. Each
  // link is listed once.
  bool leads_through_link(const Text& relative, bool whole) {
    for (int32_t at = 0; at <= relative.len(); at = next_gbk_character(relative, at)) {
      const bool end = at == relative.len();
      if (!end && relative.byte_at(at) != '\\') continue;
      if (end && !whole) return false;
      const Text level = text_head(relative, at);
      if (links_.contains(level)) return true;
      if (!plain_.contains(level)) {
        const Text path = join_text({install_folder_, level});
        if (is_link(attributes_of(path))) {
          links_.insert(level);
          report_.left("链接或交接点，未进入：", path);
          return true;
        }
        plain_.insert(level);
      }
      if (end) return false;
    }
    return false;
  }

 private:
  const Text& install_folder_;
  Report& report_;
  TextSet plain_;
  TextSet links_;
};

void delete_files(const InstallRecord& record, const TextSet& others, LinkGuard& links, Report& report,
                  Removal& removal) {
  for (int32_t i = 1; i <= record.files.count(); ++i) {
    const Text& relative = record.files.at(i);
    const Text path = join_text({record.install_folder, relative});
    if (others.contains(gbk_path_key(path))) {
      report.note(join_text({"另一软件也安装了此文件，保留：", path}));
      continue;
    }
    if (links.leads_through_link(relative, false)) continue;
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone already
    if (is_link(attributes)) {
      report.left("链接或交接点，未删除：", path);
      continue;
    }
    const WidePath wide = wide_of_gbk(path);
    if (attributes & kAttributesInTheWay) set_file_attributes_of(wide, attributes & ~kAttributesInTheWay);
    if (delete_file_of(wide)) continue;
    const int32_t error = static_cast<int32_t>(GetLastError());
    if (attributes & kAttributesInTheWay) set_file_attributes_of(wide, attributes);
    report.left(join_text({"无法删除文件（错误代码 ", text_of_int(error), "）："}), path);
    removal.ours_left = true;
    removal.remaining.files.append(relative);
  }
}

// Deepest first: a folder's path is longer than its parent's.
int compare_longer_first(const void* a, const void* b) {
  const Text* x = *static_cast<const Text* const*>(a);
  const Text* y = *static_cast<const Text* const*>(b);
  return y->len() - x->len();
}

// `path` quoted after a blank, at the end of `line`.
void append_quoted(WidePath& line, const WidePath& path) {
  line = with_suffix(with_suffix(line, L" "), quoted_argument(path).c_str());
}

// Whether the folder holds nothing but the entries named in `allowed`.
bool holds_only(const WidePath& folder, const WidePath* allowed, int count) {
  FolderEntries entries(with_suffix(folder, L"\\*"));
  // A folder that cannot be listed is not known to hold nothing else.
  if (!entries.next()) return false;
  bool only = true;
  do {
    if (entries.entry_is_dot()) continue;
    bool known = false;
    for (int i = 0; i < count; ++i) known |= same_path(wide_of_chars(entries.entry().cFileName), allowed[i]);
    only &= known;
  } while (only && entries.next());
  return only;
}

void remove_folders(const InstallRecord& record, const WidePath& product_wide, const WidePath* own_names,
                    LinkGuard& links, Report& report, Removal& removal) {
  const int32_t count = record.created_folders.count();
  const Text** folders = static_cast<const Text**>(malloc(sizeof(Text*) * (count > 0 ? count : 1)));
  for (int32_t i = 0; i < count; ++i) folders[i] = &record.created_folders.at(i + 1);
  qsort(folders, static_cast<size_t>(count), sizeof(Text*), compare_longer_first);
  for (int32_t i = 0; i < count; ++i) {
    const Text& relative = *folders[i];
    // Without a trailing "\" (the install folder itself has one), named as every other
    // folder is.
    const Text path = relative.empty() ? text_head(record.install_folder, record.install_folder.len() - 1)
                                       : join_text({record.install_folder, relative});
    const WidePath wide = wide_of_gbk(path);
    if (attributes_of(wide) == INVALID_FILE_ATTRIBUTES) continue;
    // The product folder and those above it hold the uninstaller and its record: the copy
    // that outlives this program removes them, if once those are gone they are empty.
    if (lies_inside(product_wide, with_suffix(wide, L"\\"))) {
      if (!removal.ours_left) {
        if (same_path(with_suffix(wide, L"\\"), product_wide) && !holds_only(wide, own_names, 2))
          report.left("文件夹中还有其他文件，未删除：", path);
        append_quoted(removal.postponed, wide);
      }
      removal.remaining.created_folders.append(relative);
      continue;
    }
    if (!relative.empty() && links.leads_through_link(relative, true)) continue;
    if (remove_folder_of(wide)) continue;
    report.left("文件夹中还有其他文件，未删除：", path);
    removal.remaining.created_folders.append(relative);
  }
  free(folders);
}

}  // namespace

Removal remove_recorded(const InstallRecord& record, const WidePath& own_folder, const WidePath& own_uninstaller_name,
                        const WidePath& own_record_name, UninstallLog& log) {
  Removal removal;
  Report report(log, removal);
  InstallRecord& remaining = removal.remaining;
  remaining.software_name = record.software_name;
  remaining.install_folder = record.install_folder;
  remaining.product_folder = record.product_folder;
  remaining.kill_before_install = record.kill_before_install;
  remaining.entry_hive = record.entry_hive;

  TextSet others;
  add_files_of_other_products(own_folder, own_record_name, record.software_name, others);
  LinkGuard links(record.install_folder, report);
  delete_files(record, others, links, report, removal);

  // The desktop shortcut, only while it still leads into the product: one the user
  // pointed elsewhere is the user's.
  const WidePath product_wide = with_suffix(own_folder, L"\\");
  if (!record.shortcut.empty()) {
    const WidePath link = wide_of_gbk(record.shortcut);
    if (attributes_of(link) != INVALID_FILE_ATTRIBUTES && lies_inside(shortcut_target(link), product_wide) &&
        !delete_file_of(link)) {
      report.left("无法删除快捷方式：", record.shortcut);
      removal.ours_left = true;
      remaining.shortcut = record.shortcut;
    }
  }

  const WidePath own_names[] = {own_uninstaller_name, own_record_name};
  remove_folders(record, product_wide, own_names, links, report, removal);
  return removal;
}
