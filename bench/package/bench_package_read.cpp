// Reading and verifying an install package against md5sum over the same install data:
// the digest of the install data is the floor of the check, so the ratio shows what the
// section search and the settings add on top.
//   bench_package_read SIZE_MIB...            prints one line per size
//   bench_package_read --write SIZE_MIB FILE  writes a sound package of that size
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "package/install_package.h"
#include "tests/common/package_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Archive-like bytes: incompressible runs mixed with repetitive ones, as a ZIP holds.
std::string archive_bytes(size_t size) {
  std::string data(size, '\0');
  uint64_t state = 88172645463325252ull;
  for (size_t i = 0; i < size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    uint64_t word = (i / 4096) % 3 == 0 ? 0x2020202020202020ull : state;
    std::memcpy(&data[i], &word, std::min<size_t>(8, size - i));
  }
  data[0] = 'P';
  data[1] = 'K';
  return data;
}

std::string make_package(size_t mib) {
  return full_package(archive_bytes(mib << 20)).build();
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of three, as the installer does it: the package file mapped read-only.
double time_read(const std::string& path) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    Clock::time_point start = Clock::now();
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    PackageReading r = read_install_package(ByteString::view_of(map, static_cast<int32_t>(st.st_size)));
    if (r.status != PackageStatus::kSound) {
      std::fprintf(stderr, "the benchmark package does not read as sound\n");
      std::exit(1);
    }
    munmap(map, static_cast<size_t>(st.st_size));
    close(fd);
    best = std::min(best, seconds_since(start));
  }
  return best;
}

double time_md5sum(const std::string& path) {
  double best = 1e9;
  const std::string command = "md5sum '" + path + "' > /dev/null";
  for (int round = 0; round < 3; ++round) {
    Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) std::exit(1);
    best = std::min(best, seconds_since(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    write_file(argv[3], make_package(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  std::printf("%-10s %12s %12s %8s\n", "package", "read+verify", "md5sum", "ratio");
  for (int i = 1; i < argc; ++i) {
    size_t mib = std::strtoul(argv[i], nullptr, 10);
    const std::string package = make_package(mib);
    const std::string package_path = "/tmp/bench_package.bin", data_path = "/tmp/bench_install_data.bin";
    write_file(package_path, package);
    write_file(data_path, string_of(install_data_of(bytes_of(package))));
    double read = time_read(package_path), md5 = time_md5sum(data_path);
    std::printf("%6zu MiB %10.1f ms %10.1f ms %8.2f\n", mib, read * 1000, md5 * 1000, read / md5);
    std::remove(package_path.c_str());
    std::remove(data_path.c_str());
  }
  return 0;
}
