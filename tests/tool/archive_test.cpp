#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/tool/temp_folder.h"
#include "tests/tool/zip_damage.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/archive/from_folder.h"
#include "tools/mkinstaller/archive/from_zip.h"
#include "tools/mkinstaller/archive/archive_reader.h"
#include "tools/mkinstaller/archive/entry_compression.h"
#include "tools/mkinstaller/archive/memory_zip_io.h"
#include "zip_rules/archive_start.h"

namespace {

struct Entry {
  std::string name;  // as stored
  uLong external;
  uLong version_made_by;
  uLong dos_date;
  std::string data;
};

// Reads an archive back with minizip alone, independently of the tool's reader.
std::vector<Entry> entries_of(const std::vector<uint8_t>& archive) {
  MemoryZipFile memory(archive.data(), archive.size());
  unzFile unz = unzOpen2("memory", memory.functions());
  EXPECT_NE(unz, nullptr);
  std::vector<Entry> entries;
  for (int s = unzGoToFirstFile(unz); s == UNZ_OK; s = unzGoToNextFile(unz)) {
    unz_file_info info;
    char name[512];
    unzGetCurrentFileInfo(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    Entry e{std::string(name, info.size_filename), info.external_fa, info.version, info.dosDate, {}};
    EXPECT_EQ(unzOpenCurrentFile(unz), UNZ_OK);
    e.data.resize(info.uncompressed_size);
    if (!e.data.empty()) unzReadCurrentFile(unz, e.data.data(), static_cast<unsigned>(e.data.size()));
    EXPECT_EQ(unzCloseCurrentFile(unz), UNZ_OK) << "CRC of " << e.name;
    entries.push_back(e);
  }
  unzClose(unz);
  return entries;
}

std::string error_of(const std::function<void()>& build) {
  try {
    build();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveOptions options() const {
    ArchiveOptions o;
    o.fixed_time = 1700000000;
    return o;
  }
  TempFolder temp;
};

TEST_F(ArchiveTest, FolderGivesAnArchiveInTheInstallersShape) {
  temp.write("product/说明.txt", "readme");
  temp.write("product/文档/深/手册.txt", std::string(100000, 'x'));  // compresses
  temp.write("product/a.bin", "\x01\x02");
  std::filesystem::create_directories(temp / "product/空");
  std::vector<uint8_t> archive = build_archive_from_folder(temp / "product", options());

  ASSERT_GE(archive.size(), 4u);
  EXPECT_EQ(std::string(archive.begin(), archive.begin() + 4), "PK\3\4");  // local header at 0
  EXPECT_TRUE(archive_start_acceptable(archive.data(), archive.size()));
  std::vector<Entry> entries = entries_of(archive);
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  // GBK names, "/" separated, each folder listed before what it holds.
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "\xBF\xD5/", "\xCB\xB5\xC3\xF7.txt", "\xCE\xC4\xB5\xB5/",
                                             "\xCE\xC4\xB5\xB5/\xC9\xEE/",
                                             "\xCE\xC4\xB5\xB5/\xC9\xEE/\xCA\xD6\xB2\xE1.txt"}));
  for (const Entry& e : entries) {
    bool folder = e.name.back() == '/';
    EXPECT_EQ((e.external & 0x10) != 0, folder) << e.name;
    EXPECT_NE(e.external & 0x00800000, 0u) << "owner-write keeps " << e.name << " from being read-only";
    EXPECT_EQ(e.external & 0x01, 0u) << e.name;
  }
  EXPECT_EQ(entries[5].data, std::string(100000, 'x'));
  EXPECT_EQ(entries[2].data, "readme");

  ArchiveSummary summary = summarize_archive(archive.data(), archive.size());
  EXPECT_TRUE(summary.readable);
  EXPECT_TRUE(summary.problem.empty()) << summary.problem;
  EXPECT_EQ(summary.listed_entries, 6u);
  EXPECT_EQ(summary.folders, 3u);
  EXPECT_EQ(summary.files, 3u);
  EXPECT_EQ(summary.uncompressed_bytes, 100000u + 6 + 2);
  EXPECT_LT(summary.compressed_bytes, 2000u);
}

