/*
 * Writes the install package. It consists of an install-data tag wrapping one tagged section per
 * setting row (optional rows are left out when empty), followed by a check tag whose text comes
 * from the bytes between the install-data tags. build_package assembles the package in memory.
 * write_installer_package streams the stub, the frame and the package straight into an OutputFile,
 * and passes the archive through ArchiveStream so it is searched and digested on the way. Both
 * reject text containing NUL and any content containing the bytes of a known tag. Both then read
 * the result back with the installer's own reader, and only accept it if every setting reads back
 * as written.
 */
#include "tools/mkinstaller/installer_file/package_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "package/check_text.h"
#include "package/embedded_frame.h"
#include "package/install_package.h"
#include "package/md5.h"
#include "package/names.h"
#include "package/sections.h"
#include "tools/mkinstaller/archive/solid_writer.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/worker_threads.h"
#include "tools/mkinstaller/installer_file/output_file.h"

namespace {

namespace names = package_names;

// Every name whose tags the reader looks for: the inner ones and the two outer ones.
std::vector<const char*> all_tag_names() {
  // The two outer names come from kInstallDataName and kCheckName. The solid-archive and
  // no-shortcut names are included too, because they also appear as tags inside the data.
  std::vector<const char*> all{names::kInstallDataName, names::kCheckName, names::kSolidArchiveName,
                               names::kNoDesktopShortcutName};
  for (const char* tag : kSettingTags) all.push_back(tag);
  return all;
}

std::string tagged(const char* name, const std::string& content) {
  return std::string("<") + name + ">" + content + "</" + name + ">";
}

// What follows row i's section: the no-shortcut section after the desktop shortcut's,
// when the product wants none; else nothing.
std::string section_after(int i, const PackageContents& c) {
  // Only the desktop-shortcut row can be followed by anything. An empty no-shortcut section after
  // it records that no shortcut is wanted.
  if (i != setting_row(&InstallerSettings::desktop_shortcut) || c.desktop_shortcut_wanted) return std::string();
  return tagged(names::kNoDesktopShortcutName, "");
}

}  // namespace

// Looks for the first '<' that is followed by an optional '/', one of the known names, and then
// '>'. On a match, it reports the name, whether the tag is an end tag, and the offset of the '<'.
// For example, "ab</N>", where N is a known name, gives offset 2 with is_end_tag true. A '<' that
// does not start a known tag is skipped by the loop's ++at.
bool find_tag_bytes(const uint8_t* content, size_t size, std::string* tag_name, bool* is_end_tag, size_t* offset) {
  // The static list is built once and shared by every later call.
  static const std::vector<const char*> tag_names = all_tag_names();
  const uint8_t* const end = content + size;
  for (const uint8_t* at = content; at < end; ++at) {
    at = static_cast<const uint8_t*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
    if (!at) return false;
    const bool closing = at + 1 < end && at[1] == '/';
    const uint8_t* name_start = at + (closing ? 2 : 1);
    for (const char* name : tag_names) {
      size_t length = std::strlen(name);
      // The strict '>' comparison guarantees that name_start[length] still lies inside the buffer
      // before it is read.
      if (static_cast<size_t>(end - name_start) > length && std::memcmp(name_start, name, length) == 0 &&
          name_start[length] == '>') {
        *tag_name = name;
        *is_end_tag = closing;
        *offset = static_cast<size_t>(at - content);
        return true;
      }
    }
  }
  return false;
}

