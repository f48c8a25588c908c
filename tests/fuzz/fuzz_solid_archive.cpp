// libFuzzer target over the solid archive's decoder: any bytes, read as the section
// through windows of any size, must neither crash nor give more than the header states,
// and a decoding that succeeds gives exactly that, the same through every window size.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "package/solid_stream.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Output {
  std::string bytes;
  uint64_t limit;
};

SolidResult decode(const uint8_t* data, size_t size, int32_t view_size, Output* out) {
  auto write = [](void* context, const uint8_t* bytes, int32_t count) {
    Output& o = *static_cast<Output*>(context);
    o.bytes.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    FUZZ_CHECK(o.bytes.size() <= o.limit);
    return true;
  };
  MemoryViews views(data, static_cast<int64_t>(size));
  return decode_solid_archive(views, 0, views.size(), view_size, SolidOutput{write, nullptr, out});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SolidHeader header = read_solid_header(data, static_cast<int64_t>(size));
  Output whole{std::string(), header.archive_size};
  const SolidResult result = decode(data, size, kDefaultViewSize, &whole);
  if (result == SolidResult::kDone) FUZZ_CHECK(header.valid && whole.bytes.size() == header.archive_size);
  Output windowed{std::string(), header.archive_size};
  const SolidResult in_windows = decode(data, size, static_cast<int32_t>(1 + size % 13), &windowed);
  FUZZ_CHECK(in_windows == result);
  if (result == SolidResult::kDone) FUZZ_CHECK(windowed.bytes == whole.bytes);
  return 0;
}
