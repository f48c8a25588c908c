// Reading an install package: two outer sections (install data, check text), the install
// data verified against the check text, then twelve inner sections into InstallerSettings.
#pragma once

#include "package/settings.h"
#include "text/byte_string.h"
#include "text/text.h"

enum class PackageStatus {
  kSound,          // verified, with an archive: `settings` is complete
  kCheckMismatch,  // the install data does not match the stored check text
  kEmptyArchive,   // verified, but the archive section is missing or empty
};

struct PackageReading {
  PackageStatus status = PackageStatus::kCheckMismatch;
  Text computed_check_text;  // of the install data as found, for the failure message
  Text stored_check_text;
  InstallerSettings settings;  // filled only when status is kSound
};

// A second processor for the reader, when the caller has one to lend: runs one piece of
// work beside the caller. The reader uses it to search the sections of a large package
// while it computes the digest of the install data, so reading costs one pass, not two.
class SideWork {
 public:
  // Starts `work(context)` beside the caller; false when it cannot (the caller then
  // does the work itself).
  virtual bool start(void (*work)(void*), void* context) = 0;
  // Returns once the started work is done.
  virtual void wait() = 0;

 protected:
  ~SideWork() = default;
};

// Reads `package` under `salt`. Byte fields of the settings are views into `package`
// when it is a view (the read-only mapped executable), copies otherwise. With `side`,
// the section search of a large package runs on it; the result is the same either way.
PackageReading read_install_package(const ByteString& package, const ByteString& salt, SideWork* side = nullptr);
// The same under this build's salt.
PackageReading read_install_package(const ByteString& package, SideWork* side = nullptr);

// The install data of `package`, exactly as the reader finds it (empty when missing).
ByteString install_data_of(const ByteString& package);
