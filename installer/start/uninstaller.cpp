#include "installer/start/uninstaller.h"

#include "installer/base/own_image.h"
#include "package/embedded_frame.h"
#include "system/elevation.h"
#include "system/file_calls.h"
#include "system/path_compare.h"
#include "system/processes.h"
#include "system/small_file.h"
#include "system/uninstall_entry.h"
#include "system/written_file.h"
#include "uninstall/install_record.h"
#include "uninstall/removal.h"
#include "uninstall/rights_decision.h"
#include "uninstall/self_removal.h"
#include "win/gbk_wide.h"

namespace {

const char kTitle[] = "卸载程序";
// A record that is missing, damaged or leads outside the product: nothing is deleted.
const char kNoUsableRecordText[] = "找不到完好的卸载信息，无法卸载。没有删除任何文件。";
const char kAsksForRightsText[] = "\r\n\r\n卸载需要管理员权限。选择“是”后，Windows 将请求您允许卸载程序以管理员身份运行。";
const char kDeclinedText[] = "未获得管理员权限，没有删除任何文件。";
const char kNoRestartText[] = "无法以管理员身份重新启动卸载程序，以当前帐户卸载。";
const char kLacksRightsText[] = "当前帐户没有管理员权限：无法删除的项目将保留，并列在下面。";

// The record beside the uninstaller at `own`: "X.dat" for "X.exe"; empty for another name.
WidePath record_beside(const WidePath& own) {
  if (own.length() < 4 || !same_path(WidePath(own.c_str() + own.length() - 4, 4), WidePath(L".exe", 4)))
    return WidePath();
  return with_suffix(WidePath(own.c_str(), own.length() - 4), L".dat");
}

int message(const Text& text, UINT style) {
  return MessageBoxW(nullptr, wide_of_gbk(text).c_str(), wide_of_gbk(Text(kTitle)).c_str(),
                     style | MB_TASKMODAL | MB_SETFOREGROUND);
}

int refuse(bool unattended, const StatusLogFile& log, const char* why) {
  log.append_entry(why);
  if (!unattended) message(why, MB_OK | MB_ICONSTOP);
  return kNoUsableRecord;
}

class LogLines : public UninstallLog {
 public:
  explicit LogLines(const StatusLogFile& log) : log_(log) {}
  void line(const Text& line) override { log_.append_entry(line); }

 private:
  const StatusLogFile& log_;
};

void list(Removal& removal, UninstallLog& log, const char* why, const Text& what) {
  const Text line = join_text({why, what});
  log.line(line);
  removal.listed = removal.listed.empty() ? line : join_text({removal.listed, "\r\n", line});
}

// The switches the elevated copy is started with: the mark that it is the restart (the
// person has confirmed; it asks no second time), and the log, made full already, since
// the copy does not start in the folder this one was started from.
WidePath restart_parameters(const StatusLogFile& log) {
  WidePath parameters(L"/ELEVATED", 9);
  if (log.kept()) parameters = with_suffix(with_suffix(parameters, L" /LOG="), quoted_argument(log.path()).c_str());
  return parameters;
}

// The record as it stands after a partial uninstall, written over the old one.
bool rewrite_record(const WidePath& path, const InstallRecord& remaining) {
  const ByteString bytes = install_record_bytes(remaining);
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  return file.created() && file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) && file.close();
}

}  // namespace

bool started_as_uninstaller() {
  OwnImage image;
  if (!image.open() || locate_embedded_package(image).found) return false;
  const WidePath record = record_beside(own_module_path());
  return !record.empty() && attributes_of(record) != INVALID_FILE_ATTRIBUTES;
}

