// libFuzzer target over the package reader: any bytes, read as the embedded package and
// as a whole executable file, must neither crash nor disagree with the plain reading.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "package/embedded_frame.h"
#include "package/install_package.h"
#include "package/names.h"
#include "package/sections.h"
#include "tests/common/plain_reader.h"

namespace {

void check_one_pass_search(const ByteString& data) {
  namespace n = package_names;
  const char* names[] = {n::kInstallDataName, n::kCheckName, n::kArchiveName, n::kSoftwareNameName};
  SectionQuery queries[4];
  for (int i = 0; i < 4; ++i) {
    queries[i].start = start_tag(names[i]);
    queries[i].end = end_tag(names[i]);
  }
  find_sections(data, queries, 4);
  for (int i = 0; i < 4; ++i) {
    if (!bytes_equal(section_content(data, queries[i].span), extract_between(data, queries[i].start, queries[i].end)))
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > INT32_MAX) return 0;
  ByteString data = ByteString::view_of(bytes, static_cast<int32_t>(size));
  PackageReading reading = read_install_package(data);
  if (reading.computed_check_text.len() != 54) abort();
  if (!same_reading(reading, plain_reading(data))) abort();
  if (reading.status == PackageStatus::kSound && reading.settings.archive.empty()) abort();
  check_one_pass_search(data);
  ByteString framed = find_embedded_package(bytes, size);
  if (framed.size() > 0) read_install_package(framed);
  // The same bytes through windows of a few bytes: the same reading.
  MemoryViews views(bytes, static_cast<int64_t>(size));
  PackageReading windowed = read_install_package(views, 0, views.size(), check_salt(), nullptr, 1 + size % 61);
  if (!same_reading(windowed, reading)) abort();
  return 0;
}
