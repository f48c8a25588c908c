// Threads for the tool's parallel work, on both of its builds. The Windows build comes
// from the win32 thread model of mingw, whose standard library has no std::thread and no
// std::mutex (and the other thread model pulls in Vista-only imports), so that build uses
// Win32 threads and semaphores, which every Windows since 95 has; the native build uses
// the standard library.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// The processors this process may run on (at least 1).
unsigned processor_count();

// A lock for short stretches of shared state.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A counting semaphore, starting at zero.
class Semaphore {
 public:
  Semaphore();
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void release(unsigned count = 1);
  void acquire();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Threads each running `body(index)`, joined by join() or by the destructor. `body` must
// not throw: an exception has nowhere to go on another thread.
class WorkerThreads {
 public:
  explicit WorkerThreads(std::function<void(size_t)> body);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts `count` threads (indexes 0 to count - 1). Throws std::runtime_error when one
  // cannot start; those already started keep running, so the owner must let their
  // bodies end before this object is destroyed.
  void start(size_t count);
  void join();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
