// The install package embedded in the running executable: read, checked and turned into
// the settings; or refused, with the text that says why.
#pragma once

#include <windows.h>

#include "installer/base/own_image.h"
#include "installer/base/work_for_waiting_thread.h"
#include "package/install_package.h"
#include "text/byte_string.h"
#include "text/text.h"
#include "win/scoped_handle.h"

struct LoadedPackage {
  bool sound = false;
  InstallerSettings settings;  // when sound
  Text refusal;                // when not: the text of the damaged-package message
};

// Reads the package from the running executable, which `image` opens and keeps open.
LoadedPackage load_install_package(OwnImage& image);

// The same read, begun on a thread of its own when made, so that the window is made
// while the digest runs (for a large package, the longest part of start-up); result()
// waits for it, and does the section search of a large package meanwhile: two busy
// threads, not three, on a machine of two processors. Where no thread can be made,
// result() reads the package itself. Made once, on the thread that takes the result.
class PackageLoad {
 public:
  explicit PackageLoad(OwnImage& image);
  PackageLoad(const PackageLoad&) = delete;
  PackageLoad& operator=(const PackageLoad&) = delete;
  ~PackageLoad();

  LoadedPackage result();

 private:
  static DWORD WINAPI run(void* self);
  void read(SideWork* side);

  OwnImage& image_;
  bool opened_;
  const ByteString& salt_;
  int32_t view_size_;
  bool read_ = false;
  PackageReading reading_;
  WorkForWaitingThread search_;
  ScopedHandle started_;  // set once the reading thread runs
  ScopedHandle thread_;
};

// Shows `refusal` in the message box of a damaged package (no owner, stop icon,
// task-modal) and ends the program.
[[noreturn]] void report_damaged_package(const Text& refusal);
