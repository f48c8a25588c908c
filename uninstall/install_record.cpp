#include "uninstall/install_record.h"

#include <stdlib.h>
#include <string.h>

#include <utility>

#include "package/check_text.h"
#include "text/gbk_path.h"
#include "text/memory.h"

namespace {

constexpr char kFirstLine[] = "install record 1";
constexpr char kBreak[] = "\r\n";
constexpr char kName[] = "name";
constexpr char kFolder[] = "folder";
constexpr char kProduct[] = "product";
constexpr char kKill[] = "kill";
constexpr char kEntry[] = "entry";
constexpr char kShortcut[] = "shortcut";
constexpr char kCreatedFolder[] = "created-folder";
constexpr char kFile[] = "file";
constexpr char kCheck[] = "check ";
constexpr char kUninstaller[] = "uninstall";

// Every component of `path` from `from` on is a name: not empty, not "." and not "..".
// Components end at "/" and at a "\" that is a character of its own; ":" and "/" are
// never the second byte of a GBK character, so they are seen byte by byte. A trailing
// separator is allowed when `trailing` says so.
bool components_are_names(const Text& path, int32_t from, bool trailing) {
  int32_t start = from;
  for (int32_t i = from;; i = next_gbk_character(path, i)) {
    const bool last = i >= path.len();
    if (!last && path.byte_at(i) != '\\' && path.byte_at(i) != '/') continue;
    const int32_t length = i - start;
    if (length == 0 && !(last && trailing && i > from)) return false;
    if (length == 1 && path.byte_at(start) == '.') return false;
    if (length == 2 && path.byte_at(start) == '.' && path.byte_at(start + 1) == '.') return false;
    if (last) return true;
    start = i + 1;
  }
}

bool has_colon(const Text& path, int32_t from) {
  for (int32_t i = from; i < path.len(); ++i)
    if (path.byte_at(i) == ':') return true;
  return false;
}

// `path` is `folder` itself or lies below it: `folder`'s bytes, then a "\" or "/" that begins a
// character (the path's components were checked before).
bool is_or_lies_under(const Text& path, const Text& folder) {
  if (path.len() < folder.len() || memcmp(path.c_str(), folder.c_str(), static_cast<size_t>(folder.len())) != 0)
    return false;
  if (path.len() == folder.len()) return true;
  int32_t at = 0;
  while (at < folder.len()) at = next_gbk_character(path, at);
  return at == folder.len() && (path.byte_at(at) == '\\' || path.byte_at(at) == '/');
}

// The record's text is built in one buffer that doubles as it fills: tens of thousands
// of lines, each copied once.
class RecordWriter {
 public:
  ~RecordWriter() { free(bytes_); }
  void add(const char* chars, int32_t length) {
    if (length_ + length > capacity_) {
      while (length_ + length > capacity_) capacity_ = capacity_ ? capacity_ * 2 : 4096;
      bytes_ = static_cast<char*>(checked_realloc(bytes_, static_cast<size_t>(capacity_)));
    }
    memcpy(bytes_ + length_, chars, static_cast<size_t>(length));
    length_ += length;
  }
  void add(const Text& text) { add(text.c_str(), text.len()); }
  void add_line(const char* key, const Text& value) {
    add(key, static_cast<int32_t>(strlen(key)));
    add(" ", 1);
    add(value);
    add(kBreak, 2);
  }
  const char* bytes() const { return bytes_; }
  int32_t length() const { return length_; }

