#include "installer/load_install_package.h"

#include "installer/program.h"
#include "system/scoped_handle.h"
#include "package/embedded_frame.h"

namespace {

const char kDamagedTitle[] = "安装程序已经损坏";

// The executable stays mapped for the life of the process: the settings' archive, icon
// and cover are views into it, and nothing ever writes to it.
struct OwnImage {
  ScopedFile file;
  ScopedHandle mapping;
  ScopedMappedView view;
  DWORD size = 0;
};

OwnImage& own_image() {
  static OwnImage image;
  return image;
}

// The framed package of our own file, or the empty value when the file cannot be read
// or carries no sound frame; the check then fails like any damaged package.
ByteString map_embedded_package() {
  OwnImage& image = own_image();
  Text path = own_executable_path();
  image.file.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!image.file.valid()) return ByteString();
  DWORD high = 0;
  image.size = GetFileSize(image.file.get(), &high);
  if (image.size == INVALID_FILE_SIZE || high != 0 || image.size == 0) return ByteString();
  image.mapping.reset(CreateFileMappingA(image.file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!image.mapping.valid()) return ByteString();
  image.view.reset(MapViewOfFile(image.mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!image.view.valid()) return ByteString();
  return find_embedded_package(static_cast<const uint8_t*>(image.view.get()), image.size);
}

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

}  // namespace

LoadedPackage load_install_package() {
  SearchThread search_thread;
  PackageReading reading = read_install_package(map_embedded_package(), &search_thread);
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

void report_damaged_package(const Text& refusal) {
  MessageBoxA(nullptr, refusal.c_str(), kDamagedTitle, MB_ICONHAND | MB_TASKMODAL);
  exit_program(0);
}
