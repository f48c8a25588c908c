#include "system/default_install_folder.h"

#include "system/extract_text_between.h"
#include "system/path_exists.h"
#include "system/registry.h"

namespace {

const char uninstall_key_path[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Put in front of the command line so that the start marker is always found at its
// first byte and the search for the end marker runs over the whole command.
const char sentinel[] = "===";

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

}  // namespace

Text default_install_folder(const Text& software_name) {
  Text folder = program_files_folder();
  // The trailing backslash makes this a test of the key alone.
  Text key_path = join_text({uninstall_key_path, software_name, "\\"});
  if (!registry_value_exists(RegistryRoot::local_machine, key_path)) return folder;

  Text command = registry_read_text(RegistryRoot::local_machine,
                                    join_text({uninstall_key_path, software_name, "\\UninstallString"}));
  // The earlier installation's folder is what precedes the first "\<name>" of the
  // uninstall command line, e.g. C:\Apps\ of C:\Apps\Foo\uninst.exe; the match is exact.
  // A command in double quotes, as Windows writes it and as our own uninstall entry holds
  // it, is read without its opening quote: the folder starts after it.
  if (text_compare(text_head(command, 1), "\"") == 0) command = text_tail(command, command.len() - 1);
  Text candidate = extract_text_between(join_text({sentinel, command}), sentinel,
                                        join_text({"\\", software_name}));
  if (text_compare(text_tail(candidate, 1), "\\") != 0) candidate = join_text({candidate, "\\"});
  // Only a folder that still holds an entry of that name is proposed.
  if (path_exists(join_text({candidate, software_name}))) folder = candidate;
  return folder;
}
