#include "installer/engine/finish_install.h"

#include "installer/engine/status_line.h"
#include "installer/engine/shortcut_plan.h"
#include "system/launch.h"
#include "system/shortcut.h"
#include "win/gbk_wide.h"

void finish_install(const Text& install_folder, const InstallerSettings& settings, InstallHost& host,
                    bool start_program) {
  if (settings.desktop_shortcut_wanted) {
    append_status(host, "正在创建桌面快捷方式图标！");
    const ShortcutPlan shortcut = shortcut_plan(settings.desktop_shortcut, settings.software_name);
    // The desktop stays wide (a user folder in Hangul is no GBK text); the link's name is
    // the package's GBK, added in UTF-16. No desktop, no link.
    const WidePath link = desktop_link_path(shortcut.name);
    if (!link.empty()) create_shortcut(link, join_text({install_folder, shortcut.target}), shortcut.description);
  }

  append_status(host, "安装成功！正在打开软件主程序！");
  host.hide();
  // A second for the started program to come up while the installer still handles what
  // the shell sends it; with no program started there is nothing to wait for.
  if (start_program && run_program(launch_command_line(install_folder, settings.run_after_install))) host.wait(1000);
}
