// The names of archive entries as the installer receives them: GBK, "/"-separated,
// folders ending in "/", no longer than the installer's limit (kMaxEntryNameBytes), and
// with no part that Windows cannot create or that leads out of the install folder.
#pragma once

#include <string>
#include <vector>

// The GBK name of an entry from its UTF-8 relative path components, checked. Throws
// std::runtime_error naming `shown_path` when a part is refused.
std::string archive_entry_name(const std::vector<std::string>& utf8_components, bool folder,
                               const std::string& shown_path);

// An entry of a publisher's ZIP file, named the installer's way.
struct SourceEntryName {
  std::string name;   // as archive_entry_name gives it
  std::string shown;  // UTF-8, for messages
  bool folder = false;
};

// The entry name for a name stored in a source ZIP: UTF-8 when `utf8_flag` (general
// purpose bit 11) is set or when it is valid UTF-8, GBK otherwise; "\" and "/" both
// separate; leading and trailing separators are dropped. `folder_attribute` is the DOS
// folder bit of the entry. Throws std::runtime_error starting with `zip_name`.
SourceEntryName source_entry_name(const std::string& stored_name, bool utf8_flag, bool folder_attribute,
                                  const std::string& zip_name);
