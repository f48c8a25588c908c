#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "package/install_package.h"
#include "package/names.h"
#include "tests/common/package_builder.h"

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
  EXPECT_STREQ(package_defaults::kDefaultLicenseTitle, "许可协议");
  EXPECT_STREQ(package_defaults::kDefaultLicenseText, "软件使用许可协议：无");
  EXPECT_STREQ(package_defaults::kDefaultInstallTitle, "安装");
  EXPECT_STREQ(package_defaults::kDefaultInstallText, "欢迎软件安装使用本软件");
}

TEST(InstallPackage, ReadsEveryFieldInAnyOrder) {
  PackageBuilder b = full_package("PK\3\4archive");
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(b.sections.begin(), b.sections.end(), random);
    PackageReading r = read(b.build());
    ASSERT_EQ(r.status, PackageStatus::kSound);
    const InstallerSettings& s = r.settings;
    EXPECT_EQ(string_of(s.archive), "PK\3\4archive");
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

TEST(InstallPackage, FieldsOfAMappedPackageAreViewsIntoIt) {
  const std::string package = full_package(std::string(100000, 'Z')).build();
  ByteString view = ByteString::view_of(package.data(), static_cast<int32_t>(package.size()));
  PackageReading r = read_install_package(view);
  ASSERT_EQ(r.status, PackageStatus::kSound);
  EXPECT_TRUE(r.settings.archive.is_view());
  EXPECT_GE(r.settings.archive.data(), reinterpret_cast<const uint8_t*>(package.data()));
}

}  // namespace
