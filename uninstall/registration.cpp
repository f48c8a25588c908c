#include "uninstall/registration.h"

#include <windows.h>

#include "package/embedded_frame.h"
#include "package/image_cut.h"
#include "package/uninstall_info.h"
#include "archive/zip_paths.h"
#include "system/shortcut.h"
#include "system/small_file.h"
#include "system/uninstall_entry.h"
#include "system/written_file.h"
#include "text/command_line_quoting.h"
#include "text/gbk_path.h"
#include "text/text_set.h"
#include "uninstall/install_record.h"
#include "win/gbk_wide.h"

namespace {

const int32_t kHeadSize = 4096;
// Files looked at between two turns of the window's events.
const int32_t kFilesPerTurn = 4096;

DWORD error_or(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

// The image without its package: the bytes up to the overlay, the signature's directory
// entry cleared (its certificate table lay in the overlay and is gone).
DWORD write_uninstaller(const Text& path, ByteViews& image, int32_t view_size) {
  const EmbeddedPlace place = locate_embedded_package(image);
  const int64_t image_end = place.offset - kFrameHeaderSize;
  if (!place.found || image_end <= 0) return ERROR_BAD_FORMAT;
  uint8_t head[kHeadSize];
  const int32_t head_size = image_end < kHeadSize ? static_cast<int32_t>(image_end) : kHeadSize;
  if (!copy_from_views(image, 0, head_size, head, view_size)) return ERROR_READ_FAULT;
  if (!clear_image_signature(head, static_cast<size_t>(head_size))) return ERROR_BAD_FORMAT;
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  auto write_view = [](void* target, const uint8_t* bytes, int32_t size) {
    return static_cast<WrittenFile*>(target)->write(bytes, static_cast<uint32_t>(size));
  };
  if (!file.created() || !file.write(head, static_cast<uint32_t>(head_size)) ||
      !for_each_window(image, head_size, image_end - head_size, view_size, write_view, &file) ||
      !file.close())
    return error_or(ERROR_WRITE_FAULT);
  return ERROR_SUCCESS;
}

// The entries of `earlier` that are still there and not in `into` yet, added to it.
void keep_present(const TextList& earlier, const Text& folder, TextList& into, KeepResponsive& responsive) {
  TextSet listed;
  for (int32_t i = 1; i <= into.count(); ++i) listed.insert(into.at(i));
  for (int32_t i = 1; i <= earlier.count(); ++i) {
    if (i % kFilesPerTurn == 0) responsive.handle_events();
    const Text& entry = earlier.at(i);
    if (!listed.contains(entry) && file_or_folder_exists(join_text({folder, entry}))) into.append(entry);
  }
}

// The record already at `record_path`: DWORD error when it is another software's (this
// installation must not take it over), and otherwise what an earlier installation of
// this software into this folder left, kept in `record`.
DWORD take_in_earlier_record(const Text& record_path, InstallRecord& record, KeepResponsive& responsive) {
  InstallRecord earlier;
  if (!read_install_record(read_small_file(wide_of_gbk(record_path)), &earlier)) return ERROR_SUCCESS;
  if (earlier.software_name != record.software_name) return ERROR_ALREADY_EXISTS;
  if (gbk_path_key(earlier.install_folder) != gbk_path_key(record.install_folder)) return ERROR_SUCCESS;
  keep_present(earlier.files, record.install_folder, record.files, responsive);
  keep_present(earlier.created_folders, record.install_folder, record.created_folders, responsive);
  return ERROR_SUCCESS;
}

// Written, then read back: the registration counts only a record the uninstaller will
// accept, byte for byte as it was meant.
DWORD write_record(const Text& path, const InstallRecord& record) {
  const ByteString bytes = install_record_bytes(record);
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  if (!file.created() || !file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) || !file.close())
    return error_or(ERROR_WRITE_FAULT);
  InstallRecord read_back;
  const ByteString stored = read_small_file(wide_of_gbk(path));
  if (!(stored == bytes) || !read_install_record(stored, &read_back) ||
      read_back.files.count() != record.files.count())
    return ERROR_INVALID_DATA;
  return ERROR_SUCCESS;
}

}  // namespace

Registration register_uninstaller(const Text& extracted_into, bool install_folder_made, const InstalledPaths& paths,
                                  const InstallerSettings& settings, const Text& shortcut_name, ByteViews& own_image,
                                  int32_t view_size, KeepResponsive& responsive) {
  Registration result;
  const UninstallInfo info = uninstall_info_of(settings.uninstall);
  if (!info.wanted) return result;
  result.wanted = true;
  InstallRecord record;
  record.software_name = settings.software_name;
  // The folder as the extraction joined names to it: a folder ending in a character whose
  // second byte is 0x5C still had a "\" put after it.
  record.install_folder =
      gbk_ends_with_backslash(extracted_into) ? extracted_into : join_text({extracted_into, "\\"});
  record.product_folder = paths.all_in_product_folder ? settings.software_name : Text();
  record.kill_before_install = settings.kill_before_install;
  // The record is GBK: a desktop whose path GBK cannot hold is left out, and with it the
  // shortcut's removal (never a wrong path). A product without a shortcut records none, so
  // that its removal never deletes a link of the same name that someone else made.
  if (settings.desktop_shortcut_wanted) {
    bool lossless = true;
    const Text link = gbk_of_wide(desktop_link_path(shortcut_name), &lossless);
    if (lossless) record.shortcut = link;
  }
  if (install_folder_made) record.created_folders.append(Text());
  for (int32_t i = 1; i <= paths.new_folders.count(); ++i) record.created_folders.append(paths.new_folders.at(i));
  for (int32_t i = 1; i <= paths.files.count(); ++i) record.files.append(paths.files.at(i));

  const Text product_path = join_text({record.install_folder, product_path_of(record)});
  result.uninstaller = join_text({product_path, uninstaller_file_name(record)});
  const Text record_path = join_text({product_path, record_file_name(record)});

  // Each step only after the one before it. The entry's key is chosen before the record
  // is written, so that the record can say which one the uninstaller is to delete.
  DWORD error = paths.listed ? ERROR_SUCCESS : ERROR_INVALID_DATA;
  if (error == ERROR_SUCCESS) error = take_in_earlier_record(record_path, record, responsive);
  responsive.handle_events();
  if (error == ERROR_SUCCESS) error = write_uninstaller(result.uninstaller, own_image, view_size);
  responsive.handle_events();
  UninstallEntryKey key;
  if (error == ERROR_SUCCESS) error = static_cast<DWORD>(key.open(settings.software_name));
  if (error == ERROR_SUCCESS) {
    record.entry_hive = key.machine_wide() ? kEntryMachineWide : kEntryCurrentUser;
    error = write_record(record_path, record);
    responsive.handle_events();
  }
  if (error == ERROR_SUCCESS) {
    UninstallEntry entry;
    entry.display_name = settings.software_name;
    entry.display_version = info.version;
    entry.publisher = info.publisher;
    entry.url_info_about = info.home_page;
    entry.display_icon = result.uninstaller;
    entry.uninstall_string = quoted_argument(result.uninstaller);
    entry.quiet_uninstall_string = join_text({entry.uninstall_string, " /S"});
    entry.install_location = text_head(product_path, product_path.len() - 1);
    entry.estimated_size_kib = static_cast<uint32_t>((paths.bytes + 1023) / 1024);
    error = static_cast<DWORD>(key.write_fresh(entry));
  }
  if (error != ERROR_SUCCESS) key.remove_if_made();
  result.error = static_cast<int32_t>(error);
  result.machine_wide = key.machine_wide();
  return result;
}