namespace {

// A borrowed run of bytes: the archive is large and is not copied for the checks.
struct Piece {
  // The bytes are borrowed from a string, which must outlive the Piece.
  const char* data;
  size_t size;
  Piece(const std::string& s) : data(s.data()), size(s.size()) {}
  bool operator==(const ByteString& b) const {
    // Empty runs compare equal without calling memcmp, whose pointers could be null in that case.
    return static_cast<size_t>(b.size()) == size && (size == 0 || std::memcmp(b.data(), data, size) == 0);
  }
};

std::string section_place(const SettingRow& section) {
  return std::string("the ") + section.label + " (section " + gbk_to_utf8_for_display(section.tag) + ")";
}

// The offset is counted from the start of the section's content. The archive hint appears because
// a different compression level produces different bytes.
[[noreturn]] void throw_tag_in_content(const SettingRow& section, const std::string& tag, bool closing, uint64_t offset) {
  const bool is_text = is_text_kind(section.kind);
  throw std::runtime_error(section_place(section) + " holds the bytes of the tag " + (closing ? "</" : "<") +
                           gbk_to_utf8_for_display(tag) + "> at offset " + std::to_string(offset) +
                           "; the installer would read the package wrongly" +
                           (is_text ? "" : " (for the archive, another compression level avoids it)"));
}

void check_section_content(const SettingRow& section, const Piece& content) {
  const bool is_text = is_text_kind(section.kind);
  const std::string where = section_place(section);
  if (is_text) {
    // The installer ends a text at its first NUL, so a NUL anywhere in a text section would
    // silently shorten it.
    const void* nul = content.size ? std::memchr(content.data, '\0', content.size) : nullptr;
    if (nul)
      throw std::runtime_error(where + " holds a NUL byte at offset " +
                               std::to_string(static_cast<const char*>(nul) - content.data) +
                               ", where the installer would cut the text short");
  }
  std::string tag;
  bool closing;
  size_t offset;
  if (find_tag_bytes(reinterpret_cast<const uint8_t*>(content.data), content.size, &tag, &closing, &offset))
    throw_tag_in_content(section, tag, closing, offset);
}

// What the installer's reader must find for a row written with `content`.
bool reads_as_written(const ByteString& package, const InstallerSettings& settings, const SettingRow& row,
                      const Piece& content) {
  // Each row stores exactly one member, and the three member kinds are checked in this order. Part
  // rows are compared against the bytes that package_part picks out of `package`, so those rows
  // need the real package.
  if (row.member.part) return content == package_part(package, settings.*row.member.part);
  if (row.member.bytes) return content == settings.*row.member.bytes;
  const Text& text = settings.*row.member.text;
  // An empty text with a default reads back as the default, so that is what the reader must hold.
  if (content.size == 0 && has_default(row)) return text_compare(text, Text(row.default_text)) == 0;
  return content == text_as_bytes(text);
}

}  // namespace

// Every section is checked before anything is built, so a rejected section throws before any
// allocation.
std::vector<uint8_t> build_package(const PackageContents& c) {
  // An empty archive is refused before anything is checked or built.
  if (c[&InstallerSettings::archive].empty()) throw std::runtime_error("the package needs a non-empty archive");

  size_t data_size = 0;
  for (int i = 0; i < kSettingCount; ++i) {
    check_section_content(kSettings[i], c.sections[i]);
    // Each section adds "<tag>" and "</tag>", which is 2 × the tag length + 5 bytes. A 2-byte tag
    // around 10 bytes of content gives 19. The no-shortcut section and the outer tags are not
    // counted here; the 256 spare bytes cover them.
    data_size += c.sections[i].size() + 2 * std::strlen(kSettings[i].tag) + 5;
  }
  // The frame's length and the installer's ByteString are 32-bit signed.
  constexpr size_t kLimit = 0x7FFFFFFF - 256;
  if (data_size > kLimit) throw std::runtime_error("the package would be larger than 2 GiB, which the installer cannot hold");

  std::vector<uint8_t> package;
  package.reserve(data_size + 256);
  auto append = [&](const char* data, size_t size) { package.insert(package.end(), data, data + size); };
  auto append_text = [&](const std::string& s) { append(s.data(), s.size()); };
  append_text(std::string("<") + names::kInstallDataName + ">");
  // The check text covers only the bytes between the outer install-data tags, starting here.
  const size_t data_begin = package.size();
  for (int i = 0; i < kSettingCount; ++i) {
    // An empty optional section is left out entirely, tags included.
    if (is_optional_section(kSettings[i]) && c.sections[i].empty()) continue;
    append_text(std::string("<") + kSettings[i].tag + ">");
    append_text(c.sections[i]);
    append_text(std::string("</") + kSettings[i].tag + ">");
    append_text(section_after(i, c));
  }
  // This is a view of the buffer, not a copy. The check text is computed before the next append
  // can move the buffer.
  ByteString data_view = ByteString::view_of(package.data() + data_begin, static_cast<int32_t>(package.size() - data_begin));
  std::string check = string_of_bytes(text_as_bytes(compute_check_text(data_view)));
  append_text(std::string("</") + names::kInstallDataName + ">");
  append_text(tagged(names::kCheckName, check));

  // Read it back with the installer's own reader: what it finds must be what we wrote.
  const ByteString package_view = ByteString::view_of(package.data(), static_cast<int32_t>(package.size()));
  PackageReading reading = read_install_package(package_view);
  bool as_written = reading.status == PackageStatus::kSound &&
                    reading.settings.desktop_shortcut_wanted == c.desktop_shortcut_wanted;
  // The loop stops at the first row that reads back differently.
  for (int i = 0; as_written && i < kSettingCount; ++i)
    as_written = reads_as_written(package_view, reading.settings, kSettings[i], c.sections[i]);
  if (!as_written) throw std::runtime_error("internal error: the installer's reader does not read the package as written");
  return package;
}

