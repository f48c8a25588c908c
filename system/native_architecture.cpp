#include "system/native_architecture.h"

#include <windows.h>

#include "system/registry_calls.h"
#include "text/byte_string.h"

namespace {

// GetNativeSystemInfo fills a SYSTEM_INFO; the record is larger than any version of it.
constexpr int32_t native_record_size = 44;
static_assert(sizeof(SYSTEM_INFO) <= native_record_size, "the record must hold a SYSTEM_INFO");

constexpr int32_t architecture_ia64 = 6;
constexpr int32_t architecture_amd64 = 9;

}  // namespace

bool is_native_64bit() {
  ByteString record = zero_bytes(native_record_size);
  registry_calls.get_native_system_info(reinterpret_cast<SYSTEM_INFO*>(record.writable_data()));
  // The first four bytes are the architecture word and the reserved word after it, read
  // as one integer, so a non-zero reserved word matches neither code. Every other
  // architecture (x86, ARM64, ...) gets plain reads.
  int32_t architecture = bytes_read_int32(record);
  return architecture == architecture_ia64 || architecture == architecture_amd64;
}
