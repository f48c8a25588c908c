#include "installer/finish_install.h"

#include <windows.h>

#include "installer/install_sequence.h"
#include "installer/installer_window.h"
#include "installer/program.h"
#include "installer/window_services.h"
#include "system/launch.h"
#include "system/shortcut.h"

namespace {

const int32_t kDesktopFolder = 3;

// Member `index` of the shortcut setting, or `fallback` when it is missing or empty.
Text member_or(const TextList& members, int32_t index, const Text& fallback) {
  if (members.count() >= index && !members.at(index).empty()) return members.at(index);
  return fallback;
}

}  // namespace

void finish_install() {
  ProgramState& state = program_state();
  const InstallerSettings& settings = state.settings;

  append_status("正在创建桌面快捷方式图标！");
  const TextList members = text_split(settings.desktop_shortcut, "|");
  const Text& name = settings.software_name;
  const Text target = member_or(members, 1, join_text({name, "\\", name, ".exe"}));
  const Text link_name = member_or(members, 2, name);
  const Text description = member_or(members, 3, join_text({name, " - 桌面快捷图标"}));
  create_shortcut(join_text({special_folder_path(kDesktopFolder), link_name, ".lnk"}),
                  join_text({state.install_folder, target}), description);

  append_status("安装成功！正在打开软件主程序！");
  ShowWindow(installer_controls().窗口, SW_HIDE);
  run_program(launch_command_line(state.install_folder, settings.run_after_install));
  wait_processing_events(1000);
  exit_program(0);
}
