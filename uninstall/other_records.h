// The records of other products in the uninstaller's folder. Flat products share the
// folder they were installed into, and one may have written a file of the same name as
// another's: it is then theirs as much as ours, and stays while they are installed.
#pragma once

#include "text/text.h"
#include "text/text_set.h"
#include "win/wide_path.h"

// Adds to `files` the full path (gbk_path_key) of every file that a sound record in
// `folder`, other than `own_record_name` and of another software name than
// `software_name`, lists.
void add_files_of_other_products(const WidePath& folder, const WidePath& own_record_name, const Text& software_name,
                                 TextSet& files);
