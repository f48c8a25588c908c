#include "installer/engine/solid_archive_writer.h"

#include <windows.h>

#include "installer/base/test_probe.h"
#include "package/solid_stream.h"
#include "system/file_calls.h"
#include "system/written_file.h"

namespace {

struct Writing {
  WrittenFile* file;
  InstallHost* host;
  int32_t percent;
};

bool write_piece(void* context, const uint8_t* bytes, int32_t size) {
  return static_cast<Writing*>(context)->file->write(bytes, static_cast<uint32_t>(size));
}

// The bar follows the compressed bytes read, which come at a steady pace.
void show_progress(void* context, int64_t consumed, int64_t total) {
  Writing& w = *static_cast<Writing*>(context);
  const int32_t percent = total > 0 ? static_cast<int32_t>(consumed * 100 / total) : 100;
  if (percent == w.percent) return;
  w.percent = percent;
  PROBE_RECORD("write progress: ", text_of_int(percent));
  w.host->set_progress(percent);
}

}  // namespace

bool write_solid_archive_file(const Text& path, const Text& folder, ByteViews& image, const PackagePart& archive,
                              int32_t view_size, InstallHost& host) {
  if (path.empty() || archive.size < kSolidHeaderSize) return false;
  uint8_t header_bytes[kSolidHeaderSize];
  if (!copy_from_views(image, archive.offset, kSolidHeaderSize, header_bytes, view_size)) return false;
  const SolidHeader header = read_solid_header(header_bytes, kSolidHeaderSize);
  // The archive and, beside it until it is deleted, everything it holds: both at once.
  uint64_t free_bytes = 0;
  const uint64_t needed = header.archive_size + header.product_size;
  if (needed < header.archive_size) return false;  // sizes no real product has
  if (free_bytes_of(folder, &free_bytes) && free_bytes < needed) {
    PROBE_RECORD("not enough room: ", text_of_int(static_cast<int32_t>(needed >> 20)), " MiB");
    return false;
  }

  // A read-only, hidden or system file of this name would refuse to be replaced.
  set_file_attributes_of(path, FILE_ATTRIBUTE_NORMAL);
  WrittenFile file(path, FILE_ATTRIBUTE_NORMAL);
  if (!file.created()) return false;
  Writing writing = {&file, &host, -1};
  const SolidOutput out = {write_piece, show_progress, &writing};
  const SolidResult result = decode_solid_archive(image, archive.offset, archive.size, view_size, out);
  if (result != SolidResult::kDone) {
    PROBE_RECORD("solid archive: ", text_of_int(static_cast<int32_t>(result)));
    return false;
  }
  return file.close();
}
