#include "package/install_package.h"

#include <string.h>

#include "package/check_text.h"
#include "package/md5.h"
#include "package/names.h"
#include "package/sections.h"

namespace {

namespace names = package_names;

// The table's sections and, after them, the solid archive's, which carries the archive
// in place of the archive section and so has no row of its own, and the no-shortcut
// section, a switch that is on by being there.
constexpr int kInnerCount = kSettingCount + 2;
constexpr int kSolidQuery = kSettingCount;
constexpr int kNoShortcutQuery = kSettingCount + 1;
constexpr int kArchiveRow = setting_row(&InstallerSettings::archive);

const char* inner_tag(int i) {
  if (i == kSolidQuery) return names::kSolidArchiveName;
  return i == kNoShortcutQuery ? names::kNoDesktopShortcutName : kSettingTags[i];
}

// Below this size the whole read takes less than starting a second thread.
constexpr int64_t kSideWorkFrom = 4 << 20;

SectionQuery query_for(const char* name) { return SectionQuery{start_tag(name), end_tag(name), {}}; }

// Where the package lies and how it is read.
struct Source {
  ByteViews* views;
  int64_t offset;
  int64_t size;
  int32_t view_size;
};

// Every section of the package: the two outer ones, then the inner ones, each
// looked for from the front of the install data as if searched alone. One pass over the
// package answers them all when the inner tags lie within the install data, as our
// own tool writes them; only a package where they do not is searched a second time.
// Spans are relative to the package; the inner ones to the install data.
struct SectionSearch {
  Source source;
  SectionQuery install_data_query;
  SectionQuery check_query;
  SectionQuery inner[kInnerCount];
  WindowReader reader = {nullptr, nullptr};  // reads the package in the same pass, when set

  void run() {
    SectionQuery all[2 + kInnerCount];
    all[0] = query_for(names::kInstallDataName);
    all[1] = query_for(names::kCheckName);
    for (int i = 0; i < kInnerCount; ++i) all[2 + i] = query_for(inner_tag(i));
    find_sections(*source.views, source.offset, source.size, all, 2 + kInnerCount, source.view_size, reader);
    install_data_query = all[0];
    check_query = all[1];
    for (int i = 0; i < kInnerCount; ++i) inner[i] = all[2 + i];
    if (!inner_sections_as_found_in_install_data()) {
      const SectionSpan data = install_data_query.span;
      for (int i = 0; i < kInnerCount; ++i) inner[i].span = SectionSpan();
      if (data.found)
        find_sections(*source.views, source.offset + data.offset, data.size, inner, kInnerCount, source.view_size);
    }
  }
  static void run_it(void* search) { static_cast<SectionSearch*>(search)->run(); }

  // Turns the inner spans found in the whole package into spans of the install data, and
  // says whether they are what a search of the install data alone would find: so when
  // each section found lies whole within it (nothing earlier in the package can then
  // have hidden an occurrence inside it), and none is found without install data.
  bool inner_sections_as_found_in_install_data() {
    const SectionSpan data = install_data_query.span;
    const int64_t data_end = data.offset + data.size;
    for (int i = 0; i < kInnerCount; ++i) {
      SectionSpan& span = inner[i].span;
      if (!span.found) continue;
      if (!data.found) return false;
      const int64_t tag_start = span.offset - inner[i].start.len();
      const int64_t tag_end = span.offset + span.size + inner[i].end.len();
      if (tag_start < data.offset || tag_end > data_end) return false;
      span.offset -= data.offset;
    }
    return true;
  }
};

// The last occurrence of `tag` in `bytes`, or -1.
int64_t last_occurrence(const uint8_t* bytes, int64_t size, const Text& tag) {
  for (int64_t at = size - tag.len(); at >= 0; --at)
    if (memcmp(bytes + at, tag.c_str(), static_cast<size_t>(tag.len())) == 0) return at;
  return -1;
}

// Where our own tool puts the install data: its start tag first in the package, its end
// tag just before the check section at the very end. Only a guess, from a few KiB at the
// two ends of the package; the search confirms it before its digest counts.
SectionSpan likely_install_data(const Source& source) {
  const Text start = start_tag(names::kInstallDataName);
  const Text end = end_tag(names::kInstallDataName);
  const int64_t edge = source.size < 4096 ? source.size : 4096;
  uint8_t head[4096], tail[4096];
  if (!copy_from_views(*source.views, source.offset, edge, head, source.view_size) ||
      !copy_from_views(*source.views, source.offset + source.size - edge, edge, tail, source.view_size))
    return SectionSpan();
  int64_t head_at = -1;
  for (int64_t at = 0; head_at < 0 && at <= edge - start.len(); ++at)
    if (memcmp(head + at, start.c_str(), static_cast<size_t>(start.len())) == 0) head_at = at;
  const int64_t tail_in_edge = last_occurrence(tail, edge, end);
  if (head_at < 0 || tail_in_edge < 0) return SectionSpan();
  const int64_t tail_at = source.size - edge + tail_in_edge;
  if (tail_at < head_at + start.len()) return SectionSpan();
  return SectionSpan{true, head_at + start.len(), tail_at - head_at - start.len()};
}

bool same_span(const SectionSpan& a, const SectionSpan& b) {
  return a.found == b.found && a.offset == b.offset && a.size == b.size;
}

// The digest of a span of the package, computed from the windows of another pass over it
// (WindowReader), which come in order.
struct SpanDigest {
  explicit SpanDigest(const SectionSpan& of) : span(of) {}