namespace {

// The longest run of bytes a tag takes: "</", the longest name, ">".
size_t longest_tag() {
  // The length of "</" + name + ">" is the name's length plus 3.
  size_t longest = 0;
  for (const char* name : all_tag_names()) longest = std::max(longest, std::strlen(name) + 3);
  return longest;
}

// The archive's bytes on their way into the file: digested into the check text and
// searched for tag bytes as they pass, also across the seams between writes.
class ArchiveStream : public ArchiveSink {
 public:
  // A tag split across two writes leaves at most longest_tag() - 1 of its bytes in the earlier
  // write, so that is how much of the tail is kept. start_ records the file offset where the
  // archive begins.
  ArchiveStream(OutputFile& file, Md5& digest, const SettingRow& row)
      : file_(file), digest_(digest), row_(row), seam_room_(longest_tag() - 1), start_(file.size()) {}

  // While holding, bytes go straight to the file and are only counted. They are searched and
  // digested later, once release has them in their final form.
  void write(const uint8_t* data, size_t size) override {
    if (size == 0) return;
    if (holding_) {
      file_.write(data, size);
      written_ += size;
      return;
    }
    pass(data, size);
    file_.write(data, size);
  }

  // From held_from_ onward, bytes may still change through patch, so they are not yet passed to
  // the digest.
  void hold() override {
    holding_ = true;
    held_from_ = written_;
  }

  void patch(uint64_t offset, const uint8_t* data, size_t size) override {
    // A patch must fall entirely inside held bytes that are already written. Changing bytes that
    // have already been digested would make the check text wrong.
    if (!holding_ || offset < held_from_ || offset + size > written_)
      throw std::runtime_error("internal error: a patch outside the held part of the archive");
    file_.write_at(start_ + offset, data, size);
  }

  // The held bytes, final now, read back from the file (from the system's cache: they
  // were just written) and passed through the digest and the search.
  void release() override {
    holding_ = false;
    const uint64_t end = written_;
    // written_ is rewound so that pass counts the held bytes again and reports offsets relative to
    // the archive.
    written_ = held_from_;
    // The held bytes and any patches are still in stdio's buffer until this flush, so the views
    // would not see them.
    file_.flush();
    FileViews views(file_.partial_path(), static_cast<int64_t>(file_.size()));
    // The read-back uses windows of 4 MiB.
    constexpr int32_t kWindow = 4 << 20;
    for (uint64_t at = held_from_; at < end;) {
      const int32_t count = static_cast<int32_t>(std::min<uint64_t>(kWindow, end - at));
      ByteView view(views, static_cast<int64_t>(start_ + at), count);
      if (!view.valid()) throw std::runtime_error("cannot read back " + utf8_of(file_.partial_path()));
      pass(view.data(), static_cast<size_t>(count));
      at += static_cast<uint64_t>(count);
    }
  }

  uint64_t written() const { return written_; }

 private:
  // Bytes final in the archive, in order: searched, digested and counted.
  void pass(const uint8_t* data, size_t size) {
    // The seam check has to run before keep_tail, because it needs the tail left by the previous
    // bytes.
    check_seam(data, size);
    std::string tag;
    bool closing;
    size_t at;
    // The offset reported is from the start of the archive: written_ counts the bytes passed
    // before this block.
    if (find_tag_bytes(data, size, &tag, &closing, &at)) throw_tag_in_content(row_, tag, closing, written_ + at);
    digest_.update(data, size);
    written_ += size;
    keep_tail(data, size);
  }

