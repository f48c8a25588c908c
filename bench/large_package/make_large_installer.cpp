// make_large_installer STUB OUT SIZE_MIB: an installer whose package holds a stored ZIP
// archive of SIZE_MIB MiB of data, written in one streaming pass (the digest and the
// CRCs computed on the way), so that packages larger than memory, or than a signed 32-bit
// size, can be built: up to what the frame's unsigned 32-bit length and the 32-bit
// offsets of a basic ZIP archive allow. The data is split into entries of at most 512 MiB.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "package/check_text.h"
#include "package/embedded_frame.h"
#include "package/md5.h"
#include "package/names.h"

namespace {

namespace names = package_names;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kEntryMiB = 512;

uint32_t crc_table[256];

void make_crc_table() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Each step folds in one bit of the reflected CRC-32 that ZIP uses, so entry n ends up holding
    // the CRC remainder of the single byte n.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

// The CRC is inverted on entry and on exit, so calls can be chained: starting from 0 and feeding
// consecutive blocks gives the same value as one call over all the bytes, which is how each
// entry's CRC builds up one MiB at a time.
uint32_t crc_update(uint32_t crc, const uint8_t* bytes, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// MiB number `index` of the data: pseudo-random, without "<", so that no tag can occur.
void fill_mib(uint64_t index, uint8_t* out) {
  // The seed is multiplied by index + 1 rather than index so that MiB 0 does not start from zero,
  // a state the xorshift steps below would never leave.
  uint64_t state = 0x9E3779B97F4A7C15ull * (index + 1);
  for (size_t i = 0; i < kMiB; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    memcpy(out + i, &state, 8);
  }
  // The data is deterministic per index, so the CRC pass and the writing pass both produce the
  // same bytes after this replacement.
  for (size_t i = 0; i < kMiB; ++i)
    if (out[i] == '<') out[i] = '>';
}

// Fields are written little-endian, as ZIP stores them.
void put16(std::string& s, uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

struct Entry {
  std::string name;
  uint64_t size;
  uint32_t crc = 0;
  uint64_t local_offset = 0;
};

std::string local_header(const Entry& e) {
  std::string h;
  put32(h, 0x04034b50);
  put16(h, 10), put16(h, 0), put16(h, 0), put16(h, 0), put16(h, 0x21);  // version, flags, stored, time, date
  // The 32-bit casts cannot lose anything here, because the size check in main keeps the whole
  // archive, and so every entry, under 0xFFFFFFFF.
  put32(h, e.crc), put32(h, static_cast<uint32_t>(e.size)), put32(h, static_cast<uint32_t>(e.size));
  put16(h, static_cast<uint32_t>(e.name.size())), put16(h, 0);
  return h + e.name;
}

std::string central_record(const Entry& e) {
  std::string h;
  put32(h, 0x02014b50);
  put16(h, 20), put16(h, 10), put16(h, 0), put16(h, 0), put16(h, 0), put16(h, 0x21);
  put32(h, e.crc), put32(h, static_cast<uint32_t>(e.size)), put32(h, static_cast<uint32_t>(e.size));
  put16(h, static_cast<uint32_t>(e.name.size())), put16(h, 0), put16(h, 0), put16(h, 0), put16(h, 0);
  // The offset counts from the archive's first local header, not from the file, because
  // locals_size starts at 0.
  put32(h, 0x20), put32(h, static_cast<uint32_t>(e.local_offset));
  return h + e.name;
}

// Writes everything it is given to the file and into the digest while `digesting`.
struct Output {
  FILE* file;
  Md5 md5;
  bool digesting = false;
  // This counts every byte written, the stub and frame header included; main measures the package
  // from package_start.
  uint64_t written = 0;
  void put(const void* bytes, size_t size) {
    if (fwrite(bytes, 1, size, file) != size) {
      perror("make_large_installer: write");
      exit(1);
    }
    if (digesting) md5.update(bytes, size);
    written += size;
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
};

std::string start_of(const char* name) { return std::string("<") + name + ">"; }
std::string end_of(const char* name) { return std::string("</") + name + ">"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: make_large_installer STUB OUT SIZE_MIB\n");
    return 1;
  }
  make_crc_table();
  // An argument of 0 or a non-number gives no entries, and the archive is then only the 22-byte
  // end record.
  const uint64_t mib = strtoull(argv[3], nullptr, 10);
  std::vector<Entry> entries;
  // For example, 1200 MiB gives entries of 512, 512 and 176 MiB.
  for (uint64_t left = mib, i = 0; left > 0; ++i) {
    const uint64_t size = left < kEntryMiB ? left : kEntryMiB;
    entries.push_back(Entry{"data" + std::to_string(i) + ".bin", size * kMiB});
    left -= size;
  }
  // The CRCs first, so that each local header is written before its data.
  std::vector<uint8_t> block(kMiB);
  // The index runs on across entries, so MiB k of the data is numbered the same in both passes.
  uint64_t index = 0;
  for (Entry& e : entries) {
    for (uint64_t m = 0; m < e.size / kMiB; ++m, ++index) {
      fill_mib(index, block.data());
      e.crc = crc_update(e.crc, block.data(), kMiB);
    }
  }
  uint64_t locals_size = 0, directory_size = 0;
  for (Entry& e : entries) {
    e.local_offset = locals_size;
    // When this loop ends, locals_size is also the central directory's offset, which the end
    // record uses.
    locals_size += local_header(e).size() + e.size;
    directory_size += central_record(e).size();
  }
  // The 22 bytes are the end record written after the central directory: 4 + 2×4 + 4 + 4 + 2.
  const uint64_t archive_size = locals_size + directory_size + 22;
  const std::string software = "Bench";
  const uint64_t data_size = start_of(names::kArchiveName).size() + archive_size + end_of(names::kArchiveName).size() +
                             start_of(names::kSoftwareNameName).size() + software.size() +
                             end_of(names::kSoftwareNameName).size();
  const uint64_t package_size = start_of(names::kInstallDataName).size() + data_size +
                                end_of(names::kInstallDataName).size() + start_of(names::kCheckName).size() + 54 +
                                end_of(names::kCheckName).size();
  // This is checked before any byte is written, so an oversized request leaves no partial output.
  if (archive_size > 0xFFFFFFFFull || package_size > 0xFFFFFFFFull) {
    fprintf(stderr, "make_large_installer: %llu MiB is beyond a basic ZIP archive or the frame\n",
            static_cast<unsigned long long>(mib));
    return 1;
  }

  Output out;
  out.file = fopen(argv[2], "wb");
  FILE* stub = fopen(argv[1], "rb");
  if (!out.file || !stub) {
    perror("make_large_installer");
    return 1;
  }
  // The stub is copied as it is and does not enter the digest.
  for (size_t n; (n = fread(block.data(), 1, block.size(), stub)) > 0;) out.put(block.data(), n);
  fclose(stub);
  uint8_t header[kFrameHeaderSize];
  // The frame header carries the package's length ahead of its contents, which is why every size
  // is planned before streaming starts.
  write_frame_header(static_cast<uint32_t>(package_size), header);
  out.put(header, sizeof header);
  const uint64_t package_start = out.written;

  out.put(start_of(names::kInstallDataName));
  // The digest covers only what lies between the install data tags, not the tags themselves.
  out.digesting = true;
  out.put(start_of(names::kArchiveName));
  index = 0;
  for (const Entry& e : entries) {
    out.put(local_header(e));
    for (uint64_t m = 0; m < e.size / kMiB; ++m, ++index) {
      fill_mib(index, block.data());
      out.put(block.data(), kMiB);
    }
  }
  for (const Entry& e : entries) out.put(central_record(e));
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0), put16(end, 0), put16(end, static_cast<uint32_t>(entries.size())), put16(end, static_cast<uint32_t>(entries.size()));
  put32(end, static_cast<uint32_t>(directory_size)), put32(end, static_cast<uint32_t>(locals_size));
  put16(end, 0);
  out.put(end);
  out.put(end_of(names::kArchiveName));
  out.put(start_of(names::kSoftwareNameName) + software + end_of(names::kSoftwareNameName));
  out.digesting = false;
  uint8_t digest[16];
  out.md5.finish(digest);
  // The check text must be derived after digesting stops and before the closing install data tag
  // is written.
  const Text check = check_text_from_data_digest(hex_of_digest(digest), check_salt());
  out.put(end_of(names::kInstallDataName));
  out.put(start_of(names::kCheckName) + std::string(check.c_str(), static_cast<size_t>(check.len())) +
          end_of(names::kCheckName));
  // Any difference between the planned package size and what was actually written fails the run,
  // because the frame header already holds the planned size.
  if (out.written - package_start != package_size || fclose(out.file) != 0) {
    fprintf(stderr, "make_large_installer: the package came out at another size than planned\n");
    return 1;
  }
  // The package size goes to stdout, the only output of a successful run.
  printf("%llu\n", static_cast<unsigned long long>(package_size));
  return 0;
}