  SectionSpan span;
  int64_t done = 0;
  Md5 md5;

  static void see(void* self, int64_t at, const uint8_t* bytes, int64_t count) {
    SpanDigest& d = *static_cast<SpanDigest*>(self);
    const int64_t from = d.span.offset + d.done, to = d.span.offset + d.span.size;
    if (at > from || at + count <= from) return;
    const int64_t n = (at + count < to ? at + count : to) - from;
    d.md5.update(bytes + (from - at), static_cast<size_t>(n));
    d.done += n;
  }
  // Empty unless the whole span was seen.
  Text hex() {
    if (!span.found || done != span.size) return Text();
    uint8_t digest[16];
    md5.finish(digest);
    return hex_of_digest(digest);
  }
};

// The digest of a span of the package; empty when a window of it cannot be mapped.
Text md5_hex_of(const Source& source, const SectionSpan& span) {
  Md5 md5;
  auto update = [](void* digest, const uint8_t* bytes, int32_t count) {
    static_cast<Md5*>(digest)->update(bytes, static_cast<size_t>(count));
    return true;
  };
  if (span.found && !for_each_window(*source.views, source.offset + span.offset, span.size, source.view_size, update, &md5))
    return Text();
  uint8_t digest[16];
  md5.finish(digest);
  return hex_of_digest(digest);
}

// A copy of a small section: the settings own their values. A section too large to be
// held at all (only the archive may be that large, and it is never copied) reads as empty.
ByteString copy_of_span(const Source& source, int64_t base, const SectionSpan& span) {
  if (!span.found || span.size == 0 || span.size > INT32_MAX) return ByteString();
  ByteString copy = ByteString::with_size(static_cast<int32_t>(span.size));
  if (!copy_from_views(*source.views, source.offset + base + span.offset, span.size, copy.writable_data(),
                       source.view_size))
    return ByteString();
  return copy;
}

Text text_or_default(const ByteString& content, const char* fallback) {
  Text t = bytes_as_text(content);
  return t.empty() ? Text(fallback) : t;
}

// The field of `row` from its section's content: bytes as they are, a text cut at its
// first NUL, an empty text replaced by its default where it has one.
template <int Row>
void fill_setting(InstallerSettings& settings, const ByteString& content) {
  constexpr SettingRow row = kSettings[Row];
  static_assert(row.member.part == nullptr, "a part of the package is placed, not copied");
  if constexpr (row.member.bytes != nullptr) {
    settings.*row.member.bytes = content;
  } else if constexpr (has_default(row)) {
    settings.*row.member.text = text_or_default(content, row.default_text);
  } else {
    settings.*row.member.text = bytes_as_text(content);
  }
}

}  // namespace

InstallerSettings::InstallerSettings(const InstallerSettings& other) = default;
InstallerSettings::InstallerSettings(InstallerSettings&& other) noexcept = default;
InstallerSettings& InstallerSettings::operator=(const InstallerSettings& other) = default;
InstallerSettings& InstallerSettings::operator=(InstallerSettings&& other) noexcept = default;
InstallerSettings::~InstallerSettings() = default;

PackageReading::PackageReading(const PackageReading& other) = default;
PackageReading::PackageReading(PackageReading&& other) noexcept = default;
PackageReading& PackageReading::operator=(const PackageReading& other) = default;
PackageReading& PackageReading::operator=(PackageReading&& other) noexcept = default;
PackageReading::~PackageReading() = default;

