/*
 * Converts the wide folder to GBK text; when the conversion loses characters, logs the refusal
 * line and returns false.
 */
#include "installer/engine/target_folder.h"

#include "installer/engine/status_line.h"
#include "win/gbk_wide.h"

const char kFolderOutsideGbkLine[] = "安装失败！目标文件夹的名称含有本安装程序无法处理的字符，请选择其他文件夹。";

bool target_folder_in_gbk(const WidePath& folder, Text* gbk_folder, InstallHost& host) {
  bool lossless = true;
  *gbk_folder = gbk_of_wide(folder, &lossless);
  if (lossless) return true;
  append_status(host, kFolderOutsideGbkLine);
  return false;
}
