// A small file read whole (an install record): its bytes, or empty when it cannot be read
// or is larger than `limit`.
#pragma once

#include <stdint.h>

#include "text/byte_string.h"
#include "win/wide_path.h"

ByteString read_small_file(const WidePath& path, int32_t limit = 16 << 20);
