#include "package/install_package.h"

#include <string.h>

#include "package/check_text.h"
#include "package/md5.h"
#include "package/names.h"
#include "package/sections.h"

namespace {

namespace names = package_names;

constexpr int kInnerCount = kSettingCount;
constexpr int kArchiveRow = setting_row(&InstallerSettings::archive);

// Below this size the whole read takes less than starting a second thread.
constexpr int32_t kSideWorkFrom = 4 << 20;

SectionQuery query_for(const char* name) { return SectionQuery{start_tag(name), end_tag(name), {}}; }

// Every section of the package: the two outer ones, then the twelve inner ones, each
// looked for from the front of the install data as if searched alone. One pass over the
// package answers all fourteen when the inner tags lie within the install data, as our
// own tool writes them; only a package where they do not is searched a second time.
struct SectionSearch {
  const ByteString* package = nullptr;
  SectionQuery install_data_query;
  SectionQuery check_query;
  ByteString install_data;
  SectionQuery inner[kInnerCount];

  void run() {
    SectionQuery all[2 + kInnerCount];
    all[0] = query_for(names::kInstallDataName);
    all[1] = query_for(names::kCheckName);
    for (int i = 0; i < kInnerCount; ++i) all[2 + i] = query_for(kSettingTags[i]);
    find_sections(*package, all, 2 + kInnerCount);
    install_data_query = all[0];
    check_query = all[1];
    install_data = section_content(*package, install_data_query.span);
    for (int i = 0; i < kInnerCount; ++i) inner[i] = all[2 + i];
    if (!inner_sections_as_found_in_install_data()) find_sections(install_data, inner, kInnerCount);
  }
  static void run_it(void* search) { static_cast<SectionSearch*>(search)->run(); }

  // Turns the inner spans found in the whole package into spans of the install data, and
  // says whether they are what a search of the install data alone would find: so when
  // each section found lies whole within it (nothing earlier in the package can then
  // have hidden an occurrence inside it), and none is found without install data.
  bool inner_sections_as_found_in_install_data() {
    const SectionSpan data = install_data_query.span;
    const int32_t data_end = data.offset + data.size;
    for (int i = 0; i < kInnerCount; ++i) {
      SectionSpan& span = inner[i].span;
      if (!span.found) continue;
      if (!data.found) return false;
      const int32_t tag_start = span.offset - inner[i].start.len();
      const int32_t tag_end = span.offset + span.size + inner[i].end.len();
      if (tag_start < data.offset || tag_end > data_end) return false;
      span.offset -= data.offset;
    }
    return true;
  }
};

// Where our own tool puts the install data: its start tag first in the package, its end
// tag just before the check section at the very end. Only a guess, from the two ends of
// the package; the search confirms it before its digest counts.
SectionSpan likely_install_data(const ByteString& package) {
  const Text start = start_tag(names::kInstallDataName);
  const Text end = end_tag(names::kInstallDataName);
  const uint8_t* const bytes = package.data();
  const int32_t size = package.size();
  const int32_t window = 4096;
  int32_t head = -1;
  for (int32_t at = 0; head < 0 && at <= size - start.len() && at < window; ++at)
    if (memcmp(bytes + at, start.c_str(), static_cast<size_t>(start.len())) == 0) head = at;
  int32_t tail = -1;
  for (int32_t at = size - end.len(); tail < 0 && at >= 0 && at >= size - window; --at)
    if (memcmp(bytes + at, end.c_str(), static_cast<size_t>(end.len())) == 0) tail = at;
  if (head < 0 || tail < head + start.len()) return SectionSpan();
  return SectionSpan{true, head + start.len(), tail - head - start.len()};
}

bool same_span(const SectionSpan& a, const SectionSpan& b) {
  return a.found == b.found && a.offset == b.offset && a.size == b.size;
}

Text md5_hex_of(const ByteString& package, const SectionSpan& span) {
  Md5 md5;
  if (span.found) md5.update(package.data() + span.offset, static_cast<size_t>(span.size));
  uint8_t digest[16];
  md5.finish(digest);
  return hex_of_digest(digest);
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
  if constexpr (row.member.bytes != nullptr) {
    settings.*row.member.bytes = content;
  } else if constexpr (has_default(row)) {
    settings.*row.member.text = text_or_default(content, row.default_text);
  } else {
    settings.*row.member.text = bytes_as_text(content);
  }
}

}  // namespace

ByteString install_data_of(const ByteString& package) {
  SectionQuery install_data = query_for(names::kInstallDataName);
  find_sections(package, &install_data, 1);
  return section_content(package, install_data.span);
}

PackageReading read_install_package(const ByteString& package, const ByteString& salt, SideWork* side) {
  SectionSearch search;
  search.package = &package;
  // With a second processor, the digest of where the install data most likely lies is
  // computed while the search runs beside it; the search also brings the pages in ahead
  // of the digest. The exact search decides: a wrong guess costs a second digest.
  Text data_digest;
  SectionSpan guess;
  if (side && package.size() >= kSideWorkFrom) guess = likely_install_data(package);
  if (guess.found && side->start(&SectionSearch::run_it, &search)) {
    data_digest = md5_hex_of(package, guess);
    side->wait();
    if (!same_span(guess, search.install_data_query.span)) data_digest = Text();
  } else {
    search.run();
  }
  if (data_digest.empty()) data_digest = md5_hex_of(package, search.install_data_query.span);

  PackageReading reading;
  reading.stored_check_text = bytes_as_text(section_content(package, search.check_query.span));
  reading.computed_check_text = check_text_from_data_digest(data_digest, salt);
  if (text_compare(reading.computed_check_text, reading.stored_check_text) != 0) {
    reading.status = PackageStatus::kCheckMismatch;
    return reading;
  }
  auto content = [&](int i) { return section_content(search.install_data, search.inner[i].span); };

  // Without an archive there is nothing to install; no other field is filled.
  ByteString archive_bytes = content(kArchiveRow);
  if (archive_bytes.empty()) {
    reading.status = PackageStatus::kEmptyArchive;
    return reading;
  }

  InstallerSettings& s = reading.settings;
  s.archive = static_cast<ByteString&&>(archive_bytes);
  for_each_setting_row([&](auto row) {
    if constexpr (row != kArchiveRow) fill_setting<row>(s, content(row));
  });
  reading.status = PackageStatus::kSound;
  return reading;
}

PackageReading read_install_package(const ByteString& package, SideWork* side) {
  return read_install_package(package, check_salt(), side);
}
