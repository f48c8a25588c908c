// ZipComponent under Wine, on archives that make_test_archives.py made on the Linux
// side (argv[1]), with a progress sink of the tests' own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/zip_component.h"
#include "system/file_calls.h"
#include "win/gbk_wide.h"

namespace {

std::string g_archives;   // folder of the test archives (Z:/...)
std::string g_hold_file;  // hold_file.exe

// 2001-02-03 04:05:06 UTC, 2002-03-04 05:06:08 UTC, 2005-01-01 09:04:05 UTC: the
// "UT" times of the test archives.
const SYSTEMTIME kMtime = {2001, 2, 0, 3, 4, 5, 6, 0};
const SYSTEMTIME kAtime = {2002, 3, 0, 4, 5, 6, 8, 0};
const SYSTEMTIME kCtime = {2005, 1, 0, 1, 9, 4, 5, 0};
// The DOS time of the hand-made and zipfile archives, a local clock time.
const SYSTEMTIME kDosTime = {2010, 6, 0, 15, 12, 30, 44, 0};

uint64_t as_u64(const FILETIME& ft) { return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

uint64_t utc(const SYSTEMTIME& st) {
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return as_u64(ft);
}

uint64_t local_to_utc(const SYSTEMTIME& st) {
  FILETIME local, ft;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &local));
  EXPECT_TRUE(LocalFileTimeToFileTime(&local, &ft));
  return as_u64(ft);
}

struct FileTimes {
  uint64_t creation = 0, access = 0, write = 0;
};

FileTimes file_times(const std::string& path) {
  FileTimes times;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  if (file == INVALID_HANDLE_VALUE) return times;
  FILETIME c, a, w;
  EXPECT_TRUE(GetFileTime(file, &c, &a, &w));
  CloseHandle(file);
  times.creation = as_u64(c);
  times.access = as_u64(a);
  times.write = as_u64(w);
  return times;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
DWORD attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// A file with normal attributes. (Windows reports FILE_ATTRIBUTE_NORMAL; Wine, which
// cannot clear the archive bit of a Linux file, FILE_ATTRIBUTE_ARCHIVE.)
bool is_normal_file(const std::string& path) {
  const DWORD a = attributes(path);
  const DWORD special = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  return a != INVALID_FILE_ATTRIBUTES && !(a & special);
}

// The file's bytes; "<missing>" when it cannot be opened.
std::string read_file(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes, DWORD attrs = FILE_ATTRIBUTE_NORMAL) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attrs, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// The names in a folder (ending in "\\"), sorted, without "." and "..".
std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Records every event; answers `reply`, or "stop" to the event numbered `stop_at`.
class RecordingSink : public ExtractProgressSink {
 public:
  bool window_exists() override { return window_alive; }
  ProgressReply extract_progress(int32_t percent) override {
    percents.push_back(percent);
    if (static_cast<int>(percents.size()) - 1 == stop_at) {
      if (close_window_on_stop) window_alive = false;
      return ProgressReply::stop;
    }
    return reply;
  }

  std::vector<int> percents;
  ProgressReply reply = ProgressReply::no_answer;
  int stop_at = -1;
  bool close_window_on_stop = false;
  bool window_alive = true;
};

class ZipComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "zip_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter) + "\\";
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr)) << root_;
  }

  static std::string archive(const std::string& name) { return g_archives + "/" + name; }

  int32_t extract(const std::string& zip, const std::string& folder) {
    ZipComponent zip_component;
    zip_component.attach_progress_sink(&sink_);
    return zip_component.extract_zip_to_folder(Text(zip.c_str()), Text(folder.c_str()));
  }

  std::string root_;  // a fresh folder for each test, ending in "\"
  RecordingSink sink_;
};

using Percents = std::vector<int>;

