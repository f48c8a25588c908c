// libFuzzer target over reading an install record, which anyone who can write the
// product folder can write. Half the inputs are taken as they are; the other half as a
// record's body, given the check the build's salt makes (as a forger who knows the salt
// could), so that the lines and the path rules behind the check are reached too. A record
// that is accepted must lead only into its product, and must read back the same once
// written again.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "package/check_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "uninstall/install_record.h"

namespace {

bool under_product(const Text& path, const InstallRecord& record) {
  if (record.product_folder.empty()) return true;
  const std::string p(path.c_str(), static_cast<size_t>(path.len()));
  const std::string product(record.product_folder.c_str(), static_cast<size_t>(record.product_folder.len()));
  return p == product || p.rfind(product + "\\", 0) == 0 || p.rfind(product + "/", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    const ByteString body = ByteString::copy_of(bytes.data(), static_cast<int32_t>(bytes.size()));
    const Text check = compute_check_text(body);
    bytes += "check " + std::string(check.c_str(), static_cast<size_t>(check.len())) + "\r\n";
  }
  InstallRecord record;
  if (!read_install_record(ByteString::copy_of(bytes.data(), static_cast<int32_t>(bytes.size())), &record)) return 0;
  FUZZ_CHECK(is_absolute_folder(record.install_folder));
  FUZZ_CHECK(record.product_folder.empty() || record.product_folder == record.software_name);
  for (int32_t i = 1; i <= record.files.count(); ++i) {
    FUZZ_CHECK(recorded_path_stays_inside(record.files.at(i)));
    FUZZ_CHECK(under_product(record.files.at(i), record));
  }
  for (int32_t i = 1; i <= record.created_folders.count(); ++i) {
    const Text& folder = record.created_folders.at(i);
    FUZZ_CHECK(folder.empty() || (recorded_path_stays_inside(folder) && under_product(folder, record)));
  }
  InstallRecord again;
  FUZZ_CHECK(read_install_record(install_record_bytes(record), &again));
  FUZZ_CHECK(again.files.count() == record.files.count());
  FUZZ_CHECK(again.created_folders.count() == record.created_folders.count());
  FUZZ_CHECK(again.software_name == record.software_name && again.install_folder == record.install_folder);
  return 0;
}
