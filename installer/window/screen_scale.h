// The window is drawn up in the pixels of a 96-DPI screen (520 x 380 and the control
// table). A program that declares no DPI awareness sees 96 DPI wherever Windows scales
// its window for it (Vista and later), and then these are the pixels it uses. Where
// nothing scales it (XP with large fonts, Wine), the system reports its own DPI and
// draws the default GUI font at that size: every measure is then scaled to match, so that
// no text is cut off.
#pragma once

#include <windows.h>

struct ScreenScale {
  int dpi = 96;
  int operator()(int pixels) const { return (pixels * dpi + 48) / 96; }  // rounded
};

// The scale of the screen as the system reports it to this process.
ScreenScale screen_scale();