  // A tag that starts in the bytes before this write and ends in it.
  void check_seam(const uint8_t* data, size_t size) {
    if (tail_.empty()) return;
    std::vector<uint8_t> seam(tail_);
    seam.insert(seam.end(), data, data + std::min(size, seam_room_));
    std::string tag;
    bool closing;
    size_t at;
    // find_tag_bytes returns the earliest match, so a tag that starts in the tail would come
    // first. A match starting in the new bytes is left to the search in pass.
    if (find_tag_bytes(seam.data(), seam.size(), &tag, &closing, &at) && at < tail_.size())
      throw_tag_in_content(row_, tag, closing, written_ - tail_.size() + at);
  }

  void keep_tail(const uint8_t* data, size_t size) {
    // keep_tail keeps the last seam_room_ bytes across writes. With seam_room_ 20, adding 5 bytes
    // to a 20-byte tail gives 25 bytes, which is trimmed back to the last 20.
    if (size >= seam_room_) {
      tail_.assign(data + size - seam_room_, data + size);
    } else {
      tail_.insert(tail_.end(), data, data + size);
      if (tail_.size() > seam_room_) tail_.erase(tail_.begin(), tail_.end() - static_cast<ptrdiff_t>(seam_room_));
    }
  }

  OutputFile& file_;
  Md5& digest_;
  const SettingRow& row_;
  const size_t seam_room_;
  const uint64_t start_;  // where the archive starts in the file
  std::vector<uint8_t> tail_;  // the last bytes passed, up to a tag's length less one
  uint64_t written_ = 0;     // bytes of the archive written (passed, when not holding)
  bool holding_ = false;
  uint64_t held_from_ = 0;
};

// The reader's second processor: the section search runs beside the digest.
class SideThread : public SideWork {
 public:
  // start returns false, with nothing started, on a single processor or when the thread cannot be
  // started.
  bool start(void (*work)(void*), void* context) override {
    if (processor_count() < 2) return false;
    work_ = work;
    context_ = context;
    thread_.reset(new WorkerThreads([this](size_t) { work_(context_); }));
    try {
      thread_->start(1);
    } catch (...) {
      thread_.reset();
      return false;
    }
    return true;
  }
  void wait() override { thread_.reset(); }

 private:
  void (*work_)(void*) = nullptr;
  void* context_ = nullptr;
  std::unique_ptr<WorkerThreads> thread_;
};

}  // namespace

