#include "tools/mkinstaller/archive/entry_names.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "text/gbk_bytes.h"
#include "tools/mkinstaller/base/encoding.h"
#include "zip_rules/entry_paths.h"
#include "zip_rules/windows_names.h"

namespace {

// Refuses a path component that Windows cannot create or that would lead the installer
// out of its folder.
void check_component(const std::string& component, const std::string& shown_path) {
  if (component.empty() || component == "." || component == "..")
    throw std::runtime_error("the archive entry \"" + shown_path + "\" has an empty, \".\" or \"..\" part");
  for (unsigned char c : component) {
    if (c < 0x20 || std::strchr("\\:*?\"<>|", c) != nullptr)
      throw std::runtime_error("the archive entry \"" + shown_path + "\" holds a character Windows does not allow in file names (" +
                               (c < 0x20 ? "a control character" : std::string(1, static_cast<char>(c))) + ")");
  }
}

}  // namespace

std::string archive_entry_name(const std::vector<std::string>& utf8_components, bool folder,
                               const std::string& shown_path) {
  std::string name;
  for (const std::string& component : utf8_components) {
    check_component(component, shown_path);
    if (!name.empty()) name += '/';
    name += component;
  }
  std::string gbk = utf8_to_gbk(name, TextOrigin{"the file name \"" + shown_path + "\""});
  // The installer cuts parts at every "\" byte, the second bytes of characters too, so
  // "乗.." (81 5C 2E 2E) holds a ".." part for it and it would refuse the whole archive.
  if (entry_name_leaves_folder(Text(gbk.c_str())))
    throw std::runtime_error("the archive entry \"" + shown_path +
                             "\" has \"..\" right after a character whose second byte is \"\\\", which the installer "
                             "takes for a way out of its folder");
  // The installer refuses what Windows would write to a device or under another name.
  if (entry_name_changed_by_windows(Text(gbk.c_str())))
    throw std::runtime_error("the archive entry \"" + shown_path +
                             "\" has a part that Windows takes for a device (NUL, CON, AUX, PRN, COM1 to COM9, LPT1 to "
                             "LPT9, with any extension) or that ends in a dot or a blank, which Windows drops");
  if (folder) gbk += '/';
  if (gbk.size() > static_cast<size_t>(kMaxEntryNameBytes))
    throw std::runtime_error("the archive entry \"" + shown_path + "\" has a name of " + std::to_string(gbk.size()) +
                             " bytes in GBK; the installer handles at most " + std::to_string(kMaxEntryNameBytes));
  return gbk;
}

SourceEntryName source_entry_name(const std::string& stored_name, bool utf8_flag, bool folder_attribute,
                                  const std::string& zip_name) {
  const std::string origin = zip_name + ": the entry name \"" + gbk_to_utf8_for_display(stored_name) + "\"";
  // Names are UTF-8 when the archive says so or when they are valid UTF-8 (as Info-ZIP
  // writes them on Linux); otherwise they are taken as GBK, the encoding of the archives
  // made by Chinese Windows tools.
  std::string gbk_name = utf8_flag ? utf8_to_gbk(stored_name, TextOrigin{origin}) : to_gbk(stored_name, TextOrigin{origin});
  // "\" separates only where a character starts: in GBK it is also the second byte of
  // characters such as "乗" (81 5C), which must stay whole.
  for (size_t i = 0; i < gbk_name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(gbk_name[i]);
    if (is_gbk_lead_byte(c)) {
      ++i;
    } else if (c == '\\') {
      gbk_name[i] = '/';
    }
  }
  SourceEntryName result;
  result.folder = (!gbk_name.empty() && gbk_name.back() == '/') || folder_attribute;
  while (!gbk_name.empty() && gbk_name.back() == '/') gbk_name.pop_back();
  while (!gbk_name.empty() && gbk_name.front() == '/') gbk_name.erase(0, 1);
  result.shown = gbk_to_utf8_for_display(gbk_name);
  std::vector<std::string> components;
  for (size_t start = 0;;) {
    size_t slash = gbk_name.find('/', start);
    components.push_back(gbk_to_utf8_for_display(gbk_name.substr(start, slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  result.name = archive_entry_name(components, result.folder, result.shown);
  return result;
}
