#include "installer/start/unattended_install.h"

#include <windows.h>

#include "installer/engine/finish_install.h"
#include "installer/engine/install_sequence.h"
#include "installer/engine/load_install_package.h"
#include "installer/engine/target_folder.h"
#include "installer/base/window_services.h"
#include "system/default_install_folder.h"

namespace {

// The host of an installation that shows nothing: the log goes to the log file (when
// one was asked for), and there is no bar, no page and no window.
class UnattendedHost : public InstallHost {
 public:
  explicit UnattendedHost(const StatusLogFile& log) : log_(log) {}
  void add_status_line(const Text& line) override { log_.append_entry(line); }
  void set_progress(int32_t) override {}
  // Still handles the thread's messages: the shell and COM may post some.
  void wait(int32_t ms) override { wait_processing_events(ms); }
  // Nothing of this run shows: it sleeps until the ended processes are gone.
  void wait_until_gone(const EndedProcesses& ended, int32_t least_ms, int32_t most_ms) override {
    ended.wait_until_gone(least_ms, most_ms);
  }
  void open_web_page(const Text&) override {}
  void hide() override {}
  bool still_open() override { return false; }  // no window: the component raises no events
  // Nobody can end an unattended run in the middle: the sequence itself deletes the file.
  void archive_file_written(const Text&) override {}

 private:
  const StatusLogFile& log_;
};

}  // namespace

int run_unattended(const CommandLine& command_line, const WidePath& wide_folder, const StatusLogFile& log) {
  if (!command_line.not_understood.empty()) return kCommandLineNotUnderstood;
  OwnImage own_image;
  LoadedPackage package = load_install_package(own_image);
  if (!package.sound) {
    log.append_entry(package.refusal);
    return kPackageDamaged;
  }
  const InstallerSettings& settings = package.settings;
  UnattendedHost host(log);
  Text folder;
  if (!command_line.has_folder)
    folder = default_install_folder(settings.software_name);
  else if (!target_folder_in_gbk(wide_folder, &folder, host))
    return kInstallationFailed;  // refused before anything is written
  const InstallOutcome outcome = run_install(folder, settings, own_image, GetCurrentProcessId(), host);
  if (!outcome.succeeded) return kInstallationFailed;
  finish_install(outcome.install_folder, settings, host, command_line.run_program);
  return outcome.uninstallable ? kInstalled : kInstalledNotUninstallable;
}