TEST_F(ArchiveTest, SameInputsGiveTheSameBytesAndTheFixedTime) {
  for (int i = 0; i < 50; ++i) temp.write("p/f" + std::to_string(i * 7919 % 50) + ".txt", std::to_string(i));
  std::vector<uint8_t> first = build_archive_from_folder(temp / "p", options());
  std::vector<uint8_t> second = build_archive_from_folder(temp / "p", options());
  EXPECT_EQ(first, second);
  ArchiveOptions later = options();
  *later.fixed_time += 3600;
  EXPECT_NE(first, build_archive_from_folder(temp / "p", later));
  // 2023-11-14 22:13:20 UTC as a DOS date and time.
  EXPECT_EQ(entries_of(first)[0].dos_date, (43u << 25) | (11u << 21) | (14u << 16) | (22u << 11) | (13u << 5) | 10u);
}

TEST_F(ArchiveTest, TheNumberOfThreadsDoesNotChangeTheBytes) {
  // More entries than the workers' window, in folders, of sizes from empty to a few
  // hundred KiB, compressible or not, so that they finish out of order.
  uint32_t noise = 12345;
  for (int i = 0; i < 1500; ++i) {
    std::string content;
    size_t size = i % 97 == 0 ? 300000 + i : static_cast<size_t>(i * 37 % 3000);
    for (size_t k = 0; k < size; ++k) {
      noise = noise * 1103515245u + 12345u;
      content += i % 2 ? static_cast<char>(noise >> 24) : "abcab\n"[k % 6];
    }
    temp.write("p/d" + std::to_string(i % 13) + "/f" + std::to_string(i) + ".dat", content);
  }
  std::filesystem::create_directories(temp / "p/empty");
  ArchiveOptions one = options();
  one.threads = 1;
  std::vector<uint8_t> expected = build_archive_from_folder(temp / "p", one);
  EXPECT_EQ(entries_of(expected).size(), 1500u + 14);
  for (unsigned threads : {2u, 3u, 8u}) {
    ArchiveOptions many = options();
    many.threads = threads;
    EXPECT_TRUE(build_archive_from_folder(temp / "p", many) == expected) << threads << " threads";
  }
}

TEST_F(ArchiveTest, AFileTooLargeToCompressWholeComesOutWholeFromBlocks) {
  // Larger than what is compressed in one buffer, ending in a partial block: text with
  // repeats that reach back across the blocks' seams, and a stretch that does not shrink.
  uint32_t noise = 99;
  std::string content;
  content.reserve(kWholeFileLimit + 2 * kSplitBlockSize + 4321);
  while (content.size() < kWholeFileLimit + 2 * kSplitBlockSize + 4321) {
    noise = noise * 1103515245u + 12345u;
    if ((noise >> 20) == 0) {
      for (int k = 0; k < 5000; ++k, noise = noise * 1103515245u + 12345u) content += static_cast<char>(noise >> 24);
    } else {
      content += "line " + std::to_string(noise % 1000) + " of a log that repeats\n";
    }
  }
  content.resize(kWholeFileLimit + 2 * kSplitBlockSize + 4321);
  temp.write("p/big.log", content);
  temp.write("p/small.txt", "small");
  ArchiveOptions one = options();
  one.threads = 1;
  std::vector<uint8_t> archive = build_archive_from_folder(temp / "p", one);
  std::vector<Entry> entries = entries_of(archive);  // every CRC checked
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "big.log");
  EXPECT_TRUE(entries[0].data == content);
  EXPECT_LT(archive.size(), content.size() / 2);
  ArchiveOptions two = options();
  two.threads = 2;
  EXPECT_TRUE(build_archive_from_folder(temp / "p", two) == archive);
}

