// Registry state for the tests, written the way an administrator or another installer
// would: by Wine's own reg.exe, started inside the prefix. Arguments are GBK texts (the
// prefix runs code page 936) and reach reg.exe through CreateProcessA.
#pragma once

#include <string>

// Which view reg.exe writes: the native one (/reg:64) or the 32-bit one below
// Wow6432Node (/reg:32). A 32-bit Windows has one view, which both switches write.
enum class RegView { native, wow32 };

const char* reg_view_switch(RegView view);

// `value` empty means the key's default value (/ve). Fails the current test when reg.exe
// does not report success.
void reg_add_value(RegView view, const std::string& key, const std::string& value, const std::string& type,
                   const std::string& data);
void reg_add_key(RegView view, const std::string& key);
// Deleting a key that is not there is not an error.
void reg_delete_key(RegView view, const std::string& key);

// Runs a command line in the prefix and gives its exit code (-1 when it did not start).
int run_command(const std::string& command_line);

// One argument quoted for the C runtime's argv rules; steps over GBK double-byte
// characters, whose second byte may be 0x5C and is no backslash.
std::string quote_argument(const std::string& argument);
