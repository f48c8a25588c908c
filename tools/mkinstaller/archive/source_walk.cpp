/*
 * Walks a source folder depth first, sorting each folder's children by path so the listing does
 * not depend on the order the file system returns them. Each item is first checked against the
 * exclusions, by name or by path, through a glob matcher where no wildcard crosses "/". An
 * excluded item is recorded with its reason and looked at no further. Every other item is checked,
 * recorded before its contents, and walked into if it is a folder. Links are followed, and the
 * walk keeps the real paths of the folders it is inside, so that a link back into one of them is
 * refused.
 */
#include "tools/mkinstaller/archive/source_walk.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/base/tool_error.h"

namespace fs = std::filesystem;

namespace {

bool glob_matches(const char* pattern, const char* text) {
  // Iterative matching with one point to come back to: linear enough for names.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern != '\0' && *text != '/' && (*pattern == '?' || *pattern == *text)) {
      ++pattern;
      ++text;
    } else if (*pattern == '/' && *text == '/') {
      ++pattern;
      ++text;
    } else if (star && *resume != '/') {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Why an item is left out, or empty.
std::string exclusion_reason(const ExcludeRules& rules, const std::string& name, const std::string& shown, bool folder) {
  // The default exclusions apply to folders only, matched by name at any depth; a file with such a
  // name is kept.
  if (rules.default_excludes && folder &&
      std::find(kDefaultExcludes.begin(), kDefaultExcludes.end(), name) != kDefaultExcludes.end())
    return "a version-control folder (left out by default; --no-default-excludes keeps it)";
  for (const std::string& pattern : rules.patterns)
    if (exclude_pattern_matches(pattern, name, shown)) return "matches --exclude " + pattern;
  return {};
}

class Walk {
 public:
  Walk(const ExcludeRules& rules, SourceListing& listing) : rules_(rules), listing_(listing) {}

  void folder(const fs::path& path, const std::vector<std::string>& components) {
    std::error_code ec;
    // The folders on the way here, as their real paths: a link back to one of them
    // would make the walk endless.
    const fs::path real = fs::canonical(path, ec);
    if (ec) throw ToolError(ExitStatus::kInputOutput, "cannot read the folder " + utf8_of(path) + ": " + ec.message());
    ancestors_.push_back(real);
    std::vector<fs::path> children;
    // Errors during the listing are caught through ec, so a folder that cannot be read to its end
    // stops the walk rather than giving a partial listing.
    fs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) throw ToolError(ExitStatus::kInputOutput, "cannot read the folder " + utf8_of(path) + ": " + ec.message());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
      std::vector<std::string> child_components = components;
      child_components.push_back(utf8_of(child.filename()));
      item(child, child_components);
    }
    // Popped only after the children, so ancestors_ holds exactly the folders currently being
    // walked.
    ancestors_.pop_back();
  }

 private:
  void item(const fs::path& path, const std::vector<std::string>& components) {
    std::string shown;
    for (const std::string& part : components) shown += (shown.empty() ? "" : "/") + part;
    std::error_code ec;
    // symlink_status looks at the link itself; status below follows it to what it points at.
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec) throw ToolError(ExitStatus::kInputOutput, "cannot read " + utf8_of(path) + ": " + ec.message());
    std::string link_target;
    if (fs::is_symlink(own)) link_target = utf8_of(fs::read_symlink(path, ec));
    const fs::file_status status = fs::status(path, ec);
    // A link whose target is missing or unreadable is dangling. The same error on an item that is
    // not a link is a read failure.
    const bool dangling = !link_target.empty() && (ec || !fs::exists(status));
    if (ec && !dangling) throw ToolError(ExitStatus::kInputOutput, "cannot read " + utf8_of(path) + ": " + ec.message());
    const bool is_folder = !dangling && fs::is_directory(status);
    // What the publisher leaves out is not looked at any further: a broken link there
    // stops nothing.
    const std::string reason = exclusion_reason(rules_, components.back(), shown, is_folder);
    if (!reason.empty()) {
      listing_.left_out.push_back(LeftOutItem{shown, is_folder, reason});
      return;
    }
    if (dangling)
      throw std::runtime_error("the link " + utf8_of(path) + " leads nowhere (to " + link_target +
                               "): remove it, make it point at a file or folder, or leave it out with --exclude " + shown);
    if (!is_folder && !fs::is_regular_file(status))
      throw std::runtime_error(utf8_of(path) + " is neither a file nor a folder (a device, pipe or socket cannot be "
                               "installed): leave it out with --exclude " + shown);
    // A folder reached through a link is compared by real path with the folders being walked. A
    // link "loop" pointing at ".." resolves to a folder already in ancestors_. If canonical fails
    // here, folder() below reports it.
    if (is_folder && !link_target.empty()) {
      const fs::path real = fs::canonical(path, ec);
      if (!ec && std::find(ancestors_.begin(), ancestors_.end(), real) != ancestors_.end())
        throw std::runtime_error("the link " + utf8_of(path) + " leads back to " + utf8_of(real) +
                                 ", a folder that holds it: following it would never end; remove the link or leave "
                                 "it out with --exclude " + shown);
    }
    SourceItem entry;
    entry.path = path;
    entry.components = components;
    entry.shown = shown;
    entry.folder = is_folder;
    entry.link_target = link_target;
    // Only files get a size; folders keep 0.
    if (!is_folder) {
      entry.size = fs::file_size(path, ec);
      if (ec) throw ToolError(ExitStatus::kInputOutput, "cannot read " + utf8_of(path) + ": " + ec.message());
    }
    listing_.items.push_back(std::move(entry));
    // The folder's own entry precedes its contents in the listing.
    if (is_folder) folder(path, components);
  }

  const ExcludeRules& rules_;
  SourceListing& listing_;
  std::vector<fs::path> ancestors_;
};

}  // namespace

bool exclude_pattern_matches(const std::string& pattern, const std::string& name, const std::string& shown_path) {
  std::string trimmed = pattern;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();  // "build/" names the folder
  const bool by_path = trimmed.find('/') != std::string::npos;
  if (by_path && trimmed[0] == '/') trimmed.erase(0, 1);
  return glob_matches(trimmed.c_str(), (by_path ? shown_path : name).c_str());
}

SourceListing list_source_folder(const fs::path& folder, const ExcludeRules& rules) {
  std::error_code ec;
  // With an error code, a failure to check reads as "does not exist" or "not a folder".
  if (!fs::exists(folder, ec)) throw std::runtime_error("the folder " + utf8_of(folder) + " does not exist");
  if (!fs::is_directory(folder, ec)) throw std::runtime_error(utf8_of(folder) + " is not a folder");
  SourceListing listing;
  Walk walk(rules, listing);
  walk.folder(folder, {});
  return listing;
}