int run_uninstaller(const CommandLine& command_line, const StatusLogFile& log) {
  const bool unattended = command_line.unattended;
  if (unattended && !command_line.not_understood.empty()) return kUninstallCommandLineNotUnderstood;
  // The long form: the record names the folder with its long names.
  const WidePath own = long_names_of(own_module_path());
  const WidePath own_folder = folder_of(own);
  const WidePath record_path = record_beside(own);
  InstallRecord record;
  if (record_path.empty() || !read_install_record(read_small_file(record_path), &record))
    return refuse(unattended, log, kNoUsableRecordText);
  // The record speaks for the uninstaller it lies beside, in the folder it names, and for
  // no other.
  const WidePath product = wide_of_gbk(join_text({record.install_folder, product_path_of(record)}));
  const WidePath uninstaller_name = wide_of_gbk(uninstaller_file_name(record));
  if (!same_path(with_suffix(own_folder, L"\\"), product) ||
      !same_path(own, with_suffix(product, uninstaller_name.c_str())))
    return refuse(unattended, log, kNoUsableRecordText);

  const RightsSituation rights = {token_is_elevated(), record.entry_hive == kEntryMachineWide,
                                   folder_is_writable(own_folder), unattended, command_line.restarted_elevated};
  const bool restart = rights_step(rights) == RightsStep::restart_elevated;
  if (!unattended && !command_line.restarted_elevated &&
      message(join_text({"确实要从计算机上删除“", record.software_name, "”及其所有文件吗？",
                         restart ? kAsksForRightsText : ""}),
              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return kRemoved;
  if (restart) {
    switch (restart_elevated(own, restart_parameters(log))) {
      case ElevatedRestart::started:
        return kRemoved;  // the elevated copy removes, logs and shows the final box
      case ElevatedRestart::declined:
        log.append_entry(kDeclinedText);
        return kRemoved;  // as "no": nothing changed
      case ElevatedRestart::failed:
        log.append_entry(kNoRestartText);
        break;
    }
  }

  // No folder of the product may be the current one while it is removed.
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = GetTempPathW(MAX_PATH + 1, temp);
  if (temp_length > 0 && temp_length <= MAX_PATH) SetCurrentDirectoryW(temp);

  LogLines lines(log);
  lines.line(join_text({"正在卸载：", record.software_name}));
  if (lacks_rights(rights)) lines.line(kLacksRightsText);
  if (!record.kill_before_install.empty()) {
    // Time for the ended processes to let go of their files: until they are gone, 1 s at
    // most (all of it for one that could not be watched).
    const EndedProcesses ended = terminate_processes_by_name(record.kill_before_install, GetCurrentProcessId());
    ended.wait_until_gone(ended.unwatched() > 0 ? 1000 : 0, 1000);
  }
  Removal removal =
      remove_recorded(record, own_folder, uninstaller_name, wide_of_gbk(record_file_name(record)), lines);

  // The entry goes only with the last of the record's own files, and only while it still
  // names this uninstaller.
  if (!removal.ours_left && !record.entry_hive.empty()) {
    const EntryRemoval entry =
        delete_uninstall_entry_if_ours(record.software_name, record.entry_hive == kEntryMachineWide, own);
    if (entry == EntryRemoval::failed) {
      list(removal, lines, "无法删除卸载信息：", record.software_name);
      removal.ours_left = true;
    } else if (entry == EntryRemoval::not_ours) {
      lines.line(join_text({"卸载信息属于另一次安装，保留：", record.software_name}));
    }
  }
  if (removal.ours_left) {
    // Kept, with the uninstaller and the entry, so that running it again finishes.
    if (!rewrite_record(record_path, removal.remaining)) list(removal, lines, "无法更新安装记录：", gbk_of_wide(record_path));
  } else {
    if (!delete_file_of(record_path))
      list(removal, lines, "无法删除安装记录：", gbk_of_wide(record_path));
    if (!start_self_removal(own, removal.postponed))
      lines.line(join_text({"将在重新启动计算机后删除：", gbk_of_wide(own)}));
  }

  const bool complete = removal.listed.empty();
  const Text removed = join_text({"“", record.software_name, "”已从计算机上删除。"});
  if (complete) lines.line(removed);
  if (!unattended) {
    if (complete)
      message(removed, MB_OK | MB_ICONINFORMATION);
    else
      message(join_text({"“", record.software_name, "”已删除，但以下项目未能删除：\r\n", removal.listed,
                         removal.ours_left ? "\r\n\r\n请关闭正在使用这些文件的程序，然后再次运行卸载程序。" : ""}),
              MB_OK | MB_ICONWARNING);
  }
  return complete ? kRemoved : kRemovedExceptListed;
}