ByteString install_data_of(const ByteString& package) {
  SectionQuery install_data = query_for(names::kInstallDataName);
  find_sections(package, &install_data, 1);
  return section_content(package, install_data.span);
}

ByteString package_part(const ByteString& package, const PackagePart& part) {
  return section_content(package, SectionSpan{!part.empty(), part.offset, part.size});
}

namespace {

PackageReading read_from_views(ByteViews& views, int64_t offset, int64_t size, const ByteString& salt,
                               SideWork* side, int32_t view_size) {
  SectionSearch search;
  search.source = Source{&views, offset, size, view_size};
  const Source& source = search.source;
  // The digest of where the install data most likely lies is computed from the very
  // windows the search maps, so each page of a large package is brought in once; or,
  // with a second processor, while the search runs beside it. The exact search decides:
  // a wrong guess costs a second digest.
  Text data_digest;
  const SectionSpan guess = likely_install_data(source);
  if (guess.found && side && size >= kSideWorkFrom && side->start(&SectionSearch::run_it, &search)) {
    data_digest = md5_hex_of(source, guess);
    side->wait();
  } else if (guess.found) {
    SpanDigest guessed(guess);
    search.reader = WindowReader{&SpanDigest::see, &guessed};
    search.run();
    data_digest = guessed.hex();
  } else {
    search.run();
  }
  if (!same_span(guess, search.install_data_query.span)) data_digest = Text();
  if (data_digest.empty()) data_digest = md5_hex_of(source, search.install_data_query.span);
  // Install data that could not be read matches no check text; the message then shows
  // the check text of no data at all.
  const bool data_read = !data_digest.empty();
  if (!data_read) data_digest = md5_hex_of(source, SectionSpan());

  PackageReading reading;
  reading.stored_check_text = bytes_as_text(copy_of_span(source, 0, search.check_query.span));
  reading.computed_check_text = check_text_from_data_digest(data_digest, salt);
  if (!data_read || text_compare(reading.computed_check_text, reading.stored_check_text) != 0) {
    reading.status = PackageStatus::kCheckMismatch;
    return reading;
  }
  const int64_t data_offset = search.install_data_query.span.offset;
  auto content = [&](int i) { return copy_of_span(source, data_offset, search.inner[i].span); };

  // Without an archive there is nothing to install; no other field is filled. A ZIP
  // archive in its own section wins over a solid one: only our own tool writes the
  // latter, and then always beside an empty archive section.
  SectionSpan archive = search.inner[kArchiveRow].span;
  bool solid = false;
  if ((!archive.found || archive.size == 0) && search.inner[kSolidQuery].span.size > 0) {
    archive = search.inner[kSolidQuery].span;
    solid = true;
  }
  if (!archive.found || archive.size == 0) {
    reading.status = PackageStatus::kEmptyArchive;
    return reading;
  }

  InstallerSettings& s = reading.settings;
  s.archive = PackagePart{offset + data_offset + archive.offset, archive.size, solid};
  for_each_setting_row([&](auto row) {
    if constexpr (row != kArchiveRow) fill_setting<row>(s, content(row));
  });
  s.desktop_shortcut_wanted = !search.inner[kNoShortcutQuery].span.found;
  reading.status = PackageStatus::kSound;
  return reading;
}

}  // namespace

PackageReading read_install_package(ByteViews& views, int64_t offset, int64_t size, const ByteString& salt,
                                    SideWork* side, int32_t view_size) {
  if (view_size <= 0) view_size = kDefaultViewSize;
  // A package that fits in one view is mapped once, and the search, the digest and the
  // copies of the settings all read that one view: each of them mapping its own would
  // cost a system call or two apiece (under Wine, round trips to its server), on the
  // way to the window. Views that copy are read piece by piece as they are.
  if (!views.copies() && size > 0 && size <= view_size) {
    ByteView whole(views, offset, static_cast<int32_t>(size));
    if (whole.valid()) {
      MemoryViews memory(whole.data(), size);
      PackageReading reading = read_from_views(memory, 0, size, salt, side, view_size);
      // The archive's place is one in `views`, not in the view.
      if (reading.status == PackageStatus::kSound) reading.settings.archive.offset += offset;
      return reading;
    }
  }
  return read_from_views(views, offset, size, salt, side, view_size);
}

PackageReading read_install_package(const ByteString& package, const ByteString& salt, SideWork* side) {
  MemoryViews views(package.data(), package.size());
  return read_install_package(views, 0, package.size(), salt, side);
}

PackageReading read_install_package(const ByteString& package, SideWork* side) {
  return read_install_package(package, check_salt(), side);
}
