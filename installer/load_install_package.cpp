#include "installer/load_install_package.h"

#include "installer/program.h"
#include "win/gbk_wide.h"
#include "installer/test_probe.h"
#include "package/check_text.h"
#include "package/embedded_frame.h"
#include "win/scoped_handle.h"

namespace {

const char kDamagedTitle[] = "安装程序已经损坏";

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

// Reads the package under `salt`; `view_size` as view_size_for_reading gives it.
PackageReading read_own_package(OwnImage& image, const ByteString& salt, int32_t view_size) {
  // A file that cannot be read, or carries no sound frame, fails the check like any
  // damaged package. The caller keeps the file open: the archive is written out from it.
  EmbeddedPlace place;
  if (image.open()) place = locate_embedded_package(image);
  SearchThread search_thread;
  return place.found ? read_install_package(image, place.offset, place.size, salt, &search_thread, view_size)
                     : read_install_package(ByteString(), salt, &search_thread);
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
  PackageReading reading = read_own_package(image, check_salt(), view_size_for_reading());
  return loaded_package_of(reading);
}

// The salt and the view size are settled here, on the calling thread: each is looked up
// once and kept, and the stub's statics are not guarded against two threads.
PackageLoad::PackageLoad(OwnImage& image) : image_(image), salt_(check_salt()), view_size_(view_size_for_reading()) {
  thread_.reset(CreateThread(nullptr, 0, &PackageLoad::run, this, 0, nullptr));
}

PackageLoad::~PackageLoad() {
  if (thread_.valid()) WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD WINAPI PackageLoad::run(void* self) {
  static_cast<PackageLoad*>(self)->read();
  return 0;
}

void PackageLoad::read() {
  reading_ = read_own_package(image_, salt_, view_size_);
  read_ = true;
}

LoadedPackage PackageLoad::result() {
  if (thread_.valid()) {
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
  }
  if (!read_) read();
  return loaded_package_of(reading_);
}

void report_damaged_package(const Text& refusal) {
  MessageBoxW(nullptr, wide_of_gbk(refusal).c_str(), wide_of_gbk(kDamagedTitle).c_str(), MB_ICONHAND | MB_TASKMODAL);
  exit_program(0);
}