// Keeps rewriting the file in place, as a build step saving over its output does, until it
// goes: the last `piece` bytes before every multiple of `stride`, one piece after the
// other, from one content, then from the other, and so on. Both contents have the file's size.
class InPlaceRewriter {
 public:
  InPlaceRewriter(const std::filesystem::path& file, const std::string& first, const std::string& second,
                  size_t stride, size_t piece, bool put_time_back)
      : thread_([this, file, &first, &second, stride, piece, put_time_back] {
          std::error_code ignored;  // the thread has nowhere to throw to
          const auto written = std::filesystem::last_write_time(file, ignored);
          UniqueFile f = open_file(file, "r+b");
          for (size_t pass = 0; f && !stop_; ++pass) {
            const std::string& content = pass % 2 == 0 ? second : first;
            for (size_t end = stride; end <= content.size() && !stop_; end += stride) {
              seek_file(f.get(), end - piece);
              std::fwrite(content.data() + end - piece, 1, piece, f.get());
              std::fflush(f.get());
              if (put_time_back) std::filesystem::last_write_time(file, written, ignored);
              // A pause, so that the file mostly shows the time put back.
              std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
          }
        }) {}
  ~InPlaceRewriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ArchiveTest, AFileRewrittenWhileItIsReadFailsTheBuildOrDecodesToItsCrc) {
  // Lines that repeat, so that every block of the split file starts with matches that
  // reach back into the bytes that prime it, the end of the block before; the rewriter
  // changes exactly those bytes, from one content to the other, which share no line.
  const size_t size = kWholeFileLimit + 128 * kSplitBlockSize;
  std::string alpha, bravo;
  for (std::string* text : {&alpha, &bravo}) {
    const std::string line = text == &alpha ? "alpha: the service answered in 12 ms\n" : "bravo: the request was queued\n";
    while (text->size() < size) *text += line;
    text->resize(size);
  }
  struct Case {
    const char* what;
    bool put_time_back;  // so that only the bytes tell that the file changed
  };
  for (const Case& c : {Case{"the rewrite leaves its time", false}, Case{"the old time is put back", true}}) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.write("p/big.log", alpha);
    ArchiveOptions o = options();
    o.compression_level = 1;
    o.threads = 2;
    std::vector<uint8_t> archive;
    std::string message;
    {
      InPlaceRewriter rewriter(folder / "p/big.log", alpha, bravo, kSplitBlockSize, kSplitPrimeSize, c.put_time_back);
      message = error_of([&] { archive = build_archive_from_folder(folder / "p", o); });
    }
    if (!message.empty()) {
      EXPECT_NE(message.find("\"big.log\" changed while it was being read"), std::string::npos) << message;
      continue;
    }
    // Built: then the entry's data must decode to exactly the bytes its CRC was taken of.
    std::vector<Entry> entries = entries_of(archive);  // every CRC checked
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data.size(), size);
    EXPECT_EQ(summarize_archive(archive.data(), archive.size(), ArchiveCheck::kData).problem, "");
  }
}

