#include "installer/window/screen_scale.h"

ScreenScale screen_scale() {
  ScreenScale scale;
  HDC screen = GetDC(nullptr);
  if (!screen) return scale;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi > 0) scale.dpi = dpi;
  return scale;
}
