// Taking off what an install record lists, and nothing else:
//   every recorded file, unless another product's record in the same folder lists it too;
//   the desktop shortcut, only while it still leads into the product;
//   every recorded folder that is then empty, deepest first.
// Nothing is followed through a link: a recorded folder that has become a junction or a
// symbolic link (someone moved "data" to another drive) is left and listed, and so is
// everything below it. Attributes change only on a file that is then deleted.
//
// What the record's own could not be deleted (a file in use) stays in `remaining`, for a
// later run to finish; what stays because it is not the record's (a user's file in a
// folder, a link) is only listed.
#pragma once

#include "text/text.h"
#include "uninstall/install_record.h"
#include "win/wide_path.h"

class UninstallLog {
 public:
  virtual void line(const Text& line) = 0;

 protected:
  ~UninstallLog() = default;
};

struct Removal {
  Text listed;              // what stayed, a line each, for the final message
  bool ours_left = false;   // a recorded file or the shortcut is still there
  InstallRecord remaining;  // the record as it stands afterwards (files, folders, shortcut left)
  WidePath postponed;       // the product folder and those above it that the installation
                            // made, each quoted after a blank: they hold the uninstaller
};

// `own_folder` holds the uninstaller and its record (ending without "\"); `own_names` are
// their two file names.
Removal remove_recorded(const InstallRecord& record, const WidePath& own_folder, const WidePath& own_uninstaller_name,
                        const WidePath& own_record_name, UninstallLog& log);
