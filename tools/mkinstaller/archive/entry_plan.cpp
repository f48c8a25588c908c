/*
 * Prepares the planned entries before anything is written. entry_order sorts them,
 * check_entry_plan refuses a plan the installer or basic ZIP cannot take, and
 * place_under_top_folder prefixes names with the product folder and adds that folder's entry.
 * modification_time picks each entry's time. check_entry_plan finds repeated names only between
 * neighbours, so the entries must already be sorted by entry_order.
 */
#include "tools/mkinstaller/archive/entry_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "text/text.h"
#include "tools/mkinstaller/archive/entry_names.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"
#include "zip_rules/entry_paths.h"
#include "zip_rules/windows_names.h"

namespace fs = std::filesystem;

namespace {

// Windows compares names without regard to case: of "README" and "readme" (or a folder
// "Lib/" and a file "lib") the second would overwrite or block the first at the
// customer. Folders are entries of their own here, so every level is compared.
void check_names_differ_beyond_case(const std::vector<PlannedEntry>& entries) {
  // emplace fails for the second entry with a given folded key, and the message then names both
  // that entry and the first one seen.
  std::map<std::string, const PlannedEntry*> by_folded_name;
  for (const PlannedEntry& e : entries) {
    const std::string name = e.folder ? e.name.substr(0, e.name.size() - 1) : e.name;
    const Text folded = windows_case_folded(Text(name.c_str()));
    auto [known, added] = by_folded_name.emplace(std::string(folded.c_str(), static_cast<size_t>(folded.len())), &e);
    if (!added)
      throw std::runtime_error("the archive entries \"" + known->second->shown_name + "\" and \"" + e.shown_name +
                               "\" differ only in the case of letters: Windows takes them for one name");
  }
}

}  // namespace

bool entry_order(const PlannedEntry& a, const PlannedEntry& b) {
  // "/" maps to 0 so it ranks below every byte. For example, "a/b" comes before "a!x" because 0 <
  // 0x21, whereas plain byte order would put "a!x" first (0x21 < 0x2F). Bytes are compared
  // unsigned, so GBK's high bytes sort after ASCII.
  auto key = [](unsigned char c) { return c == '/' ? 0 : static_cast<int>(c); };
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [&](char x, char y) { return key(x) < key(y); });
}

[[noreturn]] void throw_too_many_entries() {
  throw std::runtime_error("the source holds more than " + std::to_string(kMaxArchiveEntries) +
                           " files and folders, the most an archive without ZIP64 can list");
}

void check_entry_plan(const std::vector<PlannedEntry>& entries) {
  if (entries.empty()) throw std::runtime_error("there is nothing to install: the source holds no files or folders");
  if (entries.size() > kMaxArchiveEntries) throw_too_many_entries();
  uint64_t total = 0;
  for (const PlannedEntry& e : entries) {
    // Each uncompressed size, and their sum, must stay below kMaxArchiveBytes.
    if (e.size >= kMaxArchiveBytes)
      throw std::runtime_error("\"" + e.shown_name + "\" is 4 GiB or larger, which an archive without ZIP64 cannot hold");
    total += e.size;
  }
  if (total >= kMaxArchiveBytes)
    throw std::runtime_error("the source holds 4 GiB or more, which an archive without ZIP64 cannot hold");
  std::set<std::string> folders;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only neighbours are compared, which finds every duplicate because the plan is sorted.
    if (i > 0 && entries[i].name == entries[i - 1].name)
      throw std::runtime_error("the archive would hold \"" + entries[i].shown_name + "\" twice");
    if (entries[i].folder) folders.insert(entries[i].name);
  }
  for (const PlannedEntry& e : entries) {
    // Folder names end in "/", so a file "a" clashes with a folder entry "a/".
    if (!e.folder && folders.count(e.name + "/"))
      throw std::runtime_error("the archive would hold \"" + e.shown_name + "\" both as a file and as a folder");
  }
  check_names_differ_beyond_case(entries);
}

void place_under_top_folder(std::vector<PlannedEntry>& entries, const ArchiveOptions& options, int64_t modified) {
  const std::string& top = options.top_folder;
  if (top.empty() || entries.empty()) return;
  const std::string prefix = top + "/";
  const std::string shown_top = gbk_to_utf8_for_display(top);
  // The top name, turned back into UTF-8, goes through the same checks as any entry name and
  // throws if refused. The returned name is not kept.
  archive_entry_name({shown_top}, true, shown_top);  // refuses what Windows cannot make a folder of
  // When every name already starts with "top/", for example "App/" and "App/a.exe" with top "App",
  // nothing is renamed and no folder entry is added.
  if (std::all_of(entries.begin(), entries.end(),
                  [&](const PlannedEntry& e) { return e.name.compare(0, prefix.size(), prefix) == 0; }))
    return;
  for (PlannedEntry& e : entries) {
    e.name = prefix + e.name;
    e.shown_name = shown_top + "/" + e.shown_name;
    // Only the length is checked again. The prefix adds bytes but no part other than the top
    // folder, which has already been checked.
    if (e.name.size() > static_cast<size_t>(kMaxEntryNameBytes))
      throw std::runtime_error("the archive entry \"" + e.shown_name + "\" has a name of " + std::to_string(e.name.size()) +
                               " bytes in GBK under the product folder; the installer handles at most " +
                               std::to_string(kMaxEntryNameBytes));
  }
  PlannedEntry folder;
  folder.name = prefix;
  folder.shown_name = shown_top;
  folder.folder = true;
  folder.modified = modified;
  // The folder entry is appended after the others rather than at its place in entry_order.
  entries.push_back(std::move(folder));
}

int64_t modification_time(const fs::path& path, const ArchiveOptions& options) {
  // A fixed time gives every entry the same time. A file whose time cannot be read gets 0 rather
  // than the time of the build.
  if (options.fixed_time) return *options.fixed_time;
  int64_t seconds = 0;
  return file_modification_time(path, &seconds) ? seconds : 0;
}
