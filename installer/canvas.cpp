/*
 * Provides a window class whose windows fill their client area with the button-face colour and
 * tile one shared bitmap over it from the top-left corner, and turn a left-button release into an
 * STN_CLICKED command to the parent. The bitmap sits in one function-local static, so every canvas
 * shows what set_canvas_picture stored last; register_canvas_class must run before any window of
 * kCanvasClass is created.
 */
#include "installer/canvas.h"

#include "win/scoped_handle.h"

const wchar_t kCanvasClass[] = L"InstallerCanvas";

namespace {

ScopedBitmap& canvas_picture() {
  static ScopedBitmap picture;
  return picture;
}

void paint(HWND canvas) {
  ScopedPaint paint(canvas);
  HDC dc = paint.dc();
  RECT client;
  GetClientRect(canvas, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  BITMAP size;
  HBITMAP picture = canvas_picture().get();
  if (picture && GetObjectW(picture, sizeof size, &size) && size.bmWidth > 0 && size.bmHeight > 0) {
    ScopedMemoryDC source(CreateCompatibleDC(dc));
    ScopedSelection selected(source.get(), picture);
    // Tiles step by the bitmap's size: a 100x40 picture on a 250x90 client is drawn at x 0, 100,
    // 200 and y 0, 40, 80, and the tiles past the edge are cut off.
    for (int y = 0; y < client.bottom; y += size.bmHeight)
      for (int x = 0; x < client.right; x += size.bmWidth)
        BitBlt(dc, x, y, size.bmWidth, size.bmHeight, source.get(), 0, 0, SRCCOPY);
  }
}

LRESULT CALLBACK canvas_procedure(HWND canvas, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      paint(canvas);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painting covers every pixel
    case WM_LBUTTONUP:
      // The window decides what a click on its cover does.
      SendMessageW(GetParent(canvas), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(canvas), STN_CLICKED),
                   reinterpret_cast<LPARAM>(canvas));
      return 0;
  }
  return DefWindowProcW(canvas, message, w, l);
}

}  // namespace

void register_canvas_class(HINSTANCE instance) {
  WNDCLASSW canvas = {};
  canvas.lpfnWndProc = canvas_procedure;
  canvas.hInstance = instance;
  canvas.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
  canvas.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  canvas.lpszClassName = kCanvasClass;
  RegisterClassW(&canvas);
}

void set_canvas_picture(HWND canvas, ScopedBitmap picture) {
  canvas_picture() = static_cast<ScopedBitmap&&>(picture);
  // Only `canvas` is repainted at once; other canvas windows show the new picture when they next
  // paint.
  InvalidateRect(canvas, nullptr, TRUE);
}
