// The install record: what one installation put on the machine, written beside the
// uninstaller so that the uninstaller takes off exactly that and nothing else.
//
// A GBK text of lines ending in "\r\n", each a key, one blank and a value:
//
//   install record 1
//   name SOFTWARE_NAME
//   folder INSTALL_FOLDER          absolute, ending in "\"
//   product PRODUCT_FOLDER         the software name, or empty for a flat product
//   kill A.EXE,B.EXE               the processes to end first
//   entry machine|user             where the uninstall entry was written; left out without one
//   shortcut DESKTOP_LINK          absolute; the line is left out without a shortcut
//   created-folder RELATIVE        a folder the installation made; empty for the install folder
//   file RELATIVE                  a file the installation wrote
//   check CHECK_TEXT               over every byte before this line, under the build's salt
//
// Files and folders are relative to the install folder. The check finds damage, not
// forgery: every installer carries the salt, and whoever can write the product folder can
// write a record. So a record is also read for its meaning, and refused whole when it
// could lead anywhere but into the product it lies in: the product folder is the
// software's own folder (or none, for a flat product), and every path lies under it,
// cut into folders by GBK's rule (text/gbk_path.h).
#pragma once

#include "text/byte_string.h"
#include "text/text.h"

struct InstallRecord {
  // Made once, in install_record.cpp, not in every library that holds a record.
  InstallRecord() = default;
  InstallRecord(InstallRecord&& other) noexcept;
  InstallRecord& operator=(InstallRecord&& other) noexcept;
  ~InstallRecord();

  Text software_name;
  Text install_folder;
  Text product_folder;
  Text kill_before_install;
  Text entry_hive;  // kEntryMachineWide, kEntryCurrentUser, or empty: no entry was written
  Text shortcut;
  TextList created_folders;
  TextList files;
};

// The values of the "entry" line. Defined once, in install_record.cpp.
extern const char kEntryMachineWide[];
extern const char kEntryCurrentUser[];

// Where the uninstaller and its record lie, relative to the install folder: the product
// folder with "\" after it, or empty for a flat product.
Text product_path_of(const InstallRecord& record);

// The uninstaller's and the record's file names. A product in its own folder has the
// folder to itself: "uninstall.exe" and "uninstall.dat". A flat product shares its folder
// with whatever else lies there, other flat products too, so its names carry its own:
// "uninstall-NAME.exe" and "uninstall-NAME.dat".
Text uninstaller_file_name(const InstallRecord& record);
Text record_file_name(const InstallRecord& record);

// The record's file name for the uninstaller named `uninstaller` (".exe" becomes ".dat");
// empty for a name that is no uninstaller's.
Text record_name_for_uninstaller(const Text& uninstaller);

// The record's bytes, its check line last. Linear in the record's size.
ByteString install_record_bytes(const InstallRecord& record);

// False, with `record` untouched, for a damaged record or one that could lead outside
// its product (see above).
bool read_install_record(const ByteString& bytes, InstallRecord* record);

// True for a path relative to the install folder that stays inside it: not empty, no
// leading "\" or "/", no ":" (a drive or a stream), no "." or ".." component, no empty
// component. Components are cut at "/" and at every "\" that is a character of its own.
bool recorded_path_stays_inside(const Text& relative);

// True for an absolute folder: "X:\..." or "\\server\share\...", without "." or ".."
// components, ending in "\" (a character of its own).
bool is_absolute_folder(const Text& folder);
