/*
 * Collects the files that other products' records in one folder claim, so that removal can keep
 * them: each "uninstall*.dat" there is read, except this product's own record and any folder, and
 * a damaged record or one with the same software name is passed over.
 */
#include "uninstall/other_records.h"

#include <windows.h>

#include "system/folder_entries.h"
#include "system/path_compare.h"
#include "system/small_file.h"
#include "uninstall/install_record.h"
#include "win/gbk_wide.h"

void add_files_of_other_products(const WidePath& folder, const WidePath& own_record_name, const Text& software_name,
                                 TextSet& files) {
  FolderEntries records(with_suffix(folder, L"\\uninstall*.dat"));
  while (records.next()) {
    const WidePath name = wide_of_chars(records.entry().cFileName);
    if (same_path(name, own_record_name) || (records.entry().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    InstallRecord other;
    if (!read_install_record(read_small_file(with_suffix(with_suffix(folder, L"\\"), name.c_str())), &other) ||
        other.software_name == software_name)
      continue;
    // TextList is indexed from 1 through count().
    for (int32_t i = 1; i <= other.files.count(); ++i)
      files.insert(gbk_path_key(join_text({other.install_folder, other.files.at(i)})));
  }
}
