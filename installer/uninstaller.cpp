#include "installer/uninstaller.h"

#include <stdlib.h>
#include <wchar.h>
#include <shellapi.h>

#include "installer/own_image.h"
#include "installer/small_file.h"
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
// A record that is missing, damaged or leads outside the product: nothing is deleted.
const char kNoUsableRecordText[] = "找不到完好的卸载信息，无法卸载。没有删除任何文件。";
const wchar_t kCleanupSwitch[] = L"/CLEANUP=";

WidePath joined(const WidePath& a, const wchar_t* b) { return with_suffix(a, b); }
WidePath joined(const WidePath& a, const WidePath& b) { return with_suffix(a, b.c_str()); }

bool same_path(const WidePath& a, const WidePath& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), a.length(), b.c_str(), b.length()) ==
         CSTR_EQUAL;
}

// `path` is `folder` (which ends in "\") or lies inside it, compared without regard to case.
bool lies_inside(const WidePath& path, const WidePath& folder) {
  return path.length() >= folder.length() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), folder.length(), folder.c_str(),
                        folder.length()) == CSTR_EQUAL;
}

bool exists(const WidePath& path) { return GetFileAttributesW(long_path_form(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The install record beside the program at `own`.
WidePath record_beside(const WidePath& own) {
  return joined(folder_of(own), wide_of_gbk(join_text({"\\", kInstallRecordName})));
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

// `path` in double quotes after `line`.
__attribute__((noinline)) void append_quoted(WidePath& line, const WidePath& path) {
  line = joined(joined(joined(line, L"\""), path), L"\"");
}

// Starts the copy, handing down the inheritable handles when `inherit` says so.
bool start_copy(const WidePath& copy, const WidePath& command, const wchar_t* folder, bool inherit) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  // CreateProcessW may write into the command line.
  wchar_t* line = static_cast<wchar_t*>(malloc((command.length() + 1) * sizeof(wchar_t)));
  wcscpy(line, command.c_str());
  const BOOL ok = CreateProcessW(copy.c_str(), line, nullptr, nullptr, inherit, 0, nullptr, folder, &startup, &started);
  free(line);
  if (!ok) return false;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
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
  // "COPY" /CLEANUP=PID "OWN" "FOLDER"...
  wchar_t switch_and_pid[48];
  wsprintfW(switch_and_pid, L" %s%lu ", kCleanupSwitch, GetCurrentProcessId());
  WidePath command;
  append_quoted(command, copy);
  command = joined(command, switch_and_pid);
  append_quoted(command, own);
  command = joined(command, folders);
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  ScopedFile self_deleting(CreateFileW(copy.c_str(), DELETE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (start_copy(copy, command, temp, self_deleting.get() != INVALID_HANDLE_VALUE)) return;
  // Closing the handle deletes the copy: it is made again for a plain start, and goes at
  // the next restart.
  self_deleting.reset();
  if (CopyFileW(own.c_str(), copy.c_str(), FALSE)) start_copy(copy, command, temp, false);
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
  return exists(record_beside(own_module_path()));
}

int run_uninstaller(const CommandLine& command_line, const StatusLogFile& log) {
  const bool unattended = command_line.unattended;
  if (unattended && !command_line.not_understood.empty()) return kUninstallCommandLineNotUnderstood;
  const WidePath own = own_module_path();
  const WidePath own_folder = folder_of(own);
  const WidePath record_path = record_beside(own);
  InstallRecord record;
  if (!read_install_record(read_small_file(record_path), &record)) return refuse(unattended, log, kNoUsableRecordText);
  // The record speaks for the folder it lies in, and for no other.
  const Text product = record.product_folder.empty() ? record.install_folder
                                                     : join_text({record.install_folder, record.product_folder, "\\"});
  const WidePath product_wide = wide_of_gbk(product);
  if (!same_path(joined(own_folder, L"\\"), product_wide)) return refuse(unattended, log, kNoUsableRecordText);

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
    // Without a trailing "\" (the install folder itself has one): in the copy's command
    // line it would escape the closing quote.
    const Text path = folders[i]->empty() ? text_head(record.install_folder, record.install_folder.len() - 1)
                                          : join_text({record.install_folder, *folders[i]});
    const WidePath wide = wide_of_gbk(path);
    if (!exists(wide)) continue;
    const WidePath with_slash = joined(wide, L"\\");
    if (lies_inside(product_wide, with_slash)) {
      // Removed by the copy if, once the uninstaller and the record are gone, it is empty.
      if (same_path(with_slash, product_wide) && !holds_only(wide, ours, 2))
        report.left("文件夹中还有其他文件，未删除：", path);
      postponed = joined(postponed, L" ");
      append_quoted(postponed, wide);
      continue;
    }
    if (!RemoveDirectoryW(long_path_form(wide).c_str())) report.left("文件夹中还有其他文件，未删除：", path);
  }
  free(folders);

  if (!delete_uninstall_entry(record.software_name)) report.left("无法删除卸载信息：", record.software_name);
  if (!DeleteFileW(record_path.c_str())) report.left("无法删除安装记录：", gbk_of_wide(record_path));
  start_cleanup_copy(own, postponed);

  const Text removed = join_text({"“", record.software_name, "”已从计算机上删除。"});
  if (report.complete()) report.note(removed);
  if (!unattended) {
    if (report.complete())
      message(removed, MB_OK | MB_ICONINFORMATION);
    else
      message(join_text({"“", record.software_name, "”已删除，但以下项目未能删除：\r\n", report.listed()}),
              MB_OK | MB_ICONWARNING);
  }
  return report.complete() ? kRemoved : kRemovedExceptListed;
}
