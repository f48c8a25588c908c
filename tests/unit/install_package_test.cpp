#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>

#include "package/install_package.h"
#include "package/names.h"
#include "package/stored_package.h"
#include "tests/common/copying_views.h"
#include "tests/common/package_builder.h"
#include "tests/common/plain_reader.h"

namespace {

namespace n = package_names;

PackageReading read(const std::string& package) { return read_install_package(bytes_of(package)); }

TEST(InstallPackage, TheNamesAreTheirGbkBytes) {
  // This file is compiled with a GBK execution character set.
  EXPECT_STREQ(n::kInstallDataName, "安装数据");
  EXPECT_STREQ(n::kCheckName, "完整性校验");
  EXPECT_STREQ(n::kArchiveName, "安装程序文件");
  EXPECT_STREQ(n::kLicenseTitleName, "许可协议标题");
  EXPECT_STREQ(n::kLicenseTextName, "许可协议内容");
  EXPECT_STREQ(n::kInstallTitleName, "安装协议标题");
  EXPECT_STREQ(n::kInstallTextName, "安装协议内容");
  EXPECT_STREQ(n::kIconName, "软件图标");
  EXPECT_STREQ(n::kCoverName, "软件封面");
  EXPECT_STREQ(n::kRunAfterInstallName, "安装后运行");
  EXPECT_STREQ(n::kKillBeforeInstallName, "安装前结束进程");
  EXPECT_STREQ(n::kDesktopShortcutName, "创建桌面快捷方式");
  EXPECT_STREQ(n::kSoftwareNameName, "软件名称");
  EXPECT_STREQ(n::kErrorPageUrlName, "安装出错打开指定网页");
  EXPECT_STREQ(n::kUninstallName, "卸载信息");
  EXPECT_STREQ(package_defaults::kDefaultLicenseTitle, "许可协议");
  EXPECT_STREQ(package_defaults::kDefaultLicenseText, "软件使用许可协议：无");
  EXPECT_STREQ(package_defaults::kDefaultInstallTitle, "安装");
  EXPECT_STREQ(package_defaults::kDefaultInstallText, "欢迎软件安装使用本软件");
}

TEST(InstallPackage, TheSettingsTableHoldsEachSectionOnceInTheFormatsOrder) {
  const char* const order[] = {n::kArchiveName,          n::kLicenseTitleName,    n::kLicenseTextName,
                               n::kInstallTitleName,     n::kInstallTextName,     n::kIconName,
                               n::kCoverName,            n::kRunAfterInstallName, n::kKillBeforeInstallName,
                               n::kDesktopShortcutName,  n::kSoftwareNameName,    n::kErrorPageUrlName,
                               n::kUninstallName};
  ASSERT_EQ(kSettingCount, 13);
  for (int i = 0; i < kSettingCount; ++i) {
    EXPECT_STREQ(kSettings[i].tag, order[i]);
    EXPECT_STREQ(kSettingTags[i], order[i]);
    for (int j = 0; j < i; ++j) EXPECT_STRNE(kSettings[i].key, kSettings[j].key);
  }
}

TEST(InstallPackage, TheStoredReadingShowsEverySectionAsStoredWithoutDefaults) {
  PackageBuilder b;
  b.add(n::kLicenseTitleName, "").add(n::kSoftwareNameName, std::string("Soft\0ware", 9));
  const std::string package = b.build();
  StoredPackage stored = read_stored_package(reinterpret_cast<const uint8_t*>(package.data()), package.size());
  EXPECT_TRUE(stored.has_install_data);
  EXPECT_TRUE(stored.check_matches);  // though the installer refuses it: no archive
  EXPECT_EQ(string_of(stored.stored_check_text), b.check_text());
  const int title = setting_row(&InstallerSettings::license_title);
  const int name = setting_row(&InstallerSettings::software_name);
  for (int i = 0; i < kSettingCount; ++i) EXPECT_EQ(stored.present[i], i == title || i == name) << i;
  EXPECT_TRUE(stored.sections[title].empty());
  EXPECT_EQ(string_of(stored.sections[name]), std::string("Soft\0ware", 9));

  const std::string damaged = b.build_with_check("not the check text");
  stored = read_stored_package(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
  EXPECT_FALSE(stored.check_matches);
  EXPECT_EQ(string_of(stored.computed_check_text), b.check_text());
  EXPECT_EQ(string_of(stored.sections[name]), std::string("Soft\0ware", 9));
}

// The no-shortcut section says what it says by being there: empty, and wherever it lies
// in the install data. A package without it makes its shortcut as every package before.
TEST(InstallPackage, TheNoShortcutSectionTurnsTheShortcutOffByBeingThere) {
  EXPECT_STREQ(n::kNoDesktopShortcutName, "不创建桌面快捷方式");
  const PackageBuilder without = full_package("PK\3\4archive");
  struct Case {
    const char* what;
    PackageBuilder package;
    bool wanted;
  } cases[] = {
      {"without it", without, true},
      {"after the others", PackageBuilder(without).add(n::kNoDesktopShortcutName, ""), false},
      {"first", PackageBuilder().add(n::kNoDesktopShortcutName, "").add(n::kArchiveName, "PK\3\4archive"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package = c.package.build();
    const PackageReading reading = read(package);
    ASSERT_EQ(reading.status, PackageStatus::kSound);
    EXPECT_EQ(reading.settings.desktop_shortcut_wanted, c.wanted);
    const StoredPackage stored = read_stored_package(reinterpret_cast<const uint8_t*>(package.data()), package.size());
    EXPECT_EQ(stored.no_shortcut_present, !c.wanted);
  }
}

TEST(InstallPackage, ReadsEveryFieldInAnyOrder) {
  PackageBuilder b = full_package("PK\3\4archive");
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(b.sections.begin(), b.sections.end(), random);
    const std::string package = b.build();
    PackageReading r = read(package);
    ASSERT_EQ(r.status, PackageStatus::kSound);
    const InstallerSettings& s = r.settings;
    EXPECT_EQ(string_of(package_part(bytes_of(package), s.archive)), "PK\3\4archive");
    EXPECT_EQ(string_of(s.license_title), "License title");
    EXPECT_EQ(string_of(s.license_text), "License text");
    EXPECT_EQ(string_of(s.install_title), "Install title");
    EXPECT_EQ(string_of(s.install_text), "Install text");
    EXPECT_EQ(string_of(s.icon), std::string("ICON\0bytes", 10));
    EXPECT_EQ(string_of(s.cover), std::string("BM\0\1cover", 9));
    EXPECT_EQ(string_of(s.run_after_install), "app\\run.exe -x");
    EXPECT_EQ(string_of(s.kill_before_install), "a.exe,b.exe");
    EXPECT_EQ(string_of(s.desktop_shortcut), "app\\run.exe|Name|Description");
    EXPECT_EQ(string_of(s.software_name), "Software");
    EXPECT_EQ(string_of(s.error_page_url), "http://example.com/error");
  }
}

TEST(InstallPackage, PageTextsTakeTheirDefaults) {
  // Missing, empty and NUL-led sections are all "empty"; a NUL in the middle cuts.
  PackageBuilder b;
  b.add(n::kArchiveName, "PK")
      .add(n::kLicenseTitleName, "")
      .add(n::kLicenseTextName, std::string("\0text", 5))
      .add(n::kSoftwareNameName, std::string("Soft\0ware", 9));
  PackageReading r = read(b.build());
  ASSERT_EQ(r.status, PackageStatus::kSound);
  EXPECT_EQ(string_of(r.settings.license_title), "许可协议");
  EXPECT_EQ(string_of(r.settings.license_text), "软件使用许可协议：无");
  EXPECT_EQ(string_of(r.settings.install_title), "安装");
  EXPECT_EQ(string_of(r.settings.install_text), "欢迎软件安装使用本软件");
  EXPECT_EQ(string_of(r.settings.software_name), "Soft");
  EXPECT_TRUE(r.settings.icon.empty());
  EXPECT_TRUE(r.settings.run_after_install.empty());
}

TEST(InstallPackage, DamagedPackagesFailTheCheck) {
  PackageBuilder b = full_package("PK archive");
  const std::string sound = b.build();
  const std::string data = tagged(n::kInstallDataName, b.install_data());
  std::string upper = b.check_text();
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const std::string cases[] = {
      "",                                                       // no sections at all
      data,                                                     // no check section
      tagged(n::kCheckName, b.check_text()),                    // no install data
      data + tagged(n::kCheckName, ""),                         // empty check text
      b.build_with_check(upper),                                // upper-case hex
      b.build_with_check(b.check_text() + "\r\n"),              // a line break after it
      sound.substr(0, sound.size() - 3),                        // truncated end tag
      std::string(sound).replace(40, 1, "#"),                   // one byte of the data changed
  };
  for (const std::string& package : cases) {
    PackageReading r = read(package);
    EXPECT_EQ(r.status, PackageStatus::kCheckMismatch) << package;
    EXPECT_EQ(r.computed_check_text.len(), 54);
  }
  // Without install data the computed text is that of empty data.
  EXPECT_EQ(string_of(read("").computed_check_text), PackageBuilder().check_text());
}

TEST(InstallPackage, TheCheckCoversOnlyTheInstallData) {
  PackageBuilder b = full_package("PK");
  EXPECT_EQ(read("garbage before" + b.build() + "and after").status, PackageStatus::kSound);
}

TEST(InstallPackage, AnEmptyArchiveStopsAfterTheCheck) {
  for (PackageBuilder b : {PackageBuilder().add(n::kLicenseTitleName, "t"),
                           PackageBuilder().add(n::kArchiveName, "").add(n::kLicenseTitleName, "t")}) {
    PackageReading r = read(b.build());
    EXPECT_EQ(r.status, PackageStatus::kEmptyArchive);
    EXPECT_TRUE(r.settings.license_title.empty());  // nothing else is read
  }
  // A start tag without its end tag gives an empty section as well.
  std::string data = "<" + std::string(n::kArchiveName) + ">PK";
  PackageBuilder raw;
  std::string package = tagged(n::kInstallDataName, data) +
                        tagged(n::kCheckName, string_of(compute_check_text(bytes_of(data))));
  EXPECT_EQ(read(package).status, PackageStatus::kEmptyArchive);
}

TEST(InstallPackage, TagBytesInsideAContentAreTakenAsTags) {
  // The format has no escaping: a later section's start tag inside the archive is read
  // as that section, first occurrence first.
  PackageBuilder b;
  b.add(n::kArchiveName, "PK" + tagged(n::kSoftwareNameName, "inside") + "rest")
      .add(n::kSoftwareNameName, "outside");
  PackageReading r = read(b.build());
  ASSERT_EQ(r.status, PackageStatus::kSound);
  EXPECT_EQ(string_of(r.settings.software_name), "inside");
  // The install data's own end tag inside the archive cuts the install data short.
  PackageBuilder cut;
  cut.add(n::kArchiveName, "PK</" + std::string(n::kInstallDataName) + ">tail");
  EXPECT_EQ(read(cut.build()).status, PackageStatus::kCheckMismatch);
}

// A view of the search reaches the longest tag of the format, less one byte, beyond its
// window: "</安装出错打开指定网页>", ten GBK characters.
constexpr int32_t kLongestTag = 2 * 10 + 3;

// A window that cannot be mapped reads as missing bytes: the package is damaged.
class FailingViews : public ByteViews {
 public:
  FailingViews(const std::string& bytes, int64_t fail_from) : bytes_(bytes), fail_from_(fail_from) {}
  int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
  const uint8_t* map(int64_t offset, int32_t count, void** token) override {
    *token = nullptr;
    if (offset + count > fail_from_) return nullptr;
    return reinterpret_cast<const uint8_t*>(bytes_.data()) + offset;
  }
  void unmap(void*) override {}

 private:
  const std::string& bytes_;
  int64_t fail_from_;
};

TEST(InstallPackage, AWindowThatCannotBeMappedMakesThePackageDamaged) {
  const std::string package = full_package(std::string(50000, 'Z')).build();
  for (int64_t fail_from : {int64_t(10), int64_t(30000), static_cast<int64_t>(package.size()) - 3}) {
    FailingViews views(package, fail_from);
    PackageReading r = read_install_package(views, 0, views.size(), check_salt(), nullptr, 4096);
    EXPECT_EQ(r.status, PackageStatus::kCheckMismatch) << fail_from;
    EXPECT_EQ(r.computed_check_text.len(), 54);
  }
}

TEST(InstallPackage, TheArchiveStaysWhereItLiesAndTheRestIsCopied) {
  const std::string package = full_package(std::string(100000, 'Z')).build();
  ByteString view = ByteString::view_of(package.data(), static_cast<int32_t>(package.size()));
  PackageReading r = read_install_package(view);
  ASSERT_EQ(r.status, PackageStatus::kSound);
  ByteString archive = package_part(view, r.settings.archive);
  EXPECT_TRUE(archive.is_view());
  EXPECT_EQ(archive.data(), reinterpret_cast<const uint8_t*>(package.data()) + package.find(std::string(100000, 'Z')));
  EXPECT_FALSE(r.settings.icon.is_view());
  EXPECT_FALSE(r.settings.cover.is_view());
}

// Random packages from tag fragments, with inner tags also before, across and after the
// install data and outer tags inside it: the reader, which searches all sections in one
// pass, finds what one search per tag finds.
TEST(InstallPackage, AgreesWithThePlainReading) {
  const std::string outer[] = {n::kInstallDataName, n::kCheckName};
  const std::string inner[] = {n::kArchiveName, n::kSoftwareNameName, n::kLicenseTitleName, n::kIconName,
                               n::kNoDesktopShortcutName};
  std::vector<std::string> pieces = {"PK", "x", "<", "</", ">", std::string(1, '\0')};
  for (const std::string& name : inner) pieces.insert(pieces.end(), {"<" + name + ">", "</" + name + ">", "<" + name});
  const size_t inner_pieces = pieces.size();
  for (const std::string& name : outer) pieces.insert(pieces.end(), {"<" + name + ">", "</" + name + ">"});
  std::mt19937 random(23);
  auto fragments = [&](int most, bool outer_tags = true) {
    std::string out;
    const size_t choices = outer_tags ? pieces.size() : inner_pieces;
    for (int i = static_cast<int>(random() % (most + 1)); i > 0; --i) out += pieces[random() % choices];
    return out;
  };
  int sound = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string data = (round % 2 ? tagged(n::kArchiveName, fragments(2, false)) : "") + fragments(10, round % 4 == 0);
    const std::string check = string_of(compute_check_text(bytes_of(data)));
    const std::string package = fragments(round % 3 ? 0 : 3) + tagged(n::kInstallDataName, data) +
                                fragments(round % 5 ? 0 : 2) + tagged(n::kCheckName, check) + fragments(1);
    const ByteString bytes = bytes_of(package);
    const PackageReading r = read_install_package(bytes);
    const PackageReading plain = plain_reading(bytes);
    ASSERT_TRUE(same_reading(r, plain)) << package;
    // The same package behind other bytes of a file, read through windows of a few bytes,
    // mapped or copied.
    const std::string file = "MZ<" + std::string(n::kArchiveName) + ">" + package + "</" + n::kCheckName + ">";
    const int64_t at = static_cast<int64_t>(file.find(package, 1));
    const int32_t view_size = 1 + round % 13;
    CopyingViews views(file.data(), static_cast<int64_t>(file.size()), view_size + kLongestTag - 1,
                       round % 2 ? CopyingViews::Reading::copies : CopyingViews::Reading::maps);
    PackageReading windowed = read_install_package(views, at, static_cast<int64_t>(package.size()), check_salt(),
                                                   nullptr, view_size);
    EXPECT_FALSE(views.oversized());
    windowed.settings.archive.offset -= windowed.settings.archive.empty() ? 0 : at;
    ASSERT_TRUE(same_reading(windowed, plain)) << package << " in views of " << view_size;
    sound += r.status == PackageStatus::kSound;
  }
  EXPECT_GT(sound, 2000);  // the cases reach the settings, not only the check
}

// Runs the work on a thread of its own, at once on the caller's thread, or not at all.
class ThreadSide : public SideWork {
 public:
  bool start(void (*work)(void*), void* context) override {
    thread_ = std::thread(work, context);
    return true;
  }
  void wait() override { thread_.join(); }

 private:
  std::thread thread_;
};
class InlineSide : public SideWork {
 public:
  bool start(void (*work)(void*), void* context) override {
    work(context);
    return true;
  }
  void wait() override {}
};
class RefusingSide : public SideWork {
 public:
  bool start(void (*)(void*), void*) override { return false; }
  void wait() override { ADD_FAILURE() << "wait without start"; }
};

// A large package is verified while the sections are searched beside it, from a guess of
// where the install data lies. Whether the guess holds or not, and whether the side work
// runs or not, the reading is the plain one.
TEST(InstallPackage, VerifyingBesideTheSearchReadsTheSame) {
  std::mt19937 random(5);
  std::string archive(5 << 20, '\0');
  for (char& c : archive) c = static_cast<char>(random() % 255 + 1);  // any byte but NUL
  const std::string cut = "</" + std::string(n::kInstallDataName) + ">";
  const std::string garbage(8192, 'g');
  struct Variant {
    const char* what;
    std::string package;
    PackageStatus status;
  };
  std::string early_end = archive;
  early_end.replace(1000, cut.size(), cut);
  const std::string sound = full_package(archive).build();
  std::string damaged = sound;
  damaged[3 << 20] ^= 1;
  const Variant variants[] = {
      {"sound", sound, PackageStatus::kSound},
      {"end tag inside the archive", full_package(early_end).build(), PackageStatus::kCheckMismatch},
      {"inner section before the data", tagged(n::kSoftwareNameName, "before") + sound, PackageStatus::kSound},
      {"garbage after the check", sound + garbage, PackageStatus::kSound},
      {"garbage before the data", garbage + sound, PackageStatus::kSound},
      {"a changed byte", damaged, PackageStatus::kCheckMismatch},
  };
  ThreadSide thread;
  InlineSide inline_side;
  RefusingSide refusing;
  SideWork* const sides[] = {nullptr, &thread, &inline_side, &refusing};
  for (const Variant& v : variants) {
    const ByteString view = ByteString::view_of(v.package.data(), static_cast<int32_t>(v.package.size()));
    const PackageReading plain = plain_reading(view);
    EXPECT_EQ(plain.status, v.status) << v.what;
    for (SideWork* side : sides) EXPECT_TRUE(same_reading(read_install_package(view, side), plain)) << v.what;
    // Through windows far smaller than the package, mapped or copied, on both threads at
    // once: the digest over hundreds of views, the search with tags cut between them.
    const int32_t view_size = 12345;
    for (const CopyingViews::Reading reading : {CopyingViews::Reading::maps, CopyingViews::Reading::copies}) {
      for (SideWork* side : sides) {
        CopyingViews views(v.package.data(), static_cast<int64_t>(v.package.size()), view_size + kLongestTag - 1,
                           reading);
        PackageReading windowed = read_install_package(views, 0, views.size(), check_salt(), side, view_size);
        EXPECT_TRUE(same_reading(windowed, plain)) << v.what << " in views";
        EXPECT_FALSE(views.oversized()) << v.what;
        EXPECT_GT(views.views(), 400) << v.what;
      }
    }
    // A source that copies is read in pieces of kCopyPiece, however large the views may be.
    for (SideWork* side : sides) {
      CopyingViews views(v.package.data(), static_cast<int64_t>(v.package.size()), kCopyPiece + kLongestTag - 1,
                         CopyingViews::Reading::copies);
      EXPECT_TRUE(same_reading(read_install_package(views, 0, views.size(), check_salt(), side), plain)) << v.what;
      EXPECT_FALSE(views.oversized()) << v.what;
    }
  }
}

}  // namespace
