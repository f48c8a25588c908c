#include "system/default_install_folder.h"

#include <string.h>

#include "system/extract_text_between.h"
#include "system/path_exists.h"
#include "system/registry.h"
#include "text/command_line_quoting.h"

namespace {

// Put in front of the command line so that the start marker is always found at its
// first byte and the search for the end marker runs over the whole command.
const char sentinel[] = "===";
// Our own uninstaller: in the product's own folder under this name, or, for a product
// whose files lie straight in the chosen folder, as prefix + software name + suffix.
const char own_uninstaller[] = "uninstall.exe";
const char flat_uninstaller_prefix[] = "uninstall-";
const char flat_uninstaller_suffix[] = ".exe";
const int32_t flat_prefix_len = sizeof flat_uninstaller_prefix - 1;
const int32_t flat_suffix_len = sizeof flat_uninstaller_suffix - 1;

// Drive C's Program Files folder: the 32-bit one on 64-bit Windows, where both exist.
// Fixed names, no environment variable or shell folder: a Windows installed on another
// drive gets "C:\".
Text program_files_folder() {
  Text folder;
  if (path_exists("C:\\Program Files")) folder = "C:\\Program Files";
  if (path_exists("C:\\Program Files (x86)")) folder = "C:\\Program Files (x86)";
  if (folder.empty()) folder = "C:\\";
  return folder;
}

// Windows compares file names without regard to letter case, so a user or a tool may
// have renamed the file in another case. `lower_ascii` is in lower case and holds no byte
// above 0x7F, so a double-byte character never matches it.
bool same_ignoring_ascii_case(const char* bytes, int32_t len, const char* lower_ascii) {
  for (int32_t i = 0; i < len; ++i) {
    char c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_ascii[i]) return false;  // also at the pattern's end
  }
  return lower_ascii[len] == '\0';
}

// The program of a command that starts with a double-quoted path, as our own entry
// writes it; empty for any other command.
Text quoted_program(const Text& command) {
  const CommandLineHead head = command_line_head(command);
  return head.quoted && head.closed ? head.program : Text();
}

// The folder the user chose for an earlier installation (ending in a backslash) when
// `program` is our own uninstaller of `software_name`; empty for any other program.
// The software name may itself recur in the chosen folder's path, so the folder is read
// from the end of the path, never from the first place the name appears. The searches
// step over double-byte characters, whose second byte may be 0x5C.
Text folder_of_own_uninstaller(const Text& program, const Text& software_name) {
  int32_t separator = text_find_last(program, "\\");
  if (separator < 0) return Text();
  const char* file_name = program.c_str() + separator;
  int32_t file_name_len = program.len() - separator;
  int32_t name_len = software_name.len();
  if (same_ignoring_ascii_case(file_name, file_name_len, own_uninstaller)) {
    // <chosen>\<name>\uninstall.exe, where that "\<name>\" begins at a character of its own.
    int32_t product_folder = separator - name_len - 1;
    if (product_folder < 1 ||
        text_find_last(program, join_text({"\\", software_name, "\\"})) != product_folder) {
      return Text();
    }
    return text_head(program, product_folder);
  }
  // <chosen>\uninstall-<name>.exe, the name byte for byte.
  if (file_name_len != flat_prefix_len + name_len + flat_suffix_len ||
      !same_ignoring_ascii_case(file_name, flat_prefix_len, flat_uninstaller_prefix) ||
      !same_ignoring_ascii_case(file_name + flat_prefix_len + name_len, flat_suffix_len, flat_uninstaller_suffix) ||
      memcmp(file_name + flat_prefix_len, software_name.c_str(), static_cast<size_t>(name_len)) != 0) {
    return Text();
  }
  return text_head(program, separator);
}

// The folder of an earlier installation that the uninstall entry below `root` names,
// or empty when there is none or it no longer holds what the entry says.
Text folder_of_entry(RegistryRoot root, const Text& software_name) {
  // The trailing backslash makes this a test of the key alone.
  const Text entry = uninstall_key_path(software_name);
  if (!registry_value_exists(root, join_text({entry, "\\"}))) return Text();

  Text command = registry_read_text(root, join_text({entry, "\\UninstallString"}));
  Text program = quoted_program(command);
  Text chosen = folder_of_own_uninstaller(program, software_name);
  if (!chosen.empty()) {
    // A missing uninstaller proposes nothing, not even a folder above it that happens to
    // hold an entry of the software's name.
    return path_exists(program) ? chosen : Text();
  }

  // Another program's command: the earlier installation's folder is what precedes the
  // first "\<name>", e.g. C:\Apps\ of C:\Apps\Foo\uninst.exe; the match is exact. A
  // command in double quotes, as Windows writes it, is read without its opening quote:
  // the folder starts after it.
  if (text_compare(text_head(command, 1), "\"") == 0) command = text_tail(command, command.len() - 1);
  Text candidate = extract_text_between(join_text({sentinel, command}), sentinel,
                                        join_text({"\\", software_name}));
  if (text_compare(text_tail(candidate, 1), "\\") != 0) candidate = join_text({candidate, "\\"});
  // Only a folder that still holds an entry of that name is proposed.
  return path_exists(join_text({candidate, software_name})) ? candidate : Text();
}

}  // namespace

Text default_install_folder(const Text& software_name) {
  // Our own installer registers machine-wide when it may, else for the user alone; an
  // entry of both kinds means the machine-wide one is the installation most users see.
  for (RegistryRoot root : kUninstallRoots) {
    Text folder = folder_of_entry(root, software_name);
    if (!folder.empty()) return folder;
  }
  return program_files_folder();
}
