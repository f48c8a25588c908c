#include "installer/uninstaller.h"

#include <stdlib.h>
#include <wchar.h>
#include <shellapi.h>

#include "installer/own_image.h"
#include "package/embedded_frame.h"
#include "package/install_record.h"
#include "system/processes.h"
#include "system/shortcut_target.h"
#include "system/uninstall_entry.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

namespace {

const char kTitle[] = "卸载程序";
const char kDamagedRecord[] = "卸载信息已经损坏或不完整，无法卸载。没有删除任何文件。";
const char kNoRecord[] = "找不到卸载信息，无法卸载。没有删除任何文件。";
const wchar_t kCleanupSwitch[] = L"/CLEANUP=";

WidePath joined(const WidePath& a, const wchar_t* b) { return with_suffix(a, b); }
WidePath joined(const WidePath& a, const WidePath& b) { return with_suffix(a, b.c_str()); }

bool same_path(const WidePath& a, const WidePath& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), a.length(), b.c_str(), b.length()) ==
         CSTR_EQUAL;
}

// `path` lies inside `folder` (which ends in "\"), compared without regard to case.
bool lies_inside(const WidePath& path, const WidePath& folder) {
  return path.length() > folder.length() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), folder.length(), folder.c_str(),
                        folder.length()) == CSTR_EQUAL;
}

