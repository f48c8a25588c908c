// The target folder as the install sequence works on it: a GBK text. A folder comes in
// wide (typed into the folder box, picked in the browser, given by /D=), and may hold
// characters GBK cannot hold, such as Hangul. Such a folder is refused before anything
// is written: the sequence would otherwise work on a folder with "?" in those places,
// which is another folder, or none.
#pragma once

#include "installer/engine/install_host.h"
#include "text/text.h"
#include "win/wide_path.h"

// The log line of the refusal.
extern const char kFolderOutsideGbkLine[];

// The GBK form of `folder` in `*gbk_folder`, true; or, when GBK cannot hold it, the
// refusal line in the host's log and false.
bool target_folder_in_gbk(const WidePath& folder, Text* gbk_folder, InstallHost& host);
