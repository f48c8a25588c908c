// The files and folders of a publisher's source folder, as a build takes them: symbolic
// links followed (a link to a file gives that file's content under the link's name, a
// link to a folder is walked like the folder), and what the exclusions leave out set
// aside with the reason, for inspect to show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The version-control folders no product ships: left out unless the publisher turns
// the default off.
inline const std::vector<std::string> kDefaultExcludes = {".git", ".svn", ".hg"};

struct SourceItem {
  std::filesystem::path path;           // to read it by (through any link)
  std::vector<std::string> components;  // UTF-8 path parts from the source folder
  std::string shown;                    // the same joined with "/"
  bool folder = false;
  uint64_t size = 0;                    // of a file
  std::string link_target;              // UTF-8, what the link at `path` says; empty for no link
};

struct LeftOutItem {
  std::string shown;
  bool folder = false;
  std::string reason;
};

struct SourceListing {
  std::vector<SourceItem> items;  // in the order of the walk
  std::vector<LeftOutItem> left_out;
};

struct ExcludeRules {
  std::vector<std::string> patterns;  // the publisher's --exclude patterns
  bool default_excludes = true;       // also kDefaultExcludes
};

// Whether `pattern` matches: a pattern without "/" matches a file or folder name at any
// depth, one with "/" the path from the source folder; "*" and "?" stand for any run of
// characters and any one character other than "/". Letters compare as written.
bool exclude_pattern_matches(const std::string& pattern, const std::string& name, const std::string& shown_path);

// Every file and folder under `folder` (not the folder itself). Throws std::runtime_error
// naming the link for a link that leads nowhere or back into a folder that holds it, and
// naming anything that is neither a file nor a folder.
SourceListing list_source_folder(const std::filesystem::path& folder, const ExcludeRules& rules);
