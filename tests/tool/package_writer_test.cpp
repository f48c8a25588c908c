#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "package/install_package.h"
#include "package/names.h"
#include "package/stored_package.h"
#include "package/embedded_frame.h"
#include "tests/tool/temp_folder.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/installer_file/installer_image.h"
#include "tools/mkinstaller/installer_file/package_writer.h"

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

// One step of an archive written into the installer file: bytes, or a held part that
// is patched and released.
struct ArchiveStep {
  enum Kind { kWrite, kHold, kPatch, kRelease } kind;
  std::string bytes;
  uint64_t offset = 0;
};

uint64_t replay(ArchiveSink& sink, const std::vector<ArchiveStep>& steps) {
  uint64_t size = 0;
  for (const ArchiveStep& step : steps) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(step.bytes.data());
    switch (step.kind) {
      case ArchiveStep::kWrite: sink.write(bytes, step.bytes.size()); size += step.bytes.size(); break;
      case ArchiveStep::kHold: sink.hold(); break;
      case ArchiveStep::kPatch: sink.patch(step.offset, bytes, step.bytes.size()); break;
      case ArchiveStep::kRelease: sink.release(); break;
    }
  }
  return size;
}

std::string file_error_of(const std::filesystem::path& out, const PackageContents& c, const std::vector<ArchiveStep>& steps) {
  try {
    write_installer_package(out, stub_image_of(embedded_stub()), c, [&](ArchiveSink& sink) { return replay(sink, steps); });
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(PackageWriter, TheStreamedInstallerIsThePackageInMemoryBehindTheStub) {
  // The archive arrives in pieces, one part of it held and patched, as a split entry's is.
  TempFolder temp;
  PackageContents c = sample();
  const std::string archive = c[&S::archive];
  std::vector<ArchiveStep> steps = {{ArchiveStep::kWrite, archive.substr(0, 3)},
                                    {ArchiveStep::kHold, ""},
                                    {ArchiveStep::kWrite, std::string(5, '?')},
                                    {ArchiveStep::kWrite, archive.substr(8)},
                                    {ArchiveStep::kPatch, archive.substr(3, 5), 3},
                                    {ArchiveStep::kRelease, ""}};
  const std::filesystem::path out = temp / "setup.exe";
  WrittenInstaller written =
      write_installer_package(out, stub_image_of(embedded_stub()), c, [&](ArchiveSink& sink) { return replay(sink, steps); });
  EXPECT_EQ(written.archive_size, archive.size());
  const std::vector<uint8_t> expected = installer_bytes(embedded_stub(), build_package(c));
  EXPECT_TRUE(read_file_bytes(out) == expected);
  EXPECT_EQ(written.package_size, expected.size() - stub_image_of(embedded_stub()).size() - kFrameHeaderSize);
  EXPECT_FALSE(std::filesystem::exists(temp / "setup.exe.partial"));
}

TEST(PackageWriter, TheStreamedArchiveIsSearchedForTagsAcrossEveryPiece) {
  const std::string tag = std::string("<") + n::kCoverName + ">";
  struct Case {
    const char* what;
    std::vector<ArchiveStep> steps;
  } cases[] = {
      {"in one write", {{ArchiveStep::kWrite, "PK\3\4 ab" + tag}}},
      {"across two writes", {{ArchiveStep::kWrite, "PK\3\4 ab" + tag.substr(0, 3)}, {ArchiveStep::kWrite, tag.substr(3)}}},
      {"across three writes",
       {{ArchiveStep::kWrite, "PK\3\4 ab" + tag.substr(0, 1)}, {ArchiveStep::kWrite, tag.substr(1, 2)},
        {ArchiveStep::kWrite, tag.substr(3) + "xyz"}}},
      {"in a held part",
       {{ArchiveStep::kWrite, "PK\3\4 "}, {ArchiveStep::kHold, ""}, {ArchiveStep::kWrite, "ab" + tag.substr(0, 2)},
        {ArchiveStep::kWrite, tag.substr(2)}, {ArchiveStep::kRelease, ""}}},
      {"made by a patch",
       {{ArchiveStep::kWrite, "PK\3\4 "}, {ArchiveStep::kHold, ""}, {ArchiveStep::kWrite, "ab" + std::string(tag.size(), '-')},
        {ArchiveStep::kPatch, tag, 7}, {ArchiveStep::kRelease, ""}}},
  };
  for (const Case& k : cases) {
    TempFolder temp;
    std::string message = file_error_of(temp / "setup.exe", sample(), k.steps);
    EXPECT_NE(message.find("<软件封面>"), std::string::npos) << k.what << ": " << message;
    EXPECT_NE(message.find("offset 7"), std::string::npos) << k.what << ": " << message;
    // A failed build leaves nothing under either name.
    EXPECT_FALSE(std::filesystem::exists(temp / "setup.exe")) << k.what;
    EXPECT_FALSE(std::filesystem::exists(temp / "setup.exe.partial")) << k.what;
  }
}

}  // namespace