TEST_F(ArchiveTest, RefusesWhatTheInstallerCannotExtract) {
  temp.write("colon/a:b.txt", "x");
  temp.write("emoji/😀.txt", "x");
  // 5 folders of 52 characters and a file name: over 259 bytes in all.
  std::string deep = "long";
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(52, 'a' + i);
  temp.write(deep + "/file.txt", "x");
  std::filesystem::create_directories(temp / "empty");
  // Names Windows would write to a device or under another name.
  temp.write("aux/ok.txt", "x");
  temp.write("aux/aux.txt", "x");
  temp.write("nul/sub/Nul", "x");
  temp.write("com/COM7.tar.gz", "x");
  temp.write("lpt/lpt9/inside.txt", "x");
  temp.write("dot/ends in a dot.", "x");
  temp.write("blank/ends in a blank ", "x");
  // Names equal but for case, which Windows takes for one: files, a folder and a file,
  // full-width and Greek letters.
  temp.write("case/README", "x");
  temp.write("case/readme", "y");
  temp.write("case_folder/Lib/a.txt", "x");
  temp.write("case_folder/lib", "y");
  temp.write("case_wide/\xEF\xBC\xA1.txt", "x");
  temp.write("case_wide/\xEF\xBD\x81.txt", "y");
  temp.write("case_greek/\xCE\xA9", "x");
  temp.write("case_greek/\xCF\x89", "y");
  struct Case {
    const char* folder;
    std::vector<std::string> expected;  // each in the message
  } cases[] = {
      {"missing", {"does not exist"}},
      {"empty", {"nothing to install"}},
      {"colon", {"a:b.txt"}},
      {"emoji", {"U+1F600"}},
      {"long", {"at most 259"}},
      {"aux", {"\"aux.txt\"", "device"}},
      {"nul", {"\"sub/Nul\"", "device"}},
      {"com", {"\"COM7.tar.gz\"", "device"}},
      {"lpt", {"\"lpt9\"", "device"}},
      {"dot", {"\"ends in a dot.\"", "ends in a dot"}},
      {"blank", {"\"ends in a blank \"", "a blank"}},
      {"case", {"\"README\" and \"readme\"", "only in the case"}},
      {"case_folder", {"\"Lib\" and \"lib\"", "only in the case"}},
      {"case_wide", {"\"\xEF\xBC\xA1.txt\" and \"\xEF\xBD\x81.txt\"", "only in the case"}},
      {"case_greek", {"\"\xCE\xA9\" and \"\xCF\x89\"", "only in the case"}},
  };
  for (const Case& c : cases) {
    std::string message = error_of([&] { build_archive_from_folder(temp / c.folder, options()); });
    for (const std::string& piece : c.expected)
      EXPECT_NE(message.find(piece), std::string::npos) << c.folder << ": " << message;
  }
}

TEST_F(ArchiveTest, MoreEntriesThanTheBasicFormatHoldsIsAnError) {
  std::filesystem::create_directories(temp / "many");
  for (uint32_t i = 0; i <= kMaxArchiveEntries; ++i) std::ofstream(temp / ("many/" + std::to_string(i)));
  std::string message = error_of([&] { build_archive_from_folder(temp / "many", options()); });
  EXPECT_NE(message.find("more than 65535"), std::string::npos) << message;
  EXPECT_NE(message.find("ZIP64"), std::string::npos) << message;
}

// Writes a ZIP file with minizip, as a publisher's other tools might.
void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& files,
               uLong flag = 0, const char* password = nullptr) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, data] : files) {
    zip_fileinfo info{};
    info.dosDate = (40u << 25) | (1u << 21) | (1u << 16);
    ASSERT_EQ(zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                   -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, password, 0, 20, flag),
              ZIP_OK);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

TEST_F(ArchiveTest, ZipInputIsRewrittenWithFoldersFirstAndGbkNames) {
  // UTF-8 names (as Info-ZIP writes them), no folder entries, a backslash separator.
  write_zip(temp / "in.zip", {{"文档/深/手册.txt", "manual"}, {"a\\b.txt", "ab"}, {"说明.txt", std::string(5000, 'r')}});
  std::vector<uint8_t> archive = build_archive_from_zip(temp / "in.zip", options());
  std::vector<Entry> entries = entries_of(archive);
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a/", "a/b.txt", "\xCB\xB5\xC3\xF7.txt", "\xCE\xC4\xB5\xB5/",
                                             "\xCE\xC4\xB5\xB5/\xC9\xEE/", "\xCE\xC4\xB5\xB5/\xC9\xEE/\xCA\xD6\xB2\xE1.txt"}));
  EXPECT_EQ(entries[5].data, "manual");
  EXPECT_EQ(entries[2].data, std::string(5000, 'r'));
  EXPECT_TRUE(archive_start_acceptable(archive.data(), archive.size()));
}

TEST_F(ArchiveTest, GbkNamesKeepCharactersWhoseSecondByteIsABackslash) {
  // "测试\乗.txt" in GBK: the backslash between the words separates, the 5C of "乗"
  // (81 5C) does not; "乗.." would give the installer a ".." part.
  write_zip(temp / "gbk.zip", {{"\xB2\xE2\xCA\xD4\\\x81\x5C.txt", "x"}});
  std::vector<Entry> entries = entries_of(build_archive_from_zip(temp / "gbk.zip", options()));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "\xB2\xE2\xCA\xD4/");
  EXPECT_EQ(entries[1].name, "\xB2\xE2\xCA\xD4/\x81\x5C.txt");

  write_zip(temp / "dots.zip", {{"a/\x81\x5C..", "x"}});
  std::string message = error_of([&] { build_archive_from_zip(temp / "dots.zip", options()); });
  EXPECT_NE(message.find("second byte"), std::string::npos) << message;
}

