// Program start of the installer.
#include <windows.h>

#include "installer/start/command_line.h"
#include "installer/window/installer_window.h"
#include "installer/base/program.h"
#include "installer/base/status_log_file.h"
#include "installer/base/system_dll.h"
#include "installer/base/test_probe.h"
#include "installer/start/unattended_install.h"
#include "installer/start/uninstaller.h"
#include "uninstall/self_removal.h"
#include "installer/base/window_services.h"
#include "text/memory.h"
#include "win/gbk_wide.h"
#include "win/wide_path.h"

namespace {

const char kHelpTitle[] = "安装程序命令行参数";
const char kHelpText[] =
    "用法：安装程序 [/S] [/RUN] [/LOG=日志文件] [/D=安装目录]\r\n\r\n"
    "/S\t静默安装：不显示任何窗口、提示框或网页，以退出代码报告结果\r\n"
    "/D=安装目录\t安装到此目录；必须放在最后，可以包含空格，不加引号\r\n"
    "/LOG=日志文件\t把安装状态追加写入此文件（路径含空格时加引号）\r\n"
    "/RUN\t静默安装完成后启动软件主程序\r\n"
    "/?\t显示本说明\r\n\r\n"
    "静默安装的退出代码：\r\n"
    "0\t安装成功\r\n"
    "1\t安装程序已经损坏\r\n"
    "2\t安装失败（详见日志）\r\n"
    "3\t命令行参数无法识别\r\n"
    "4\t安装成功，但无法卸载（详见日志）";

// Relative paths the installer meets later (a folder typed into the folder box) resolve
// against the current folder: make it the installer's own folder. A current folder must be
// shorter than MAX_PATH on every Windows (nor may it take the "\\?\" form): a folder nested
// deeper is not handed to Windows as one, and the temporary folder serves instead. What
// /D= and /LOG= needed of the folder we were started from was taken before this.
void enter_usable_folder() {
  const WidePath own = folder_of(own_module_path());
  if (!own.empty() && own.length() < MAX_PATH - 1 && SetCurrentDirectoryW(own.c_str())) return;
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length > 0 && length < MAX_PATH - 1) SetCurrentDirectoryW(temp);
}

// A log file or /D= folder named relative to the folder the administrator started us
// from, made full before that folder stops being the current one; at any length (the
// starting folder may lie deeper than MAX_PATH).
WidePath full_path(const WidePath& path) {
  if (path.empty()) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0 || needed > 32768) return path;
  HeapBuffer buffer(sizeof(wchar_t) * needed);
  wchar_t* full = reinterpret_cast<wchar_t*>(buffer.bytes());
  const DWORD n = GetFullPathNameW(path.c_str(), needed, full, nullptr);
  return n > 0 && n < needed ? WidePath(full, static_cast<int32_t>(n)) : path;
}

// The command line arrives in UTF-16. It is parsed on a shadow of it: one byte per
// unit, the unit itself where it is ASCII, 0x80 elsewhere. The switches, blanks and
// quotes are ASCII, so the parser finds them there, and a piece it finds (its offset and
// length) is the same stretch of units of the wide line: the folder and the log file are
// taken from the wide line, whatever characters they hold.
struct CommandLineForms {
  WidePath wide;
  Text shadow;

  explicit CommandLineForms(const wchar_t* line) : wide(wide_of_chars(line)) {
    HeapBuffer bytes(static_cast<size_t>(wide.length()) + 1);
    for (int32_t i = 0; i < wide.length(); ++i) {
      const wchar_t unit = wide.c_str()[i];
      bytes.chars()[i] = static_cast<char>(unit < 0x80 ? unit : 0x80);
    }
    shadow = Text::of_bytes(bytes.chars(), wide.length());
  }

  WidePath piece(int32_t offset, int32_t length) const { return WidePath(wide.c_str() + offset, length); }
};

void release_window_settings(void* window) { static_cast<InstallerWindow*>(window)->release_settings(); }

// The window lives until the process ends, in ExitProcess, never by returning from
// WinMain: a destructor would never run. Held in a union whose destructor does nothing,
// it has none, and it is built at compile time, which spares both pieces of code in
// every download.
union WindowStorage {
  constexpr WindowStorage() : window() {}
  ~WindowStorage() {}
  InstallerWindow window;
};
WindowStorage g_window_storage;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything loads a DLL: DLLs come from the system folder only, where Windows allows it.
  load_dlls_from_system_folder_only();
  // The temporary copy an uninstaller leaves to delete it: nothing else to do.
  if (is_cleanup_command_line(GetCommandLineW())) {
    initialize_ole();
    exit_program(run_cleanup(GetCommandLineW()));
  }
  const CommandLineForms line(GetCommandLineW());
  const Text arguments = arguments_of(line.shadow);
  const int32_t arguments_at = line.shadow.len() - arguments.len();
  const CommandLine command_line = parse_command_line(arguments);
  // A relative /D= folder means one under the folder the administrator started us from,
  // as a relative /LOG= file does: made full before our own folder becomes the current one.
  const WidePath folder = full_path(line.piece(arguments_at + command_line.folder_offset, command_line.folder.len()));
  StatusLogFile log;
  log.open(full_path(line.piece(arguments_at + command_line.log_file_offset, command_line.log_file.len())));
  // An unattended run never shows a window, not even the help, which would wait for a
  // person who is not there: the help goes to the log, when there is one.
  if (command_line.show_help && command_line.unattended) {
    log.append_entry(kHelpText);
    exit_program(0);
  }
  if (command_line.show_help) {
    MessageBoxW(nullptr, wide_of_gbk(kHelpText).c_str(), wide_of_gbk(kHelpTitle).c_str(), MB_OK | MB_ICONINFORMATION);
    exit_program(0);
  }
  enter_usable_folder();
  probe_install_file_faults();
  if (started_as_uninstaller()) {
    initialize_ole();
    exit_program(run_uninstaller(command_line, log));
  }
  if (command_line.unattended) {
    initialize_com();
    exit_program(run_unattended(command_line, folder, log));
  }

  // The interactive installer ignores what it does not understand; /D= only fills the
  // folder box. The package is read (for a large one, mostly its digest) while the window
  // is made, and COM is started only once the window shows: the license page needs
  // neither, and both take long under some systems. Open until the process ends (WinMain
  // never returns): the archive is written from it.
  OwnImage own_image;
  PackageLoad package_load(own_image);
  InstallerWindow& window = g_window_storage.window;
  register_exit_hook(release_window_settings, &window);
  window.keep_status_log_in(log);
  if (!window.create(instance)) exit_program(0);
  window.fill(folder, own_image, package_load);
  ShowWindow(window.handle(), SW_SHOW);
  UpdateWindow(window.handle());
  // Before any message is handled: the folder browser and the shortcut need COM.
  initialize_ole();
  // The window's destruction ends the program (exit_on_window_destroyed), so the loop
  // ends only if something else posts WM_QUIT.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) process_message(&message);
  exit_program(0);
}
