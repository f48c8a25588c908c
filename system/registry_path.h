#pragma once

#include "text/text.h"

// A registry path joins the key path below the root and the value name with a
// backslash. A path that ends in a backslash, or holds none, names a key and no value.
struct RegistryPath {
  Text key_path;
  Text value_name;
};

RegistryPath split_registry_path(const Text& path);
