#pragma once

// True on a native 64-bit Windows (x64 or Itanium), where this 32-bit program runs under
// WOW64 and sees the 32-bit view of the registry unless it asks for the native one.
// Asked afresh at every call.
bool is_native_64bit();
