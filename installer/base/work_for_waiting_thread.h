// A second processor lent by a thread that will soon have nothing to do but wait: the
// reader's side work is left for that thread, which takes it up when it comes to wait,
// instead of a third thread competing with it and the reader for two processors.
#pragma once

#include <windows.h>

#include "package/install_package.h"
#include "win/scoped_handle.h"

class WorkForWaitingThread : public SideWork {
 public:
  WorkForWaitingThread();
  WorkForWaitingThread(const WorkForWaitingThread&) = delete;
  WorkForWaitingThread& operator=(const WorkForWaitingThread&) = delete;

  // On the reader's thread. start() leaves the work for the waiting thread; wait() does
  // it itself if that thread has not taken it up yet.
  bool start(void (*work)(void*), void* context) override;
  void wait() override;

  // On the waiting thread: once the work is left (it then does it) or `reader` has
  // ended (there was none), returns.
  void lend_until_left_or_ended(HANDLE reader);

 private:
  bool claim() { return InterlockedExchange(&claimed_, 1) == 0; }
  void run_and_signal();

  void (*work_)(void*) = nullptr;
  void* context_ = nullptr;
  volatile LONG claimed_ = 0;
  ScopedHandle left_;  // set once the work is left
  ScopedHandle done_;  // set once the work is done
};
