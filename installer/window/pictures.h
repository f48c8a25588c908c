// The package's icon and cover picture as Windows objects.
#pragma once

#include <windows.h>

#include "win/scoped_handle.h"
#include "text/byte_string.h"

// The cover as a bitmap, the format recognised by its first bytes; none for empty or
// unusable bytes (the canvas then shows only its background colour). Transparent parts
// are laid over `background`.
ScopedBitmap make_cover_bitmap(const ByteString& cover, COLORREF background);

// An icon of about `side` pixels from the bytes of an icon file; none when none can be
// made.
ScopedIcon make_icon(const ByteString& icon_file, int side);

// What a cover's first bytes name, for the test probes: "bmp", "png", "pcx", ... or "none".
const char* cover_format_name(const ByteString& cover);
