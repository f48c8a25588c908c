/*
 * Ends a successful installation: makes the desktop shortcut from the package's plan, logs each
 * step, hides the window, starts the installed program and exits after a second.
 */
#include "installer/finish_install.h"

#include <windows.h>

#include "installer/install_sequence.h"
#include "installer/installer_window.h"
#include "installer/program.h"
#include "installer/shortcut_plan.h"
#include "installer/window_services.h"
#include "system/launch.h"
#include "system/shortcut.h"

namespace {

const int32_t kDesktopFolder = 3;

}  // namespace

void finish_install() {
  ProgramState& state = program_state();
  const InstallerSettings& settings = state.settings;

  append_status("正在创建桌面快捷方式图标！");
  const ShortcutPlan shortcut = shortcut_plan(settings.desktop_shortcut, settings.software_name);
  // Each path is joined with no separator added: the name follows the desktop folder path
  // directly, and the target follows install_folder.
  create_shortcut(join_text({special_folder_path(kDesktopFolder), shortcut.name, ".lnk"}),
                  join_text({state.install_folder, shortcut.target}), shortcut.description);

  append_status("安装成功！正在打开软件主程序！");
  ShowWindow(installer_controls().窗口, SW_HIDE);
  run_program(launch_command_line(state.install_folder, settings.run_after_install));
  // Pending messages run for one second before exit_program.
  wait_processing_events(1000);
  exit_program(0);
}
