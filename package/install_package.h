// Reading an install package: two outer sections (install data, check text), the install
// data verified against the check text, then twelve inner sections into InstallerSettings.
#pragma once

#include <stdint.h>

#include "package/byte_views.h"
#include "package/settings.h"
#include "text/byte_string.h"
#include "text/text.h"

enum class PackageStatus {
  kSound,          // verified, with an archive: `settings` is complete
  kCheckMismatch,  // the install data does not match the stored check text
  kEmptyArchive,   // verified, but the archive section is missing or empty
};

struct PackageReading {
  // Made once, in install_package.cpp (see InstallerSettings).
  PackageReading() = default;
  PackageReading(const PackageReading& other);
  PackageReading(PackageReading&& other) noexcept;
  PackageReading& operator=(const PackageReading& other);
  PackageReading& operator=(PackageReading&& other) noexcept;
  ~PackageReading();

  PackageStatus status = PackageStatus::kCheckMismatch;
  Text computed_check_text;  // of the install data as found, for the failure message
  Text stored_check_text;
  InstallerSettings settings;  // filled only when status is kSound
};

// A second processor for the reader, when the caller has one to lend: runs one piece of
// work beside the caller. The reader uses it to search the sections of a large package
// while it computes the digest of the install data, so reading costs one pass, not two.
// Implementations must not throw (see ByteViews).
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

// Reads the package at [offset, offset + size) of `views` under `salt`, never more than
// `view_size` bytes of it (plus a tag's length) mapped by one pass at a time. The small
// fields are copied out; the archive is left where it lies (its place in `views`). With
// `side`, the section search of a large package runs on it while the install data's
// digest is computed; the result is the same either way. A window that cannot be mapped
// reads as missing bytes: the check then fails like any damaged package's.
PackageReading read_install_package(ByteViews& views, int64_t offset, int64_t size, const ByteString& salt,
                                    SideWork* side = nullptr, int32_t view_size = kDefaultViewSize);
// `package` whole, under `salt` or this build's salt.
PackageReading read_install_package(const ByteString& package, const ByteString& salt, SideWork* side = nullptr);
PackageReading read_install_package(const ByteString& package, SideWork* side = nullptr);

// The bytes of `part` of `package` (the one it was read from): a view when the package is
// one, else a copy.
ByteString package_part(const ByteString& package, const PackagePart& part);

// The install data of `package`, exactly as the reader finds it (empty when missing).
ByteString install_data_of(const ByteString& package);
