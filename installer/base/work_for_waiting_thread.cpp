#include "installer/base/work_for_waiting_thread.h"

WorkForWaitingThread::WorkForWaitingThread()
    : left_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool WorkForWaitingThread::start(void (*work)(void*), void* context) {
  // With one processor the reader is better off doing the work in its own order.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwNumberOfProcessors < 2 || !left_.valid() || !done_.valid()) return false;
  work_ = work;
  context_ = context;
  SetEvent(left_.get());  // publishes work_ and context_ to the waiting thread
  return true;
}

void WorkForWaitingThread::wait() {
  if (claim())
    run_and_signal();
  else
    WaitForSingleObject(done_.get(), INFINITE);
}

void WorkForWaitingThread::lend_until_left_or_ended(HANDLE reader) {
  if (!left_.valid()) return;
  HANDLE either[] = {left_.get(), reader};
  if (WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0 && claim()) run_and_signal();
}

void WorkForWaitingThread::run_and_signal() {
  work_(context_);
  SetEvent(done_.get());
}
