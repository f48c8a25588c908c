// Decoding BMP, JPEG, PNG and GIF pictures with GDI+, loaded at run time from the system
// folder: never from the installer's own folder, where a planted DLL could wait, and not
// imported at start-up, so that a system without GDI+ still runs the installer (with a
// plain canvas).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "win/scoped_handle.h"

// A bitmap of the picture with transparent parts laid over `background`; none when GDI+
// is missing or cannot read the bytes. The caller has checked the declared size.
ScopedBitmap decode_with_gdiplus(const uint8_t* data, int32_t size, COLORREF background);
