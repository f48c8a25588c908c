#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "package/install_package.h"
#include "package/names.h"
#include "package/stored_package.h"
#include "tools/mkinstaller/package_writer.h"

namespace {

namespace n = package_names;

std::string as_string(const ByteString& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }
std::string as_string(const Text& t) { return std::string(t.c_str(), t.len()); }

using S = InstallerSettings;

PackageContents sample() {
  PackageContents c;
  c[&S::archive] = "PK\3\4 pretend archive";
  c[&S::license_title] = "\xCA\xBE\xC0\xFD";
  c[&S::license_text] = "line 1\r\nline 2";
  c[&S::install_title] = "Install";
  c[&S::install_text] = "Pick a folder";
  c[&S::icon] = std::string("\0\0\1\0<x>", 7);
  c[&S::cover] = std::string("BM\0\1", 4);
  c[&S::run_after_install] = "app\\run.exe -x";
  c[&S::kill_before_install] = "a.exe,b.exe";
  c[&S::desktop_shortcut] = "app\\run.exe|Name|Description";
  c[&S::software_name] = "\xC8\xED\xBC\xFE";
  c[&S::error_page_url] = "https://example.com/help";
  return c;
}

std::string error_of(const PackageContents& c) {
  try {
    build_package(c);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(PackageWriter, TheInstallersReaderFindsEveryFieldAsWritten) {
  PackageContents c = sample();
  std::vector<uint8_t> package = build_package(c);
  const ByteString view = ByteString::view_of(package.data(), static_cast<int32_t>(package.size()));
  PackageReading r = read_install_package(view);
  ASSERT_EQ(r.status, PackageStatus::kSound);
  const InstallerSettings& s = r.settings;
  EXPECT_EQ(as_string(package_part(view, s.archive)), c[&S::archive]);
  EXPECT_EQ(as_string(s.license_title), c[&S::license_title]);
  EXPECT_EQ(as_string(s.license_text), c[&S::license_text]);
  EXPECT_EQ(as_string(s.install_title), c[&S::install_title]);
  EXPECT_EQ(as_string(s.install_text), c[&S::install_text]);
  EXPECT_EQ(as_string(s.icon), c[&S::icon]);
  EXPECT_EQ(as_string(s.cover), c[&S::cover]);
  EXPECT_EQ(as_string(s.run_after_install), c[&S::run_after_install]);
  EXPECT_EQ(as_string(s.kill_before_install), c[&S::kill_before_install]);
  EXPECT_EQ(as_string(s.desktop_shortcut), c[&S::desktop_shortcut]);
  EXPECT_EQ(as_string(s.software_name), c[&S::software_name]);
  EXPECT_EQ(as_string(s.error_page_url), c[&S::error_page_url]);

  StoredPackage stored = read_stored_package(package.data(), package.size());
  EXPECT_TRUE(stored.check_matches);
  EXPECT_EQ(stored.stored_check_text.len(), 54);
  EXPECT_EQ(as_string(stored.sections[2]), c[&S::license_text]);
}

TEST(PackageWriter, EmptyTextsAreLeftEmptyForTheInstallersDefaults) {
  PackageContents c;
  c[&S::archive] = "PK\3\4";
  std::vector<uint8_t> package = build_package(c);
  PackageReading r = read_install_package(ByteString::view_of(package.data(), static_cast<int32_t>(package.size())));
  ASSERT_EQ(r.status, PackageStatus::kSound);
  EXPECT_STREQ(r.settings.license_title.c_str(), package_defaults::kDefaultLicenseTitle);
  EXPECT_TRUE(r.settings.software_name.empty());
}

TEST(PackageWriter, RefusesTagBytesInAnySectionNamingSectionTagAndOffset) {
  PackageContents in_text = sample();
  in_text[&S::license_text] = std::string("0123<") + n::kIconName + ">";
  std::string message = error_of(in_text);
  EXPECT_NE(message.find("license text"), std::string::npos) << message;
  EXPECT_NE(message.find("<软件图标>"), std::string::npos) << message;
  EXPECT_NE(message.find("offset 4"), std::string::npos) << message;

  PackageContents in_archive = sample();
  std::string tag = std::string("</") + n::kCheckName + ">";
  in_archive[&S::archive].insert(10, tag);
  message = error_of(in_archive);
  EXPECT_NE(message.find("archive"), std::string::npos) << message;
  EXPECT_NE(message.find("</完整性校验>"), std::string::npos) << message;
  EXPECT_NE(message.find("offset 10"), std::string::npos) << message;

  PackageContents own_end_tag = sample();
  own_end_tag[&S::software_name] = std::string("x</") + n::kSoftwareNameName + ">";
  EXPECT_NE(error_of(own_end_tag).find("software name"), std::string::npos);
}

TEST(PackageWriter, FindsEveryTagOfTheFormatAndNothingThatOnlyLooksLikeOne) {
  const char* all[] = {n::kInstallDataName, n::kCheckName, n::kArchiveName, n::kLicenseTitleName,
                       n::kLicenseTextName, n::kInstallTitleName, n::kInstallTextName, n::kIconName,
                       n::kCoverName, n::kRunAfterInstallName, n::kKillBeforeInstallName,
                       n::kDesktopShortcutName, n::kSoftwareNameName, n::kErrorPageUrlName};
  std::string name;
  bool closing;
  size_t offset;
  for (const char* tag : all) {
    for (bool end : {false, true}) {
      std::string content = std::string("ab<") + (end ? "/" : "") + tag + ">cd";
      ASSERT_TRUE(find_tag_bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size(), &name, &closing, &offset));
      EXPECT_EQ(name, tag);
      EXPECT_EQ(closing, end);
      EXPECT_EQ(offset, 2u);
    }
  }
  for (std::string near : {std::string("<") + n::kIconName, std::string("< ") + n::kIconName + ">",
                           std::string("<") + n::kIconName + " >", std::string("<<>/>")}) {
    EXPECT_FALSE(find_tag_bytes(reinterpret_cast<const uint8_t*>(near.data()), near.size(), &name, &closing, &offset)) << near;
  }
}

TEST(PackageWriter, RefusesNulInTextsAndAnEmptyArchive) {
  PackageContents nul = sample();
  nul[&S::install_text] = std::string("cut\0here", 8);
  std::string message = error_of(nul);
  EXPECT_NE(message.find("install text"), std::string::npos) << message;
  EXPECT_NE(message.find("offset 3"), std::string::npos) << message;

  PackageContents empty = sample();
  empty[&S::archive].clear();
  EXPECT_FALSE(error_of(empty).empty());
}

TEST(PackageWriter, StoredPackageShowsAMismatchAndTheSectionsAllTheSame) {
  std::vector<uint8_t> package = build_package(sample());
  package[40] ^= 1;  // inside the install data
  StoredPackage stored = read_stored_package(package.data(), package.size());
  EXPECT_FALSE(stored.check_matches);
  EXPECT_NE(as_string(stored.stored_check_text), as_string(stored.computed_check_text));
  EXPECT_EQ(as_string(stored.sections[10]), sample()[&S::software_name]);
}

}  // namespace
