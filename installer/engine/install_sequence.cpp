#include "installer/engine/install_sequence.h"

#include <windows.h>

#include "archive/zip_component.h"
#include "archive/zip_paths.h"
#include "uninstall/registration.h"
#include "installer/engine/shortcut_plan.h"
#include "installer/engine/solid_archive_writer.h"
#include "installer/base/test_probe.h"
#include "package/uninstall_info.h"
#include "system/absolute_folder.h"
#include "system/processes.h"
#include "system/file_calls.h"
#include "system/written_file.h"
#include "text/gbk_path.h"

namespace {

// ZIP压缩: the window's ZIP component, whose progress events move 进度条1.
class HostProgressBinding : public ExtractProgressSink {
 public:
  explicit HostProgressBinding(InstallHost& host) : host_(host) {}
  bool window_exists() override { return host_.still_open(); }
  ProgressReply extract_progress(int32_t percent) override {
    PROBE_RECORD("progress: ", text_of_int(percent));
    host_.set_progress(percent);
    return ProgressReply::no_answer;  // the progress handler never asks to stop
  }

 private:
  InstallHost& host_;
};

// The archive goes to the disk straight from the installer's own file, one view at a
// time: never copied whole, never mapped whole. Each view is written in pieces, so that
// a disk that fills up is met at the piece where it happens. Only a file that took every
// byte and closed cleanly counts as written.
const int32_t kArchiveWriteChunk = 1 << 20;

bool write_archive_file(const Text& path, ByteViews& image, const PackagePart& archive, int32_t view_size) {
  if (path.empty()) return false;
  // A read-only, hidden or system file of this name would refuse to be replaced.
  set_file_attributes_of(path, FILE_ATTRIBUTE_NORMAL);
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  auto write_view = [](void* target, const uint8_t* bytes, int32_t size) {
    for (int32_t at = 0; at < size; at += kArchiveWriteChunk) {
      const int32_t piece = size - at < kArchiveWriteChunk ? size - at : kArchiveWriteChunk;
      if (!static_cast<WrittenFile*>(target)->write(bytes + at, static_cast<uint32_t>(piece))) return false;
    }
    return true;
  };
  if (!file.created() || !for_each_window(image, archive.offset, archive.size, view_size, write_view, &file)) return false;
  return file.close();
}

// An ended process still holds its files open until it is gone, so the archive waits for
// that, and only that: at most 8 s, the three seconds of old and five more for one still
// on its way out. One that could be ended but not watched gets the three seconds whole.
const int32_t kMostEndingWaitMs = 8000;
const int32_t kUnwatchedEndingWaitMs = 3000;

void append_guidance(InstallHost& host, const Text& error_page_url) {
  append_status(host, "可能没有相应系统权限！");
  append_status(host, join_text({"请尝试 [以管理员身份运行] 安装：", error_page_url}));
  append_status(host, "点击 [取消] 退出本次安装。");
  host.open_web_page(error_page_url);
}

// The window handles its events between the registration's steps (a wait of 0 ms would
// return at once, handling none).
class HostEvents : public KeepResponsive {
 public:
  explicit HostEvents(InstallHost& host) : host_(host) {}
  void handle_events() override { host_.wait(1); }

 private:
  InstallHost& host_;
};

// The uninstaller, its record and its entry; false when the package asks for them and
// they could not all be written.
bool register_and_log(const Text& install_folder, bool folder_made, const InstalledPaths& installed,
                      const InstallerSettings& settings, ByteViews& own_image, InstallHost& host) {
  HostEvents events(host);
  const Registration registration =
      register_uninstaller(install_folder, folder_made, installed, settings,
                           shortcut_plan(settings.desktop_shortcut, settings.software_name).name, own_image,
                           view_size_for_reading(), events);
  if (!registration.wanted) return true;
  if (registration.error != 0) {
    append_status(host, join_text({"注册卸载程序失败！错误代码：", text_of_int(registration.error)}));
    return false;
  }
  append_status(host, join_text({registration.machine_wide ? "已注册卸载程序（所有用户）：" : "已注册卸载程序（当前用户）：",
                                 registration.uninstaller}));
  return true;
}

}  // namespace

InstallOutcome run_install(const Text& folder, const InstallerSettings& settings, ByteViews& package_file,
                           DWORD own_process_id, InstallHost& host) {
  InstallOutcome outcome;
  // A relative folder is made a full path once, at the start, so that the archive, the
  // extraction, the shortcut and the started program all get the same full path.
  const Text full_folder = absolute_folder(folder);
  append_status(host, "正在准备安装。。。");
  const EndedProcesses ended = terminate_processes_by_name(settings.kill_before_install, own_process_id);
  // Time for the ended processes to go away, with the window still responsive; none at
  // all when nothing was ended.
  if (ended.any_ended())
    host.wait_until_gone(ended, ended.unwatched() > 0 ? kUnwatchedEndingWaitMs : 0, kMostEndingWaitMs);

  // A folder ending in a double-byte character whose second byte is 0x5C (運) still gets
  // its backslash, as the extraction gives it one: the archive file, the shortcut, the
  // program started and the record all lie inside the folder chosen.
  outcome.install_folder = gbk_ends_with_backslash(full_folder) ? full_folder : join_text({full_folder, "\\"});
  const Text archive_path = join_text({outcome.install_folder, settings.software_name, "安装包文件.zip"});
  // The folder the user typed is made, with every missing level above it, as any
  // installer does; only a folder that cannot be made fails, when the archive cannot be
  // written into it.
  // A folder made here is the installation's: its uninstaller may remove it again.
  const bool folder_made =
      !file_or_folder_exists(outcome.install_folder) && make_folder_chain(outcome.install_folder);

  // A solid archive is decompressed into the file, a ZIP archive copied out as it is.
  const bool written =
      settings.archive.solid
          ? write_solid_archive_file(archive_path, outcome.install_folder, package_file, settings.archive,
                                     view_size_for_reading(), host)
          : write_archive_file(archive_path, package_file, settings.archive, view_size_for_reading());
  if (!written) {
    append_status(host, "正在提取文件失败！");
    append_guidance(host, settings.error_page_url);
    return outcome;
  }

  host.archive_file_written(archive_path);
  // What the archive will make is seen before it makes it: a folder that is there now is
  // not the installation's.
  InstalledPaths installed;
  if (uninstall_info_of(settings.uninstall).wanted)
    installed = installed_paths_of(archive_path, outcome.install_folder, settings.software_name);

  append_status(host, "正在提取文件。。。");
  append_status(host, "正在解压文件。。。");
  HostProgressBinding progress(host);
  ZipComponent zip;
  zip.attach_progress_sink(&progress);
  const int32_t extract_result = zip.extract_zip_to_folder(archive_path, outcome.install_folder);
  outcome.succeeded = extract_result == 1;
  if (outcome.succeeded) {
    append_status(host, "正在解压完毕！");
  } else {
    append_status(host, join_text({"正在解压文件失败！错误代码：", text_of_int(extract_result)}));
    append_guidance(host, settings.error_page_url);
  }
  delete_file_of(archive_path);
  host.archive_file_written(Text());
  if (outcome.succeeded) outcome.uninstallable = register_and_log(outcome.install_folder, folder_made, installed, settings, package_file, host);
  return outcome;
}