TEST_F(ZipComponentTest, ArchiveOfZipProgramIntoMissingFolderThreeLevelsDeep) {
  const std::string dest = root_ + "one\\two\\three";
  EXPECT_EQ(extract(archive("eleven.zip"), dest), 1);
  EXPECT_EQ(sink_.percents, (Percents{0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100}));

  const char* files[] = {"top/f1.txt", "top/f2.txt", "top/a/f3.txt", "top/a/f4.txt", "top/a/b/f5.txt",
                         "top/a/b/f6.txt", "top/a/b/f7.bin", "top/a/b/f8.bin"};
  for (int i = 0; i < 8; ++i) {
    std::string path = dest + "\\" + files[i];
    for (char& c : path) c = c == '/' ? '\\' : c;
    SCOPED_TRACE(path);
    // zip records modification and access times in its "UT" field. (Taken before the
    // content is read, which moves the access time.)
    const FileTimes times = file_times(path);
    EXPECT_EQ(times.write, utc(kMtime));
    EXPECT_EQ(times.access, utc(kAtime));
    EXPECT_EQ(read_file(path), repeat(std::string("content of ") + files[i] + "\n", i * 300 + 1));
    EXPECT_TRUE(is_normal_file(path));
  }
  EXPECT_TRUE(attributes(dest + "\\top\\a\\b") & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(ZipComponentTest, PercentagesTruncateAfterDividing) {
  EXPECT_EQ(extract(archive("fifty.zip"), root_), 1);
  // i / 50 * 100 in double precision: entry 29 gives 57.999... and so 57.
  Percents expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i == 29 ? 57 : 2 * i);
  expected.push_back(100);
  EXPECT_EQ(sink_.percents, expected);
}

TEST_F(ZipComponentTest, ArgumentsAndMissingArchive) {
  struct Case {
    const char* what;
    std::string zip, folder;
    Percents events;
  } cases[] = {
      {"empty archive path", "", root_ + "a", {}},
      {"empty folder", archive("ten.zip"), "", {}},
      {"nothing at the archive path", root_ + "no_such.zip", root_ + "b", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.percents.clear();
    EXPECT_EQ(extract(c.zip, c.folder), -1);
    EXPECT_EQ(sink_.percents, c.events);
  }
  // The destination is not made when there is nothing to extract.
  EXPECT_FALSE(exists(root_ + "a"));
  EXPECT_FALSE(exists(root_ + "b"));
}

TEST_F(ZipComponentTest, FilesThatAreNoUsableArchiveFailAfterTheFolderIsMade) {
  const char* names[] = {"end_record_only.zip", "stub_in_front.zip", "not_a_zip.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    sink_.percents.clear();
    const std::string dest = root_ + name + "_out\\x";
    EXPECT_EQ(extract(archive(name), dest), 0);
    EXPECT_EQ(sink_.percents, (Percents{0}));
    EXPECT_TRUE(exists(dest));
  }
  sink_.percents.clear();
  EXPECT_EQ(extract(root_, root_ + "from_a_folder"), 0);  // a folder, not a file
  EXPECT_EQ(sink_.percents, (Percents{0}));
}

TEST_F(ZipComponentTest, DestinationThatCannotBeMade) {
  write_file(root_ + "plain_file", "x");
  EXPECT_EQ(extract(archive("ten.zip"), root_ + "plain_file\\below"), 0);
  EXPECT_EQ(sink_.percents, (Percents{0}));
}

TEST_F(ZipComponentTest, ReadOnlyHiddenAndSystemFilesAreReplaced) {
  write_file(root_ + "readonly.txt", "old", FILE_ATTRIBUTE_READONLY);
  write_file(root_ + "hidden.txt", "old", FILE_ATTRIBUTE_HIDDEN);
  write_file(root_ + "system.txt", "old", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(attributes(root_ + "readonly.txt") & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(attributes(root_ + "hidden.txt") & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(attributes(root_ + "system.txt") & FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(extract(archive("replace.zip"), root_), 1);
  for (const char* name : {"readonly", "hidden", "system"}) {
    const std::string path = root_ + name + ".txt";
    SCOPED_TRACE(path);
    EXPECT_EQ(file_times(path).write, local_to_utc(kDosTime));
    EXPECT_EQ(read_file(path), std::string("new ") + name + "\n");
    EXPECT_TRUE(is_normal_file(path));
  }
}

// Runs hold_file.exe on `path` and waits until it holds the file.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path) {
    const std::string tag = std::to_string(GetCurrentProcessId());
    ready_ = CreateEventA(nullptr, TRUE, FALSE, ("zip_test_ready_" + tag).c_str());
    release_ = CreateEventA(nullptr, TRUE, FALSE, ("zip_test_release_" + tag).c_str());
    std::string command = "\"" + g_hold_file + "\" \"" + path + "\" zip_test_ready_" + tag + " zip_test_release_" + tag;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) {
      HANDLE either[2] = {ready_, process_.hProcess};
      holding_ = WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
    }
  }
  ~FileHolder() {
    SetEvent(release_);
    if (process_.hProcess) {
      WaitForSingleObject(process_.hProcess, 60000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  bool holding() const { return holding_; }

 private:
  HANDLE ready_ = nullptr, release_ = nullptr;
  PROCESS_INFORMATION process_ = {};
  bool holding_ = false;
};

TEST_F(ZipComponentTest, FailureAtTheThirdOfTenEntries) {
  auto check = [&](const std::string& dest) {
    EXPECT_EQ(extract(archive("ten.zip"), dest), 0);
    EXPECT_EQ(sink_.percents, (Percents{0, 10, 100}));
    EXPECT_EQ(read_file(dest + "f0.txt"), repeat("ten 0\n", 1000));
    EXPECT_EQ(read_file(dest + "f1.txt"), repeat("ten 1\n", 1000));
    for (int i = 3; i < 10; ++i) EXPECT_FALSE(exists(dest + "f" + std::to_string(i) + ".txt")) << i;
  };
  {
    SCOPED_TRACE("a folder stands at the file's path");
    const std::string dest = root_ + "folder_in_the_way\\";
    CreateDirectoryA(dest.c_str(), nullptr);
    CreateDirectoryA((dest + "f2.txt").c_str(), nullptr);
    check(dest);
  }
  {
    SCOPED_TRACE("another process holds the file open without sharing");
    sink_.percents.clear();
    const std::string dest = root_ + "file_in_use\\";
    CreateDirectoryA(dest.c_str(), nullptr);
    FileHolder holder(dest + "f2.txt");
    ASSERT_TRUE(holder.holding());
    check(dest);
  }
}

TEST_F(ZipComponentTest, HandlerAnsweringFalseStopsAfterThatEntry) {
  sink_.stop_at = 3;
  EXPECT_EQ(extract(archive("ten.zip"), root_), 1);
  EXPECT_EQ(sink_.percents, (Percents{0, 10, 20, 30}));  // no closing event
  for (int i = 0; i < 10; ++i) EXPECT_EQ(exists(root_ + "f" + std::to_string(i) + ".txt"), i <= 3) << i;
}

TEST_F(ZipComponentTest, AnswersThatDoNotStop) {
  struct Case {
    const char* what;
    ProgressReply reply;
    bool window_closes_in_handler;
    Percents events;
  } cases[] = {
      {"true", ProgressReply::go_on, false, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {"no answer", ProgressReply::no_answer, false, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {"no handler", ProgressReply::no_handler, false, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      // A handler that answers false but closed the window: no more events, no stop.
      {"false, window gone", ProgressReply::no_answer, true, {0, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_ = RecordingSink();
    sink_.reply = c.reply;
    if (c.window_closes_in_handler) {
      sink_.stop_at = 2;
      sink_.close_window_on_stop = true;
    }
    const std::string dest = root_ + c.what;
    EXPECT_EQ(extract(archive("ten.zip"), dest), 1);
    EXPECT_EQ(sink_.percents, c.events);
    EXPECT_EQ(read_file(dest + "\\f9.txt"), repeat("ten 9\n", 1000));
  }
  // Without a sink the extraction runs all the same.
  ZipComponent detached;
  EXPECT_EQ(detached.extract_zip_to_folder(Text(archive("ten.zip").c_str()), Text((root_ + "detached").c_str())), 1);
  EXPECT_TRUE(exists(root_ + "detached\\f9.txt"));
}

TEST_F(ZipComponentTest, EntriesThatCannotBeWrittenEndWithZero) {
  struct Case {
    const char* zip;
    const char* first_file;  // extracted before the failure
    Percents events;
  } cases[] = {
      {"slash_file.zip", "ok.txt", {0, 100}},  // "looks_like_folder/" is taken for a file
      {"corrupt_deflate.zip", "good.txt", {0, 100}},
      {"cut_deflate.zip", "good.txt", {0, 100}},  // the stream ends before its data does
      {"long_name.zip", "ok.txt", {0, 100}},  // 300 bytes do not fit a path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    sink_.percents.clear();
    const std::string dest = root_ + c.zip + "_out\\";
    EXPECT_EQ(extract(archive(c.zip), dest), 0);
    EXPECT_EQ(sink_.percents, c.events);
    EXPECT_TRUE(exists(dest + c.first_file));
  }
}

TEST_F(ZipComponentTest, StoredAndDeflatedData) {
  EXPECT_EQ(extract(archive("stored_and_deflated.zip"), root_), 1);
  std::string stored, deflated;
  for (int i = 0; i < 40000; ++i) stored += static_cast<char>(i % 251);
  for (int i = 0; i < 100000; ++i) deflated += static_cast<char>(i * 7 % 256);
  EXPECT_EQ(read_file(root_ + "empty_stored.txt"), "");
  EXPECT_TRUE(read_file(root_ + "stored.bin") == stored);
  EXPECT_EQ(read_file(root_ + "empty_deflated.txt"), "");
  EXPECT_TRUE(read_file(root_ + "deflated.bin") == deflated);
}

TEST_F(ZipComponentTest, EntriesWithoutFolderEntries) {
  // Into an absolute folder the missing subfolder is not made...
  EXPECT_EQ(extract(archive("nested_no_folders.zip"), root_ + "absolute"), 0);
  EXPECT_EQ(sink_.percents, (Percents{100}));
  // ...into a relative one it is, under the current folder.
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
  sink_.percents.clear();
  EXPECT_EQ(extract(archive("nested_no_folders.zip"), "relative\\out"), 1);
  SetCurrentDirectoryA(saved);
  EXPECT_EQ(sink_.percents, (Percents{0, 100}));
  EXPECT_EQ(read_file(root_ + "relative\\out\\sub\\deeper\\file.txt"), "nested\n");
}

TEST_F(ZipComponentTest, FolderEndingInTrailByte5CGetsItsBackslash) {
  // 0x81 0x5C is one GBK character whose second byte is the backslash's.
  const std::string dest = root_ + "\x81\x5c";
  EXPECT_EQ(extract(archive("duplicates.zip"), dest), 1);
  EXPECT_EQ(read_file(dest + "\\same.txt"), "second");  // the later duplicate wins
  EXPECT_FALSE(exists(root_ + "\x81same.txt"));
}

TEST_F(ZipComponentTest, SlashSeparatedDestinationMakesOnlyItsLastLevel) {
  CreateDirectoryA((root_ + "p").c_str(), nullptr);
  EXPECT_EQ(extract(archive("duplicates.zip"), root_ + "p/q"), 1);
  EXPECT_EQ(read_file(root_ + "p\\q\\same.txt"), "second");
  sink_.percents.clear();
  EXPECT_EQ(extract(archive("duplicates.zip"), root_ + "r/s/t"), 0);
  EXPECT_EQ(sink_.percents, (Percents{0}));
  EXPECT_FALSE(exists(root_ + "r"));
}

TEST_F(ZipComponentTest, EntriesThatCannotBeInstalledWholeEndWithZero) {
  // Each archive is one.txt, a damaged two.txt, three.txt. The entry before stays,
  // nothing is left for the damaged one (not even a file of the right size with the
  // wrong bytes), and the walk ends there.
  const char* archives[] = {"local_header_disagrees.zip", "local_name_differs.zip", "local_size_larger.zip",
                            "method_12.zip",  "stored_wrong_crc.zip",   "deflated_wrong_crc.zip",
                            "encrypted_stored.zip"};
  for (const char* zip : archives) {
    SCOPED_TRACE(zip);
    sink_.percents.clear();
    const std::string dest = root_ + zip + "_out\\";
    EXPECT_EQ(extract(archive(zip), dest), 0);
    EXPECT_EQ(read_file(dest + "one.txt"), "one");
    EXPECT_FALSE(exists(dest + "two.txt"));
    EXPECT_FALSE(exists(dest + "three.txt"));
    // The entry before has its event, the damaged one none; the closing event shows 100.
    EXPECT_EQ(sink_.percents, (Percents{0, 100}));
  }
  // A first entry in a method other than stored and deflated: nothing, one event with 0.
  sink_.percents.clear();
  const std::string dest = root_ + "unknown_method\\";
  EXPECT_EQ(extract(archive("unknown_method_first.zip"), dest), 0);
  EXPECT_EQ(sink_.percents, (Percents{0}));
  EXPECT_FALSE(exists(dest + "packed.bin"));
  EXPECT_FALSE(exists(dest + "after.txt"));
}

// File calls that fail on purpose: the N-th call of one kind on a path ending in a
// given text. Put into the component's file calls for the duration of one test.
class FailingFileCalls {
 public:
  enum Kind { create, write, short_write, folder, close };

  FailingFileCalls(Kind kind, int nth, const std::string& suffix) : saved_(file_calls) {
    rule_ = Rule{kind, nth, suffix, 0, nullptr};
    file_calls.create_file = &create_file;
    file_calls.write_file = &write_file;
    file_calls.create_folder = &create_folder;
    file_calls.close_file = &close_file;
  }
  ~FailingFileCalls() { file_calls = saved_; }
  // Bytes the real WriteFile took, for the files the rule watches.
  static uint64_t bytes_written() { return rule_.bytes_written; }

 private:
  struct Rule {
    Kind kind;
    int nth;
    std::string suffix;
    int seen;
    HANDLE watched;  // the open file whose path matched
    bool full = false;
    uint64_t bytes_written = 0;
  };
  // The calls take UTF-16 names; the suffixes are GBK.
  static bool matches(LPCWSTR path) {
    const Text gbk = gbk_of_wide(path);
    const std::string p(gbk.c_str());
    return p.size() >= rule_.suffix.size() && p.compare(p.size() - rule_.suffix.size(), std::string::npos, rule_.suffix) == 0;
  }
  static HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                   DWORD flags, HANDLE templ) {
    if (rule_.kind == create && matches(path) && ++rule_.seen == rule_.nth) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(path, access, share, sa, disposition, flags, templ);
    if (matches(path) && (access & GENERIC_WRITE)) rule_.watched = h;
    return h;
  }
  static BOOL WINAPI write_file(HANDLE h, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (h == rule_.watched && (rule_.kind == write || rule_.kind == short_write)) {
      if (!rule_.full && ++rule_.seen == rule_.nth) {
        rule_.full = true;
        if (rule_.kind == short_write) {
          const BOOL ok = WriteFile(h, bytes, size / 2, written, overlapped);
          rule_.bytes_written += *written;
          return ok;
        }
      }
      if (rule_.full) {
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
    }
    const BOOL ok = WriteFile(h, bytes, size, written, overlapped);
    if (h == rule_.watched) rule_.bytes_written += *written;
    return ok;
  }
  static BOOL WINAPI close_file(HANDLE h) {
    const BOOL closed = CloseHandle(h);
    if (h == rule_.watched) {
      rule_.watched = nullptr;
      if (rule_.kind == close && ++rule_.seen == rule_.nth) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
    }
    return closed;
  }
  static BOOL WINAPI create_folder(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
    if (rule_.kind == folder && matches(path) && ++rule_.seen == rule_.nth) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    return CreateDirectoryW(path, sa);
  }

  static Rule rule_;
  FileCalls saved_;
};
FailingFileCalls::Rule FailingFileCalls::rule_;

TEST_F(ZipComponentTest, DiskFaultsEndWithZeroAndNothingCountsAsWrittenThatWasNot) {
  // faults.zip: d/, d/one.txt, d/e/, d/e/big.bin (100,000 bytes: seven 16 KiB chunks),
  // d/last.txt. Every fault ends the extraction at its entry with 0: the entries before
  // it have their events, the one that failed has none, nothing after it is written.
  using F = FailingFileCalls;
  const Percents before_big = {0, 20, 40, 100};
  struct Case {
    const char* what;
    F::Kind kind;
    int nth;
    const char* suffix;
    Percents events;
    uint64_t bytes_of_big;  // what reached the disk of big.bin
    const char* absent;
  } cases[] = {
      {"the file cannot be created", F::create, 1, "big.bin", before_big, 0, "d\\e\\big.bin"},
      {"the first write fails", F::write, 1, "big.bin", before_big, 0, "d\\last.txt"},
      {"a later write fails", F::write, 3, "big.bin", before_big, 2 * 16384, "d\\last.txt"},
      {"a write takes half and the next nothing", F::short_write, 1, "big.bin", before_big, 8192, "d\\last.txt"},
      {"closing reports a lost write", F::close, 1, "big.bin", before_big, 100000, "d\\last.txt"},
      {"a folder entry cannot be made", F::folder, 1, "d\\e\\", {0, 20, 100}, 0, "d\\e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.percents.clear();
    const std::string dest = root_ + std::to_string(&c - cases) + "\\";
    {
      FailingFileCalls faults(c.kind, c.nth, c.suffix);
      EXPECT_EQ(extract(archive("faults.zip"), dest), 0);
      EXPECT_EQ(FailingFileCalls::bytes_written(), c.bytes_of_big);
    }
    EXPECT_EQ(sink_.percents, c.events);
    EXPECT_EQ(read_file(dest + "d\\one.txt"), "one");
    EXPECT_FALSE(exists(dest + c.absent));
  }
}

TEST_F(ZipComponentTest, FileTimesFromDosTimeAndExtendedTimestamp) {
  ASSERT_EQ(extract(archive("times.zip"), root_), 1);
  const uint64_t dos = local_to_utc(kDosTime);
  struct Case {
    const char* name;
    uint64_t write, access;
  } cases[] = {
      {"dos_only.txt", dos, dos},
      {"ut_all.txt", utc(kMtime), utc(kAtime)},
      {"ut_write.txt", utc(kMtime), dos},  // after a field of another kind
      {"ut_short.txt", utc(kMtime), dos},  // flags promise an access time the field lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileTimes times = file_times(root_ + c.name);
    EXPECT_EQ(times.write, c.write);
    EXPECT_EQ(times.access, c.access);
  }
  // An invalid DOS date gives no time: the file keeps the time it was written.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t written = file_times(root_ + "dos_invalid.txt").write;
  const uint64_t ten_minutes = 10ULL * 60 * 10000000;
  EXPECT_LT(as_u64(now) - written, ten_minutes);
}

TEST_F(ZipComponentTest, GbkNamesAreWrittenAsStored) {
  EXPECT_EQ(extract(archive("gbk_names.zip"), root_), 1);
  // The source is compiled to GBK: these literals are the archive's bytes.
  EXPECT_TRUE(attributes(root_ + "中文目录") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(read_file(root_ + "中文目录\\说明.txt"), "说明");
  EXPECT_EQ(read_file(root_ + "\x81\x5c表.txt"), "trail byte 5C");
  // Nothing else was made, for instance at a 0x5C trail byte taken for a separator.
  EXPECT_EQ(list_folder(root_), (std::vector<std::string>{"\x81\x5c表.txt", "中文目录"}));
}

TEST_F(ZipComponentTest, NamesLeavingTheDestinationAreRefused) {
  // leaves_N.zip: "first.txt", then a name with a ".." component or a ":".
  const std::string dest = root_ + "a\\b\\dest\\";
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    sink_.percents.clear();
    EXPECT_EQ(extract(archive("leaves_" + std::to_string(i) + ".zip"), dest), 0);
    EXPECT_EQ(sink_.percents, (Percents{0, 100}));
    EXPECT_EQ(read_file(dest + "first.txt"), "first");
    for (const std::string& outside : {root_ + "a\\b\\escaped.txt", root_ + "a\\escaped.txt", root_ + "escaped.txt",
                                       std::string("C:\\escaped.txt"), dest + "stream.txt"})
      EXPECT_FALSE(exists(outside)) << outside;
  }
}

TEST_F(ZipComponentTest, UnusualNamesThatStayInsideAreExtracted) {
  EXPECT_EQ(extract(archive("inside_names.zip"), root_ + "dest"), 1);
  EXPECT_EQ(read_file(root_ + "dest\\rooted.txt"), "rooted");  // a leading "/" stays inside
  EXPECT_EQ(read_file(root_ + "dest\\a..b\\c..txt"), "dots");
  EXPECT_EQ(read_file(root_ + "dest\\...txt"), "three dots");
  EXPECT_EQ(read_file(root_ + "dest\\here.txt"), "here");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    fprintf(stderr, "usage: zip_component_test ARCHIVES_FOLDER HOLD_FILE_EXE\n");
    return 2;
  }
  g_archives = argv[1];
  g_hold_file = argv[2];
  return RUN_ALL_TESTS();
}
