#include "installer/register_uninstaller.h"

#include <windows.h>

#include "archive/zip_paths.h"
#include "installer/shortcut_plan.h"
#include "installer/small_file.h"
#include "installer/status_line.h"
#include "installer/test_probe.h"
#include "package/embedded_frame.h"
#include "package/image_cut.h"
#include "package/install_record.h"
#include "package/uninstall_info.h"
#include "system/shortcut.h"
#include "system/uninstall_entry.h"
#include "system/written_file.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

namespace {

const int32_t kDesktopFolder = 3;
const int32_t kHeadSize = 4096;

// The image without its package: the bytes up to the overlay, the signature's directory
// entry cleared (its certificate table lay in the overlay and is gone).
DWORD write_uninstaller(const Text& path, ByteViews& image) {
  const EmbeddedPlace place = locate_embedded_package(image);
  const int64_t image_end = place.offset - kFrameHeaderSize;
  if (!place.found || image_end <= 0) return ERROR_BAD_FORMAT;
  uint8_t head[kHeadSize];
  const int32_t head_size = image_end < kHeadSize ? static_cast<int32_t>(image_end) : kHeadSize;
  if (!copy_from_views(image, 0, head_size, head, view_size_for_reading())) return ERROR_READ_FAULT;
  if (!clear_image_signature(head, static_cast<size_t>(head_size))) return ERROR_BAD_FORMAT;
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  auto write_view = [](void* target, const uint8_t* bytes, int32_t size) {
    return static_cast<WrittenFile*>(target)->write(bytes, static_cast<uint32_t>(size));
  };
  if (!file.created() || !file.write(head, static_cast<uint32_t>(head_size)) ||
      !for_each_window(image, head_size, image_end - head_size, view_size_for_reading(), write_view, &file) ||
      !file.close()) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// The entries of `earlier` that are still there and not in `into` yet, added to it.
void keep_present(const TextList& earlier, const Text& folder, TextList& into) {
  for (int32_t i = 1; i <= earlier.count(); ++i) {
    const Text& entry = earlier.at(i);
    if (!list_holds(into, entry) && file_or_folder_exists(join_text({folder, entry}))) into.append(entry);
  }
}

// An earlier installation into the same folder: what it left that is still there and
// that this installation did not write again stays in the record, so that one uninstall
// takes off both.
void keep_earlier_entries(const Text& record_path, InstallRecord& record) {
  InstallRecord earlier;
  if (!read_install_record(read_small_file(wide_of_gbk(record_path)), &earlier) ||
      earlier.install_folder != record.install_folder)
    return;
  keep_present(earlier.files, record.install_folder, record.files);
  keep_present(earlier.created_folders, record.install_folder, record.created_folders);
}

DWORD write_record(const Text& path, const InstallRecord& record) {
  const ByteString bytes = install_record_bytes(record);
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  if (!file.created() || !file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) || !file.close()) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}


}  // namespace

bool register_uninstaller(const Text& install_folder, bool install_folder_made, const InstalledPaths& paths,
                          const InstallerSettings& settings, ByteViews& own_image, InstallHost& host) {
  const UninstallInfo info = uninstall_info_of(settings.uninstall);
  if (!info.wanted) return true;
  InstallRecord record;
  record.software_name = settings.software_name;
  record.install_folder = install_folder;
  record.product_folder = paths.all_in_product_folder ? settings.software_name : Text();
  record.kill_before_install = settings.kill_before_install;
  const ShortcutPlan shortcut = shortcut_plan(settings.desktop_shortcut, settings.software_name);
  // The record is GBK: a desktop whose path GBK cannot hold is left out, and with it the
  // shortcut's removal (never a wrong path).
  bool lossless = true;
  const Text desktop = gbk_of_wide(special_folder_path(kDesktopFolder), &lossless);
  if (lossless && !desktop.empty()) record.shortcut = join_text({desktop, shortcut.name, ".lnk"});
  if (install_folder_made) record.created_folders.append(Text());
  for (int32_t i = 1; i <= paths.new_folders.count(); ++i) record.created_folders.append(paths.new_folders.at(i));
  for (int32_t i = 1; i <= paths.files.count(); ++i) record.files.append(paths.files.at(i));

  const Text product_path =
      record.product_folder.empty() ? install_folder : join_text({install_folder, record.product_folder, "\\"});
  const Text uninstaller = join_text({product_path, kUninstallerName});
  const Text record_path = join_text({product_path, kInstallRecordName});
  keep_earlier_entries(record_path, record);

  // Each step only after the one before it: an entry never names an uninstaller or a
  // record that is not there. The one failure line names the Windows error code.
  DWORD error = paths.listed ? ERROR_SUCCESS : ERROR_INVALID_DATA;
  if (error == ERROR_SUCCESS) error = write_uninstaller(uninstaller, own_image);
  if (error == ERROR_SUCCESS) error = write_record(record_path, record);
  EntryWriting writing;
  if (error == ERROR_SUCCESS) {
    UninstallEntry entry;
    entry.display_name = settings.software_name;
    entry.display_version = info.version;
    entry.publisher = info.publisher;
    entry.url_info_about = info.home_page;
    entry.display_icon = uninstaller;
    entry.uninstall_string = join_text({"\"", uninstaller, "\""});
    entry.quiet_uninstall_string = join_text({entry.uninstall_string, " /S"});
    entry.install_location = text_head(product_path, product_path.len() - 1);
    entry.estimated_size_kib = static_cast<uint32_t>((paths.bytes + 1023) / 1024);
    writing = write_uninstall_entry(settings.software_name, entry);
    error = static_cast<DWORD>(writing.error);
  }
  if (error != ERROR_SUCCESS) {
    append_status(host, join_text({"注册卸载程序失败！错误代码：", text_of_int(static_cast<int32_t>(error))}));
    return false;
  }
  append_status(host, join_text({writing.machine_wide ? "已注册卸载程序（所有用户）：" : "已注册卸载程序（当前用户）：",
                                 uninstaller}));
  return true;
}
