/*
 * Gives Mutex, Semaphore and WorkerThreads one interface over two implementations chosen at
 * compile time: Win32 critical sections, semaphores and CreateThread on Windows, and the standard
 * mutex, condition variable and thread elsewhere. Each class keeps its platform state in a heap
 * State behind unique_ptr, so the header names no platform type. WorkerThreads runs its body once
 * per index, each on its own thread. join, which the destructor also calls, waits for all of them
 * and empties the list, so a second join does nothing.
 */
#include "tools/mkinstaller/base/worker_threads.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

// The tool's code, and the portable libraries compiled for it, run on these threads:
// a function-local static first reached on two of them at once must be initialised once.
// The stub is built without those guards; this keeps its options from reaching the tool.
#ifndef __cpp_threadsafe_static_init
#error "mkinstaller runs on several threads: compile it with thread-safe statics (no -fno-threadsafe-statics)"
#endif

#ifdef _WIN32

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

unsigned processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

struct Mutex::State {
  CRITICAL_SECTION section;
};

// The critical section lives in a heap State, so its address stays fixed for the object's life, as
// Win32 requires.
Mutex::Mutex() : state_(new State) { InitializeCriticalSection(&state_->section); }
Mutex::~Mutex() { DeleteCriticalSection(&state_->section); }
void Mutex::lock() { EnterCriticalSection(&state_->section); }
void Mutex::unlock() { LeaveCriticalSection(&state_->section); }

struct Semaphore::State {
  // Starts at 0, with a ceiling of 0x7FFFFFFF, the largest LONG.
  UniqueHandle handle{CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr)};
};

Semaphore::Semaphore() : state_(new State) {
  if (!state_->handle) throw std::runtime_error("cannot create a semaphore");
}
Semaphore::~Semaphore() = default;

void Semaphore::release(unsigned count) {
  // A count of 0 is skipped rather than handed to ReleaseSemaphore.
  if (count > 0) ReleaseSemaphore(state_->handle.get(), static_cast<LONG>(count), nullptr);
}

void Semaphore::acquire() { WaitForSingleObject(state_->handle.get(), INFINITE); }

struct WorkerThreads::State {
  struct Start {
    const std::function<void(size_t)>* body;
    size_t index;
  };
  std::function<void(size_t)> body;
  std::vector<Start> starts;  // each thread's argument; never reallocated once started
  std::vector<UniqueHandle> threads;

  static DWORD WINAPI run(void* argument) {
    const Start* start = static_cast<const Start*>(argument);
    (*start->body)(start->index);
    return 0;
  }
};

WorkerThreads::WorkerThreads(std::function<void(size_t)> body) : state_(new State) { state_->body = std::move(body); }

void WorkerThreads::start(size_t count) {
  // A second start is refused, because new entries could reallocate starts under running threads.
  if (!state_->starts.empty()) throw std::logic_error("worker threads start once");
  // Reserved and filled before any thread starts: each thread gets a pointer into starts, which a
  // reallocation would leave dangling.
  state_->starts.reserve(count);
  for (size_t i = 0; i < count; ++i) state_->starts.push_back({&state_->body, i});
  for (size_t i = 0; i < count; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, State::run, &state_->starts[i], 0, nullptr);
    if (!thread) throw std::runtime_error("cannot start a worker thread");
    state_->threads.emplace_back(thread);
  }
}

void WorkerThreads::join() {
  for (UniqueHandle& thread : state_->threads) WaitForSingleObject(thread.get(), INFINITE);
  state_->threads.clear();
}

#else

// hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
unsigned processor_count() { return std::max(1u, std::thread::hardware_concurrency()); }

struct Mutex::State {
  std::mutex mutex;
};

Mutex::Mutex() : state_(new State) {}
Mutex::~Mutex() = default;
void Mutex::lock() { state_->mutex.lock(); }
void Mutex::unlock() { state_->mutex.unlock(); }

struct Semaphore::State {
  std::mutex mutex;
  std::condition_variable changed;
  size_t count = 0;
};

Semaphore::Semaphore() : state_(new State) {}
Semaphore::~Semaphore() = default;

void Semaphore::release(unsigned count) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->count += count;
  }
  // One unit wakes one waiter; more wake all, and each rechecks the count under the lock.
  if (count == 1)
    state_->changed.notify_one();
  else if (count > 1)
    state_->changed.notify_all();
}

void Semaphore::acquire() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate sends a spurious wakeup back to waiting, and a unit another waiter took first is
  // not taken twice.
  state_->changed.wait(lock, [&] { return state_->count > 0; });
  --state_->count;
}

struct WorkerThreads::State {
  std::function<void(size_t)> body;
  std::vector<std::thread> threads;
};

WorkerThreads::WorkerThreads(std::function<void(size_t)> body) : state_(new State) { state_->body = std::move(body); }

void WorkerThreads::start(size_t count) {
  try {
    // A thread that cannot start throws std::system_error. Threads already in the list stay there,
    // and the destructor joins them.
    for (size_t i = 0; i < count; ++i) state_->threads.emplace_back([this, i] { state_->body(i); });
  } catch (const std::system_error&) {
    throw std::runtime_error("cannot start a worker thread");
  }
}

void WorkerThreads::join() {
  for (std::thread& thread : state_->threads) thread.join();
  state_->threads.clear();
}

#endif

WorkerThreads::~WorkerThreads() { join(); }
