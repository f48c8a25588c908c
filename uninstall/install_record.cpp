#include "package/install_record.h"

#include <string.h>

#include <utility>

#include "package/check_text.h"

namespace {

constexpr char kFirstLine[] = "install record 1";
constexpr char kBreak[] = "\r\n";
constexpr char kName[] = "name";
constexpr char kFolder[] = "folder";
constexpr char kProduct[] = "product";
constexpr char kKill[] = "kill";
constexpr char kShortcut[] = "shortcut";
constexpr char kCreatedFolder[] = "created-folder";
constexpr char kFile[] = "file";
constexpr char kCheck[] = "check ";

bool is_separator(uint8_t byte) { return byte == '\\' || byte == '/'; }

// Every component of `path` from `from` on, cut at each separator byte, is a name: not
// empty, not "." and not "..". A trailing separator is allowed when `trailing` says so.
bool components_are_names(const Text& path, int32_t from, bool trailing) {
  int32_t start = from;
  for (int32_t i = from; i <= path.len(); ++i) {
    if (i < path.len() && !is_separator(path.byte_at(i))) continue;
    const int32_t length = i - start;
    const bool last = i == path.len();
    if (length == 0 && !(last && trailing && i > from)) return false;
    if (length == 1 && path.byte_at(start) == '.') return false;
    if (length == 2 && path.byte_at(start) == '.' && path.byte_at(start + 1) == '.') return false;
    start = i + 1;
  }
  return true;
}

bool has_colon(const Text& path, int32_t from) {
  for (int32_t i = from; i < path.len(); ++i)
    if (path.byte_at(i) == ':') return true;
  return false;
}

void add_line(Text& out, const char* key, const Text& value) { out = join_text({out, key, " ", value, kBreak}); }

Text check_of(const Text& body) { return compute_check_text(text_as_bytes(body)); }

}  // namespace

InstallRecord::InstallRecord(InstallRecord&& other) noexcept = default;
InstallRecord& InstallRecord::operator=(InstallRecord&& other) noexcept = default;
InstallRecord::~InstallRecord() = default;

bool recorded_path_stays_inside(const Text& relative) {
  if (relative.empty() || is_separator(relative.byte_at(0))) return false;
  return !has_colon(relative, 0) && components_are_names(relative, 0, false);
}

bool is_absolute_folder(const Text& folder) {
  if (folder.len() < 3 || folder.byte_at(folder.len() - 1) != '\\') return false;
  const uint8_t drive = folder.byte_at(0) | 0x20;
  if (drive >= 'a' && drive <= 'z' && folder.byte_at(1) == ':' && folder.byte_at(2) == '\\')
    return folder.len() == 3 || (!has_colon(folder, 3) && components_are_names(folder, 3, true));
  // A network folder: "\\server\share\", server and share being names.
  if (folder.byte_at(0) == '\\' && folder.byte_at(1) == '\\' && folder.len() > 2)
    return !has_colon(folder, 2) && components_are_names(folder, 2, true);
  return false;
}

ByteString install_record_bytes(const InstallRecord& record) {
  Text body = join_text({kFirstLine, kBreak});
  add_line(body, kName, record.software_name);
  add_line(body, kFolder, record.install_folder);
  add_line(body, kProduct, record.product_folder);
  add_line(body, kKill, record.kill_before_install);
  if (!record.shortcut.empty()) add_line(body, kShortcut, record.shortcut);
  for (int32_t i = 1; i <= record.created_folders.count(); ++i) add_line(body, kCreatedFolder, record.created_folders.at(i));
  for (int32_t i = 1; i <= record.files.count(); ++i) add_line(body, kFile, record.files.at(i));
  return text_as_bytes(join_text({body, kCheck, check_of(body), kBreak}));
}

bool read_install_record(const ByteString& bytes, InstallRecord* out) {
  // A NUL would cut the text short of what the check covers.
  const Text all = bytes_as_text(bytes);
  if (all.len() != bytes.size()) return false;
  const int32_t check_at = text_find_last(all, join_text({kBreak, kCheck}));
  if (check_at < 0) return false;
  const Text body = text_head(all, check_at - 1 + 2);
  const Text stored = text_tail(all, all.len() - body.len() - (static_cast<int32_t>(sizeof kCheck) - 1));
  if (stored != join_text({check_of(body), kBreak})) return false;

  InstallRecord record;
  const TextList lines = text_split(body, kBreak);
  if (lines.count() < 1 || lines.at(1) != kFirstLine) return false;
  bool seen[5] = {};  // name, folder, product, kill, shortcut: each at most once
  for (int32_t i = 2; i <= lines.count(); ++i) {
    const Text& line = lines.at(i);
    const int32_t blank = text_find(line, " ");
    if (blank < 0) return false;
    const Text key = text_head(line, blank - 1);
    const Text value = text_tail(line, line.len() - blank);
    Text* single[5] = {&record.software_name, &record.install_folder, &record.product_folder,
                       &record.kill_before_install, &record.shortcut};
    const char* single_keys[5] = {kName, kFolder, kProduct, kKill, kShortcut};
    int32_t which = 0;
    while (which < 5 && key != single_keys[which]) ++which;
    if (which < 5) {
      if (seen[which]) return false;
      seen[which] = true;
      *single[which] = value;
    } else if (key == kCreatedFolder) {
      if (!value.empty() && !recorded_path_stays_inside(value)) return false;
      record.created_folders.append(value);
    } else if (key == kFile) {
      if (!recorded_path_stays_inside(value)) return false;
      record.files.append(value);
    } else {
      return false;
    }
  }
  if (!seen[0] || !seen[1] || !seen[2] || record.software_name.empty()) return false;
  if (!is_absolute_folder(record.install_folder)) return false;
  if (!record.product_folder.empty() && !recorded_path_stays_inside(record.product_folder)) return false;
  *out = std::move(record);
  return true;
}
