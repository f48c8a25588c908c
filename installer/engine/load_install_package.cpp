#include "installer/engine/load_install_package.h"

#include "installer/base/program.h"
#include "win/gbk_wide.h"
#include "installer/base/test_probe.h"
#include "package/check_text.h"
#include "package/embedded_frame.h"
#include "win/scoped_handle.h"

namespace {

const char kDamagedTitle[] = "安装程序已经损坏";

// From this size of the own file, the window waits for the reading thread to start.
constexpr int64_t kWaitForReaderFrom = 4 << 20;

// The section search of a large package runs on a second thread while this one computes
// the digest, when the machine has a second processor to run it on.
class SearchThread : public SideWork {
 public:
  bool start(void (*work)(void*), void* context) override {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    if (info.dwNumberOfProcessors < 2) return false;
    work_ = work;
    context_ = context;
    thread_.reset(CreateThread(nullptr, 0, &SearchThread::run, this, 0, nullptr));
    return thread_.valid();
  }
  void wait() override { WaitForSingleObject(thread_.get(), INFINITE); }

 private:
  static DWORD WINAPI run(void* self) {
    SearchThread* thread = static_cast<SearchThread*>(self);
    thread->work_(thread->context_);
    return 0;
  }
  void (*work_)(void*) = nullptr;
  void* context_ = nullptr;
  ScopedHandle thread_;
};

// Reads the package from `image`, `opened` or not, under `salt`; `view_size` as
// view_size_for_reading gives it; the section search of a large package on `side`.
PackageReading read_own_package(OwnImage& image, bool opened, const ByteString& salt, int32_t view_size,
                                SideWork* side) {
  // A file that cannot be read, or carries no sound frame, fails the check like any
  // damaged package. The caller keeps the file open: the archive is written out from it.
  EmbeddedPlace place;
  if (opened) place = locate_embedded_package(image);
  return place.found ? read_install_package(image, place.offset, place.size, salt, side, view_size)
                     : read_install_package(ByteString(), salt, side);
}

LoadedPackage loaded_package_of(PackageReading& reading) {
  LoadedPackage loaded;
  switch (reading.status) {
    case PackageStatus::kCheckMismatch:
      loaded.refusal = join_text({own_executable_file_name(), "\r\n", reading.computed_check_text,
                                  "\r\n安装程序不完整！无法安装，请重新下载！"});
      return loaded;
    case PackageStatus::kEmptyArchive:
      loaded.refusal = join_text({own_executable_file_name(), "\r\n\r\n安装程序已经损坏！无法安装，请重新下载！"});
      return loaded;
    case PackageStatus::kSound:
      break;
  }
  loaded.sound = true;
  loaded.settings = static_cast<InstallerSettings&&>(reading.settings);
  return loaded;
}

}  // namespace

LoadedPackage load_install_package(OwnImage& image) {
  SearchThread search_thread;
  const bool opened = image.open();
  PackageReading reading = read_own_package(image, opened, check_salt(), view_size_for_reading(), &search_thread);
  return loaded_package_of(reading);
}

// The image is opened, and the salt and the view size settled, here on the calling
// thread: each is looked up once and kept, the stub's statics are not guarded against two
// threads, and finding the own file's path takes the loader's lock, which the window's
// thread holds for long stretches while it loads the DLLs of the window.
PackageLoad::PackageLoad(OwnImage& image)
    : image_(image),
      opened_(image.open()),
      salt_(check_salt()),
      view_size_(view_size_for_reading()),
      started_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_.reset(CreateThread(nullptr, 0, &PackageLoad::run, this, 0, nullptr));
  // A new thread, too, takes that lock before it runs. For a large package, whose digest
  // is the longest part of start-up, the window waits the few milliseconds it takes.
  if (thread_.valid() && started_.valid() && image_.size() >= kWaitForReaderFrom) {
    HANDLE either[] = {started_.get(), thread_.get()};
    WaitForMultipleObjects(2, either, FALSE, INFINITE);
  }
}

PackageLoad::~PackageLoad() {
  if (thread_.valid()) WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD WINAPI PackageLoad::run(void* self) {
  PackageLoad* load = static_cast<PackageLoad*>(self);
  if (load->started_.valid()) SetEvent(load->started_.get());
  load->read(&load->search_);
  return 0;
}

void PackageLoad::read(SideWork* side) {
  reading_ = read_own_package(image_, opened_, salt_, view_size_, side);
  read_ = true;
}

LoadedPackage PackageLoad::result() {
  if (thread_.valid()) {
    // This thread has made the window and has nothing left to do but wait: it does the
    // section search, if the reading left it one, while the reader computes the digest.
    search_.lend_until_left_or_ended(thread_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
  }
  if (!read_) {
    SearchThread search_thread;
    read(&search_thread);
  }
  return loaded_package_of(reading_);
}

void report_damaged_package(const Text& refusal) {
  MessageBoxW(nullptr, wide_of_gbk(refusal).c_str(), wide_of_gbk(kDamagedTitle).c_str(), MB_ICONHAND | MB_TASKMODAL);
  exit_program(0);
}
