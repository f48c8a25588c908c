/*
 * Decodes a package's solid archive section into memory with the installer's decoder. It also
 * decides whether a package carries its archive in that form, from which of its two sections holds
 * bytes.
 */
#include "tools/mkinstaller/archive/solid_reader.h"

#include <stdexcept>

#include "package/solid_stream.h"

std::string decompress_solid_archive(const ByteString& section) {
  const SolidHeader header = read_solid_header(section.data(), section.size());
  if (!header.valid) throw std::runtime_error("the solid archive is shorter than its header");
  // The header's size is only a claim: the string grows with what really comes out.
  std::string archive;
  // The decoder's output callback appends each piece to the string passed as context and returns
  // true to go on.
  auto write = [](void* context, const uint8_t* bytes, int32_t size) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    return true;
  };
  MemoryViews views(section.data(), section.size());
  const SolidOutput out = {write, nullptr, &archive};
  // Decodes the whole section, offset 0 to its size, through views over its bytes. Each named
  // result becomes its own message, and every other result is reported as damage against the
  // header's stated size.
  switch (decode_solid_archive(views, 0, section.size(), kDefaultViewSize, out)) {
    case SolidResult::kDone: return archive;
    case SolidResult::kTooLarge:
      throw std::runtime_error("the solid archive asks for a dictionary above the installer's limit of " +
                               std::to_string(kSolidDictionaryLimit >> 20) + " MiB");
    case SolidResult::kOutOfMemory: throw std::runtime_error("out of memory decompressing the solid archive");
    default:
      throw std::runtime_error("the solid archive is damaged: it does not decompress to the " +
                               std::to_string(header.archive_size) + " bytes its header states");
  }
}

bool carries_solid_archive(const StoredPackage& stored) {
  const int archive_row = setting_row(&InstallerSettings::archive);
  return stored.sections[archive_row].empty() && !stored.solid_archive.empty();
}