bool exists(const WidePath& path) { return GetFileAttributesW(long_path_form(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

ByteString file_bytes(const WidePath& path) {
  ScopedFile file(CreateFileW(long_path_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (file.get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.get(), &size) || size.QuadPart > (16 << 20))
    return ByteString();
  ByteString bytes = ByteString::with_size(static_cast<int32_t>(size.QuadPart));
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.writable_data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
      read != size.QuadPart)
    return ByteString();
  return bytes;
}

// Whether the folder holds nothing but the entries named in `allowed`.
bool holds_only(const WidePath& folder, const wchar_t* const* allowed, int count) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(long_path_form(joined(folder, L"\\*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool only = true;
  do {
    const wchar_t* name = found.cFileName;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
    bool known = false;
    for (int i = 0; i < count; ++i) known |= _wcsicmp(name, allowed[i]) == 0;
    only &= known;
  } while (only && FindNextFileW(find, &found));
  FindClose(find);
  return only;
}

// What one uninstall did and did not do, for the log and the final message.
class Report {
 public:
  Report(const StatusLogFile& log) : log_(log) {}
  void left(const char* why, const Text& what) {
    const Text line = join_text({why, what});
    log_.append_entry(line);
    listed_ = listed_.empty() ? line : join_text({listed_, "\r\n", line});
  }
  void note(const Text& line) { log_.append_entry(line); }
  bool complete() const { return listed_.empty(); }
  const Text& listed() const { return listed_; }

 private:
  const StatusLogFile& log_;
  Text listed_;
};

int message(const Text& text, UINT style) {
  return MessageBoxW(nullptr, wide_of_gbk(text).c_str(), wide_of_gbk(Text(kTitle)).c_str(),
                     style | MB_TASKMODAL | MB_SETFOREGROUND);
}

int refuse(bool unattended, const StatusLogFile& log, const char* why) {
  log.append_entry(why);
  if (!unattended) message(why, MB_OK | MB_ICONSTOP);
  return kNoUsableRecord;
}

void delete_files(const InstallRecord& record, Report& report) {
  for (int32_t i = 1; i <= record.files.count(); ++i) {
    const Text path = join_text({record.install_folder, record.files.at(i)});
    const WidePath wide = long_path_form(wide_of_gbk(path));
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // gone already
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(wide.c_str()))
      report.left(join_text({"无法删除文件（错误代码 ", text_of_int(static_cast<int32_t>(GetLastError())), "）："}).c_str(),
                  path);
  }
}

// Deepest first: a folder's path is longer than its parent's.
int compare_longer_first(const void* a, const void* b) {
  const Text* x = *static_cast<const Text* const*>(a);
  const Text* y = *static_cast<const Text* const*>(b);
  return y->len() - x->len();
}

// Leaves a copy of this program in the temporary folder that waits for this process to
// end, then deletes `own` (this program's file) and the folders in `folders` (quoted,
// each with a blank before it) that are empty by then. The copy is opened for deletion on
// close and its handle handed down to it: when it ends, its file goes too.
void start_cleanup_copy(const WidePath& own, const WidePath& folders) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = GetTempPathW(MAX_PATH + 1, temp);
  if (temp_length == 0 || temp_length > MAX_PATH) return;
  wchar_t name[64];
  wsprintfW(name, L"~uninstall-%lu.exe", GetCurrentProcessId());
  const WidePath copy = joined(WidePath(temp, static_cast<int32_t>(temp_length)), name);
  if (!CopyFileW(own.c_str(), copy.c_str(), FALSE)) return;
  wchar_t pid[32];
  wsprintfW(pid, L"%lu", GetCurrentProcessId());
  WidePath command = joined(joined(joined(joined(joined(joined(joined(WidePath(L"\"", 1), copy), L"\" "), kCleanupSwitch),
                                                  pid), L" \""), own), L"\"");
  command = joined(command, folders);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    ScopedFile self_deleting(attempt == 0 ? CreateFileW(copy.c_str(), DELETE | GENERIC_READ,
                                                        FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                                                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                                          : INVALID_HANDLE_VALUE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CreateProcessW may write into the command line.
    wchar_t* line = static_cast<wchar_t*>(malloc((command.length() + 1) * sizeof(wchar_t)));
    wcscpy(line, command.c_str());
    const BOOL ok = CreateProcessW(copy.c_str(), line, nullptr, nullptr, self_deleting.get() != INVALID_HANDLE_VALUE,
                                   0, nullptr, temp, &startup, &started);
    free(line);
    if (ok) {
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
      return;
    }
    // Closing the handle deleted the copy: made again for the plain start.
    if (self_deleting.get() != INVALID_HANDLE_VALUE) {
      self_deleting.reset();
      if (!CopyFileW(own.c_str(), copy.c_str(), FALSE)) return;
    }
  }
}

}  // namespace

bool is_cleanup_command_line(const wchar_t* command_line) { return wcsstr(command_line, kCleanupSwitch) != nullptr; }

int run_cleanup(const wchar_t* command_line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(command_line, &count);
  if (!args) return 1;
  if (count >= 3 && wcsncmp(args[1], kCleanupSwitch, wcslen(kCleanupSwitch)) == 0) {
    const DWORD pid = wcstoul(args[1] + wcslen(kCleanupSwitch), nullptr, 10);
    ScopedHandle waited(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (waited.get()) WaitForSingleObject(waited.get(), 60000);
    // Only an uninstaller is ever deleted here.
    const WidePath own(args[2], static_cast<int32_t>(wcslen(args[2])));
    const WidePath name = joined(WidePath(L"\\", 1), wide_of_gbk(kUninstallerName));
    if (own.length() > name.length() &&
        _wcsicmp(own.c_str() + own.length() - name.length(), name.c_str()) == 0) {
      // The ended process may let go of its file a moment later.
      for (int i = 0; i < 50 && !DeleteFileW(own.c_str()) && GetFileAttributesW(own.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
      // Only empty folders go.
      for (int i = 3; i < count; ++i) RemoveDirectoryW(args[i]);
    }
  }
  LocalFree(args);
  // Where the file could not be deleted on close, it goes at the next restart.
  const WidePath self = own_module_path();
  MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return 0;
}

bool started_as_uninstaller() {
  OwnImage image;
  if (!image.open() || locate_embedded_package(image).found) return false;
  const WidePath own = own_module_path();
  return exists(joined(folder_of(own), wide_of_gbk(join_text({"\\", kInstallRecordName}))));
}

int run_uninstaller(const CommandLine& command_line, const StatusLogFile& log) {
  const bool unattended = command_line.unattended;
  if (unattended && !command_line.not_understood.empty()) return kUninstallCommandLineNotUnderstood;
  const WidePath own = own_module_path();
  const WidePath own_folder = folder_of(own);
  const WidePath record_path = joined(own_folder, wide_of_gbk(join_text({"\\", kInstallRecordName})));
  if (!exists(record_path)) return refuse(unattended, log, kNoRecord);
  InstallRecord record;
  if (!read_install_record(file_bytes(record_path), &record)) return refuse(unattended, log, kDamagedRecord);
  // The record speaks for the folder it lies in, and for no other.
  const Text product = record.product_folder.empty() ? record.install_folder
                                                     : join_text({record.install_folder, record.product_folder, "\\"});
  const WidePath product_wide = wide_of_gbk(product);
  if (!same_path(joined(own_folder, L"\\"), product_wide)) return refuse(unattended, log, kDamagedRecord);

  if (!unattended &&
      message(join_text({"确实要从计算机上删除“", record.software_name, "”及其所有文件吗？"}),
              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return kRemoved;

  // No folder of the product may be the current one while it is removed.
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = GetTempPathW(MAX_PATH + 1, temp);
  if (temp_length > 0 && temp_length <= MAX_PATH) SetCurrentDirectoryW(temp);

  Report report(log);
  report.note(join_text({"正在卸载：", record.software_name}));
  if (!record.kill_before_install.empty()) {
    terminate_processes_by_name(record.kill_before_install, GetCurrentProcessId());
    Sleep(1000);  // time for the ended processes to let go of their files
  }
  delete_files(record, report);

  // The desktop shortcut, only while it still leads into the product: one the user
  // pointed elsewhere is the user's.
  if (!record.shortcut.empty()) {
    const WidePath link = wide_of_gbk(record.shortcut);
    if (exists(link) && lies_inside(shortcut_target(link), product_wide) && !DeleteFileW(link.c_str()))
      report.left("无法删除快捷方式：", record.shortcut);
  }

  // Folders deepest first. The product folder and those above it still hold the
  // uninstaller and its record: the copy that outlives this program removes them.
  const int32_t folder_count = record.created_folders.count();
  const Text** folders = static_cast<const Text**>(malloc(sizeof(Text*) * (folder_count > 0 ? folder_count : 1)));
  for (int32_t i = 0; i < folder_count; ++i) folders[i] = &record.created_folders.at(i + 1);
  qsort(folders, static_cast<size_t>(folder_count), sizeof(Text*), compare_longer_first);
  WidePath postponed;  // "path1" "path2" ... for the copy's command line
  const WidePath uninstaller_name = wide_of_gbk(kUninstallerName);
  const WidePath record_name = wide_of_gbk(kInstallRecordName);
  const wchar_t* const ours[] = {uninstaller_name.c_str(), record_name.c_str()};
  for (int32_t i = 0; i < folder_count; ++i) {
    const Text path = join_text({record.install_folder, *folders[i]});
    const WidePath wide = wide_of_gbk(path);
    if (!exists(wide)) continue;
    const WidePath with_slash = text_tail(path, 1) == "\\" ? wide : joined(wide, L"\\");
    const bool holds_product = lies_inside(product_wide, with_slash) || same_path(with_slash, product_wide);
    if (holds_product) {
      // Removed by the copy if, once the uninstaller and the record are gone, it is empty.
      if (same_path(with_slash, product_wide) && !holds_only(wide, ours, 2))
        report.left("文件夹中还有其他文件，未删除：", path);
      // Without its trailing "\": before the closing quote it would escape the quote.
      const WidePath unslashed = text_tail(path, 1) == "\\" ? wide_of_gbk(text_head(path, path.len() - 1)) : wide;
      postponed = joined(joined(joined(postponed, L" \""), unslashed), L"\"");
      continue;
    }
    if (!RemoveDirectoryW(long_path_form(wide).c_str())) report.left("文件夹中还有其他文件，未删除：", path);
  }
  free(folders);

  if (!delete_uninstall_entry(record.software_name)) report.left("无法删除卸载信息：", record.software_name);
  if (!DeleteFileW(record_path.c_str())) report.left("无法删除安装记录：", gbk_of_wide(record_path));
  start_cleanup_copy(own, postponed);

  if (report.complete()) report.note(join_text({"“", record.software_name, "”已从计算机上删除。"}));
  if (!unattended) {
    if (report.complete())
      message(join_text({"“", record.software_name, "”已从计算机上删除。"}), MB_OK | MB_ICONINFORMATION);
    else
      message(join_text({"“", record.software_name, "”已删除，但以下项目未能删除：\r\n", report.listed()}),
              MB_OK | MB_ICONWARNING);
  }
  return report.complete() ? kRemoved : kRemovedExceptListed;
}
