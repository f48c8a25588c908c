#pragma once

#include <stdlib.h>
#include <string.h>

// The prefix the test runs in: TEST_PREFIX_ARCH is "win64" (this 32-bit program under
// WOW64) or "win32".
inline bool prefix_is_64bit() {
  const char* arch = getenv("TEST_PREFIX_ARCH");
  return arch && strcmp(arch, "win64") == 0;
}