TEST_F(ArchiveTest, ZipInputThatTheInstallerCannotUseIsAnError) {
  write_zip(temp / "dotdot.zip", {{"../evil.txt", "x"}});
  write_zip(temp / "twice.zip", {{"a.txt", "x"}, {"a.txt", "y"}});
  write_zip(temp / "both.zip", {{"a", "file"}, {"a/b.txt", "x"}});
  write_zip(temp / "secret.zip", {{"secret.txt", "x"}}, 0, "password");
  temp.write("not.zip", "this is not a zip file at all");
  write_zip(temp / "device.zip", {{"sub/CON.txt", "x"}});
  write_zip(temp / "case.zip", {{"README", "x"}, {"readme", "y"}});
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"dotdot.zip", "\"..\""},
      {"secret.zip", "encrypted"},
      {"not.zip", "not a ZIP archive"},
      {"twice.zip", "twice"},
      {"both.zip", "both as a file and as a folder"},
      {"device.zip", "\"sub/CON.txt\" has a part that Windows takes for a device"},
      {"case.zip", "\"README\" and \"readme\" differ only in the case"},
  };
  for (const Case& c : cases) {
    std::string message = error_of([&] { build_archive_from_zip(temp / c.file, options()); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.file << ": " << message;
  }
}

TEST_F(ArchiveTest, EntryDataThatDoesNotGiveItsSizeAndCrcIsFound) {
  write_zip(temp / "sound.zip", {{"a.txt", varied_text(20000)}});
  const std::vector<uint8_t> sound_bytes = read_file_bytes(temp / "sound.zip");
  const std::string sound(sound_bytes.begin(), sound_bytes.end());
  ASSERT_EQ(error_of([&] { build_archive_from_zip(temp / "sound.zip", options()); }), "");
  EXPECT_EQ(summarize_archive(sound_bytes.data(), sound_bytes.size(), ArchiveCheck::kData).problem, "");
  for (const ZipDamageCase& c : kZipDamages) {
    SCOPED_TRACE(c.what);
    const std::string zip = damaged_zip(sound, c.damage);
    temp.write("damaged.zip", zip);
    // Building from it: the data is copied compressed, so only inflating it finds this.
    const std::string message = error_of([&] { build_archive_from_zip(temp / "damaged.zip", options()); });
    EXPECT_NE(message.find("\"a.txt\" is damaged"), std::string::npos) << message;
    // The records alone read well; the data does not.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(zip.data());
    EXPECT_EQ(summarize_archive(bytes, zip.size(), ArchiveCheck::kRecords).problem, "");
    const ArchiveSummary summary = summarize_archive(bytes, zip.size(), ArchiveCheck::kData);
    EXPECT_NE(summary.problem.find("entry 1 (a.txt) is damaged"), std::string::npos) << summary.problem;
    EXPECT_EQ(summary.readable_entries, 0u);
  }
}

std::vector<std::string> names_of(const std::vector<uint8_t>& archive) {
  std::vector<std::string> names;
  for (const Entry& e : entries_of(archive)) names.push_back(e.name);
  return names;
}

TEST_F(ArchiveTest, NamesThatOnlyResembleDevicesOrDifferInMoreThanCaseAreKept) {
  for (const char* name : {"com10.txt", "auxiliary.txt", "nul1", "con_x/a.txt", "lpt0", ".hidden", "a.b.c",
                           "README", "READ_ME", "\xEF\xBC\xA1.txt", "A.txt"})
    temp.write(std::string("kept/") + name, "x");
  EXPECT_EQ(names_of(build_archive_from_folder(temp / "kept", options())).size(), 12u);  // con_x/ too
}

// 示例 in GBK: the product folder is named with the software name's package bytes.
const char kProduct[] = "\xCA\xBE\xC0\xFD";

TEST_F(ArchiveTest, TheSourceGoesUnderTheProductFolderUnlessItIsThatFolderAlready) {
  ArchiveOptions product = options();
  product.top_folder = kProduct;
  const std::string top = std::string(kProduct) + "/";
  struct Case {
    const char* label;
    std::vector<std::string> files;  // under the source folder
    std::vector<std::string> expected;
  } cases[] = {
      {"contents", {"说明.txt", "bin/app.exe"}, {top, top + "bin/", top + "bin/app.exe", top + "\xCB\xB5\xC3\xF7.txt"}},
      {"already the one folder", {"示例/说明.txt"}, {top, top + "\xCB\xB5\xC3\xF7.txt"}},
      // The folder of that name beside something else is one entry among others.
      {"that folder and more", {"示例/a.txt", "b.txt"}, {top, top + "b.txt", top + top, top + top + "a.txt"}},
      {"another single folder", {"示例2/a.txt"}, {top, top + "\xCA\xBE\xC0\xFD" "2/", top + "\xCA\xBE\xC0\xFD" "2/a.txt"}},
  };
  for (const Case& c : cases) {
    const std::string folder = std::string("src-") + c.label;
    for (const std::string& f : c.files) temp.write(folder + "/" + f, "x");
    std::vector<uint8_t> archive = build_archive_from_folder(temp / folder, product);
    EXPECT_EQ(names_of(archive), c.expected) << c.label;
    EXPECT_TRUE(archive_start_acceptable(archive.data(), static_cast<int64_t>(archive.size()))) << c.label;
    std::vector<Entry> entries = entries_of(archive);
    EXPECT_NE(entries[0].external & 0x10, 0u) << c.label << ": the product folder is a folder entry";
  }
  // Without a top folder the contents stay at the root.
  EXPECT_EQ(names_of(build_archive_from_folder(temp / "src-contents", options())),
            (std::vector<std::string>{"bin/", "bin/app.exe", "\xCB\xB5\xC3\xF7.txt"}));
}

TEST_F(ArchiveTest, ZipInputGoesUnderTheProductFolderUnlessItIsThatFolderAlready) {
  ArchiveOptions product = options();
  product.top_folder = kProduct;
  const std::string top = std::string(kProduct) + "/";
  write_zip(temp / "flat.zip", {{"a/b.txt", "ab"}, {"c.txt", "c"}});
  EXPECT_EQ(names_of(build_archive_from_zip(temp / "flat.zip", product)),
            (std::vector<std::string>{top, top + "a/", top + "a/b.txt", top + "c.txt"}));
  // Without a folder entry of its own: the one folder is still recognised.
  write_zip(temp / "one.zip", {{"示例/a/b.txt", "ab"}, {"示例/c.txt", "c"}});
  EXPECT_EQ(names_of(build_archive_from_zip(temp / "one.zip", product)),
            (std::vector<std::string>{top, top + "a/", top + "a/b.txt", top + "c.txt"}));
}

TEST_F(ArchiveTest, TheProductFolderCountsTowardsTheNameLimit) {
  // A name of 250 bytes fits under a product folder of four bytes and a slash; one of
  // 256 bytes fits at the root, but not below the product folder.
  temp.write("fits/" + std::string(250, 'a'), "x");
  temp.write("over/" + std::string(200, 'b') + "/" + std::string(55, 'c'), "x");
  ArchiveOptions product = options();
  product.top_folder = kProduct;
  EXPECT_NO_THROW(build_archive_from_folder(temp / "fits", product));
  EXPECT_NO_THROW(build_archive_from_folder(temp / "over", options()));
  std::string message = error_of([&] { build_archive_from_folder(temp / "over", product); });
  EXPECT_NE(message.find("at most 259"), std::string::npos) << message;
  // A source with nothing in it stays an error, product folder or not.
  std::filesystem::create_directories(temp / "empty");
  EXPECT_NE(error_of([&] { build_archive_from_folder(temp / "empty", product); }).find("nothing to install"),
            std::string::npos);
}


}  // namespace