// Text and picture sections are checked up front, so a rejected section throws before the output
// file exists. The archive is checked as it streams through ArchiveStream.
WrittenInstaller write_installer_package(const std::filesystem::path& output, const std::vector<uint8_t>& stub_image,
                                         const PackageContents& c,
                                         const std::function<uint64_t(ArchiveSink&)>& write_archive,
                                         const SolidCompression* solid) {
  for (int i = 0; i < kSettingCount; ++i)
    if (kSettings[i].kind != SettingKind::kArchive) check_section_content(kSettings[i], c.sections[i]);

  OutputFile file(output);
  file.write(stub_image.data(), stub_image.size());
  // A zero header holds the frame's place in the file. It is overwritten once the package length
  // is known.
  const uint64_t frame_offset = file.size();
  uint8_t frame[kFrameHeaderSize] = {};
  file.write(frame, sizeof frame);  // its length is known at the end
  const uint64_t package_offset = file.size();

  Md5 digest;
  auto append = [&](const std::string& s) { file.write(s.data(), s.size()); };
  // Only bytes between the install-data tags are passed to the digest. The outer tags and the
  // check section use plain append, matching what compute_check_text covers in build_package.
  auto append_data = [&](const std::string& s) {
    append(s);
    digest.update(s.data(), s.size());
  };
  append(std::string("<") + names::kInstallDataName + ">");
  uint64_t archive_offset = 0;
  WrittenInstaller written;
  for (int i = 0; i < kSettingCount; ++i) {
    // An empty optional section is left out whole: the package of an installer that
    // predates it.
    if (is_optional_section(kSettings[i]) && c.sections[i].empty()) continue;
    append_data(std::string("<") + kSettings[i].tag + ">");
    // With solid compression, the archive section is written empty and the compressed stream goes
    // into the solid-archive section that follows it.
    if (kSettings[i].kind == SettingKind::kArchive && solid) {
      // An empty archive section, and the archive compressed in the section after it.
      append_data(std::string("</") + kSettings[i].tag + ">");
      append_data(std::string("<") + names::kSolidArchiveName + ">");
      // archive_offset is counted from the start of the package. It marks the first archive byte,
      // right after the opening tag.
      archive_offset = file.size() - package_offset;
      ArchiveStream stream(file, digest, kSettings[i]);
      SolidArchiveSink compressed(stream, solid->level, solid->threads);
      written.archive_size = write_archive(compressed);
      written.solid_size = compressed.finish();
      // The stream counts the compressed bytes it receives, which must match what finish reports.
      // An empty archive is refused here, as it is in build_package.
      if (stream.written() != written.solid_size || written.archive_size == 0)
        throw std::runtime_error("internal error: the archive written is not the archive made");
      append_data(std::string("</") + names::kSolidArchiveName + ">");
      continue;
    }
    if (kSettings[i].kind == SettingKind::kArchive) {
      archive_offset = file.size() - package_offset;
      ArchiveStream stream(file, digest, kSettings[i]);
      written.archive_size = write_archive(stream);
      if (stream.written() != written.archive_size || written.archive_size == 0)
        throw std::runtime_error("internal error: the archive written is not the archive made");
    } else {
      append_data(c.sections[i]);
    }
    append_data(std::string("</") + kSettings[i].tag + ">");
    append_data(section_after(i, c));
  }
  uint8_t md5[16];
  digest.finish(md5);
  // The check text is derived from the hex form of the data's MD5 digest and check_salt().
  const std::string check = string_of_bytes(text_as_bytes(check_text_from_data_digest(hex_of_digest(md5), check_salt())));
  append(std::string("</") + names::kInstallDataName + ">");
  append(tagged(names::kCheckName, check));

  // The frame's length is unsigned 32-bit.
  written.package_size = file.size() - package_offset;
  if (written.package_size > 0xFFFFFFFFull)
    throw std::runtime_error("the package would be 4 GiB or larger, which the installer cannot hold");
  write_frame_header(static_cast<uint32_t>(written.package_size), frame);
  file.write_at(frame_offset, frame, sizeof frame);
  // This flush makes the patched header and every written byte visible to the file views below.
  file.flush();

  // Read it back with the installer's own reader, through bounded views of the file as
  // written: what it finds must be what we wrote.
  FileViews views(file.partial_path(), static_cast<int64_t>(file.size()));
  SideThread side;
  PackageReading reading = read_install_package(views, static_cast<int64_t>(package_offset),
                                                static_cast<int64_t>(written.package_size), check_salt(), &side);
  bool as_written = reading.status == PackageStatus::kSound &&
                    reading.settings.desktop_shortcut_wanted == c.desktop_shortcut_wanted;
  for (int i = 0; as_written && i < kSettingCount; ++i) {
    const SettingRow& row = kSettings[i];
    // The archive part is checked by its offset in the file, its size (compressed when solid), and
    // its solid flag.
    if (row.member.part) {
      const PackagePart& part = reading.settings.*row.member.part;
      as_written = part.offset == static_cast<int64_t>(package_offset + archive_offset) &&
                   part.size == static_cast<int64_t>(solid ? written.solid_size : written.archive_size) &&
                   part.solid == (solid != nullptr);
    } else {
      // An empty ByteString is passed because reads_as_written reads `package` only for part rows,
      // and those are handled above.
      as_written = reads_as_written(ByteString(), reading.settings, row, c.sections[i]);
    }
  }
  if (!as_written) throw std::runtime_error("internal error: the installer's reader does not read the package as written");
  // The file is committed only after it has been verified. Any throw before this point leaves the
  // partial file for OutputFile's destructor to delete.
  file.commit();
  return written;
}
