// The install record: what one installation put on the machine, written beside the
// uninstaller so that the uninstaller takes off exactly that and nothing else.
//
// A GBK text of lines ending in "\r\n", each a key, one blank and a value:
//
//   install record 1
//   name SOFTWARE_NAME
//   folder INSTALL_FOLDER          absolute, ending in "\"
//   product PRODUCT_FOLDER         where the uninstaller lies, relative; empty for the install folder
//   kill A.EXE,B.EXE               the processes to end first
//   shortcut DESKTOP_LINK          absolute; the line is left out without a shortcut
//   created-folder RELATIVE        a folder the installation made; empty for the install folder
//   file RELATIVE                  a file the installation wrote
//   check CHECK_TEXT               over every byte before this line, under the build's salt
//
// Files and folders are relative to the install folder. A record whose check fails, whose
// lines are not these, or which names a path that could lead outside the install folder is
// damaged, and is refused whole: the uninstaller deletes nothing on the word of a record it
// cannot trust.
#pragma once

#include "text/byte_string.h"
#include "text/text.h"

// The record's file name, beside the uninstaller; the uninstaller's own name.
inline constexpr char kInstallRecordName[] = "uninstall.dat";
inline constexpr char kUninstallerName[] = "uninstall.exe";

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
  Text shortcut;
  TextList created_folders;
  TextList files;
};

// The record's bytes, its check line last.
ByteString install_record_bytes(const InstallRecord& record);

// False, with `record` untouched, for a damaged record.
bool read_install_record(const ByteString& bytes, InstallRecord* record);

// True for a path relative to the install folder that stays inside it: not empty, no
// leading "\" or "/", no ":" (a drive or a stream), no "." or ".." component, no empty
// component. Components are cut at every "\" and "/" byte, trail bytes of double-byte
// characters included: Windows may cut there too, so every component it could see is seen.
bool recorded_path_stays_inside(const Text& relative);

// True for an absolute folder: "X:\..." or "\\server\share\...", without "." or ".."
// components, ending in "\".
bool is_absolute_folder(const Text& folder);