 private:
  char* bytes_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

Text check_of(const char* body, int32_t length) { return compute_check_text(ByteString::view_of(body, length)); }

// A software name is one folder name: it becomes the product folder and a file name.
bool is_single_name(const Text& name) {
  if (name.empty() || has_colon(name, 0) || !components_are_names(name, 0, false)) return false;
  for (int32_t i = 0; i < name.len(); i = next_gbk_character(name, i))
    if (name.byte_at(i) == '\\' || name.byte_at(i) == '/') return false;
  return true;
}

}  // namespace

const char kEntryMachineWide[] = "machine";
const char kEntryCurrentUser[] = "user";

InstallRecord::InstallRecord(InstallRecord&& other) noexcept = default;
InstallRecord& InstallRecord::operator=(InstallRecord&& other) noexcept = default;
InstallRecord::~InstallRecord() = default;

bool recorded_path_stays_inside(const Text& relative) {
  if (relative.empty() || relative.byte_at(0) == '\\' || relative.byte_at(0) == '/') return false;
  return !has_colon(relative, 0) && components_are_names(relative, 0, false);
}

bool is_absolute_folder(const Text& folder) {
  if (folder.len() < 3 || !gbk_ends_with_backslash(folder)) return false;
  const uint8_t drive = folder.byte_at(0) | 0x20;
  if (drive >= 'a' && drive <= 'z' && folder.byte_at(1) == ':' && folder.byte_at(2) == '\\')
    return folder.len() == 3 || (!has_colon(folder, 3) && components_are_names(folder, 3, true));
  // A network folder: "\\server\share\", server and share being names.
  if (folder.byte_at(0) == '\\' && folder.byte_at(1) == '\\' && folder.len() > 2)
    return !has_colon(folder, 2) && components_are_names(folder, 2, true);
  return false;
}

Text product_path_of(const InstallRecord& record) {
  return record.product_folder.empty() ? Text() : join_text({record.product_folder, "\\"});
}

Text uninstaller_file_name(const InstallRecord& record) {
  return record.product_folder.empty() ? join_text({kUninstaller, "-", record.software_name, ".exe"})
                                       : join_text({kUninstaller, ".exe"});
}

Text record_file_name(const InstallRecord& record) {
  return record.product_folder.empty() ? join_text({kUninstaller, "-", record.software_name, ".dat"})
                                       : join_text({kUninstaller, ".dat"});
}

Text record_name_for_uninstaller(const Text& uninstaller) {
  const int32_t stem = uninstaller.len() - 4;
  if (stem < 9 || text_compare(text_tail(uninstaller, 4), ".exe") != 0) return Text();
  return join_text({text_head(uninstaller, stem), ".dat"});
}

ByteString install_record_bytes(const InstallRecord& record) {
  RecordWriter body;
  body.add(kFirstLine, static_cast<int32_t>(sizeof kFirstLine - 1));
  body.add(kBreak, 2);
  body.add_line(kName, record.software_name);
  body.add_line(kFolder, record.install_folder);
  body.add_line(kProduct, record.product_folder);
  body.add_line(kKill, record.kill_before_install);
  if (!record.entry_hive.empty()) body.add_line(kEntry, record.entry_hive);
  if (!record.shortcut.empty()) body.add_line(kShortcut, record.shortcut);
  for (int32_t i = 1; i <= record.created_folders.count(); ++i) body.add_line(kCreatedFolder, record.created_folders.at(i));
  for (int32_t i = 1; i <= record.files.count(); ++i) body.add_line(kFile, record.files.at(i));
  const Text check = check_of(body.bytes(), body.length());
  body.add(kCheck, static_cast<int32_t>(sizeof kCheck - 1));
  body.add(check);
  body.add(kBreak, 2);
  return ByteString::copy_of(body.bytes(), body.length());
}

bool read_install_record(const ByteString& bytes, InstallRecord* out) {
  // A NUL would cut the text short of what the check covers.
  const Text all = bytes_as_text(bytes);
  if (all.len() != bytes.size()) return false;
  const int32_t check_at = text_find_last(all, join_text({kBreak, kCheck}));
  if (check_at < 0) return false;
  const int32_t body_length = check_at - 1 + 2;
  const Text stored = text_tail(all, all.len() - body_length - (static_cast<int32_t>(sizeof kCheck) - 1));
  if (stored != join_text({check_of(all.c_str(), body_length), kBreak})) return false;

  InstallRecord record;
  const TextList lines = text_split(text_head(all, body_length), kBreak);
  if (lines.count() < 1 || lines.at(1) != kFirstLine) return false;
  constexpr int kSingles = 6;
  bool seen[kSingles] = {};  // each at most once
  Text* single[kSingles] = {&record.software_name, &record.install_folder, &record.product_folder,
                            &record.kill_before_install, &record.entry_hive, &record.shortcut};
  const char* single_keys[kSingles] = {kName, kFolder, kProduct, kKill, kEntry, kShortcut};
  for (int32_t i = 2; i <= lines.count(); ++i) {
    const Text& line = lines.at(i);
    const int32_t blank = text_find(line, " ");
    if (blank < 0) return false;
    const Text key = text_head(line, blank - 1);
    Text value = text_tail(line, line.len() - blank);
    int which = 0;
    while (which < kSingles && key != single_keys[which]) ++which;
    if (which < kSingles) {
      if (seen[which]) return false;
      seen[which] = true;
      *single[which] = std::move(value);
    } else if (key == kCreatedFolder) {
      if (!value.empty() && !recorded_path_stays_inside(value)) return false;
      record.created_folders.append(std::move(value));
    } else if (key == kFile) {
      if (!recorded_path_stays_inside(value)) return false;
      record.files.append(std::move(value));
    } else {
      return false;
    }
  }
  if (!seen[0] || !seen[1] || !seen[2]) return false;
  if (!is_single_name(record.software_name) || !is_absolute_folder(record.install_folder)) return false;
  // The product folder is the software's own, or there is none: a record cannot name an
  // ancestor ("Apps\Foo") to bring C:\Windows under its folder.
  if (!record.product_folder.empty() && record.product_folder != record.software_name) return false;
  if (seen[4] && record.entry_hive != kEntryMachineWide && record.entry_hive != kEntryCurrentUser) return false;
  // Every path lies in the product. The install folder itself ("") is the one folder
  // above it that a record may name: the installation may have made it.
  if (!record.product_folder.empty()) {
    for (int32_t i = 1; i <= record.files.count(); ++i)
      if (!is_or_lies_under(record.files.at(i), record.product_folder) || record.files.at(i) == record.product_folder)
        return false;
    for (int32_t i = 1; i <= record.created_folders.count(); ++i) {
      const Text& folder = record.created_folders.at(i);
      if (!folder.empty() && !is_or_lies_under(folder, record.product_folder)) return false;
    }
  }
  *out = std::move(record);
  return true;
}
