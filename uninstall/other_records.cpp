#include "uninstall/other_records.h"

#include <windows.h>

#include "system/path_compare.h"
#include "system/small_file.h"
#include "uninstall/install_record.h"
#include "win/gbk_wide.h"

void add_files_of_other_products(const WidePath& folder, const WidePath& own_record_name, const Text& software_name,
                                 TextSet& files) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(long_path_form(with_suffix(folder, L"\\uninstall*.dat")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const WidePath name = wide_of_chars(found.cFileName);
    if (same_path(name, own_record_name) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    InstallRecord other;
    if (!read_install_record(read_small_file(with_suffix(with_suffix(folder, L"\\"), name.c_str())), &other) ||
        other.software_name == software_name)
      continue;
    for (int32_t i = 1; i <= other.files.count(); ++i)
      files.insert(gbk_path_key(join_text({other.install_folder, other.files.at(i)})));
  } while (FindNextFileW(find, &found));
  FindClose(find);
}
