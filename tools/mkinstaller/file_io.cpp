/*
 * Reads a file whole into memory, and writes one whole through a ".partial" file beside the target
 * that is then renamed over it. Every failure throws a runtime_error naming the path and the errno
 * text.
 */
#include "tools/mkinstaller/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

std::runtime_error file_error(const char* what, const std::string& path) {
  return std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) throw file_error("cannot open", path);
  std::unique_ptr<std::FILE, FileCloser> f(raw);
  std::vector<uint8_t> bytes;
  // The 64 KiB buffer is refilled until fread returns 0, which means either end of file or an
  // error; ferror then tells which. An empty file yields an empty vector.
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(f.get())) throw file_error("cannot read", path);
  return bytes;
}

void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Write beside the target and rename, so that a failed write never leaves half a file
  // under the requested name.
  const std::string temporary = path + ".partial";
  std::FILE* raw = std::fopen(temporary.c_str(), "wb");
  if (!raw) throw file_error("cannot create", temporary);
  std::unique_ptr<std::FILE, FileCloser> f(raw);
  // An empty vector writes nothing and counts as written.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  // fclose runs even after a failed fwrite, so the handle is always released, and a failing close
  // also counts as a failed write.
  ok = std::fclose(f.release()) == 0 && ok;
  if (!ok) {
    std::remove(temporary.c_str());
    throw file_error("cannot write", temporary);
  }
  std::remove(path.c_str());  // rename does not replace an existing file on Windows
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // The temporary is removed, so no ".partial" file is left behind after a failed rename.
    std::remove(temporary.c_str());
    throw file_error("cannot create", path);
  }
}
