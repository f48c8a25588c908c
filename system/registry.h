// Registry reads that always look at the native view: on 64-bit Windows this 32-bit
// program would otherwise see the 32-bit view, where entries written by 64-bit programs
// are missing. On 32-bit Windows they are plain reads. Nothing here writes.
#pragma once

#include "system/registry_key.h"
#include "text/byte_string.h"
#include "text/text.h"

// `path` is the key path below the root and the value name, joined by a backslash
// (see registry_path.h).

// True when the key opens and either the path names no value (a key test) or the value
// holds more than zero bytes of data.
bool registry_value_exists(RegistryRoot root, const Text& path);

// The raw data of the value (the key's default value when the path names none); empty
// when the key does not open, the value cannot be queried or holds no data.
ByteString registry_read_value(RegistryRoot root, const Text& path);

// The value's data up to its first 0 byte, whatever its type: a REG_SZ's string, a
// REG_EXPAND_SZ's unexpanded string, a REG_MULTI_SZ's first string.
Text registry_read_text(RegistryRoot root, const Text& path);
