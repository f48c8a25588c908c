/*
 * Tests the uninstall section's text and its path through a package. The section is read as lines
 * split on "\n": a first line of exactly "1" asks for an uninstaller, followed by the version, the
 * publisher and the home page. uninstall_section_of writes the info back, and reading that result
 * gives the same values. read_install_package leaves settings.uninstall empty when the section is
 * missing and carries it otherwise.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/install_package.h"
#include "package/names.h"
#include "package/uninstall_info.h"
#include "tests/common/package_builder.h"

namespace {

namespace n = package_names;

TEST(UninstallInfo, TheSectionsLinesAndWhatTheyMean) {
  struct Case {
    const char* section;
    bool wanted;
    const char* version;
    const char* publisher;
    const char* home_page;
  };
  // When the first line is anything but "1", every text reads empty, even if later lines carry
  // values. With "\r\n" the first line is "1\r", so that section is not wanted.
  const Case cases[] = {
      {"", false, "", "", ""},                         // no section: no uninstaller
      {"0\n1.0\nP\nhttp://h", false, "", "", ""},       // a first line other than the wish
      {"1", true, "", "", ""},                          // the wish alone
      {"1\n\n\n", true, "", "", ""},                    // what mkinstaller writes without texts
      {"1\n2.0\n", true, "2.0", "", ""},                // missing lines read as empty
      {"1\n2.0\n示例公司\nhttp://h/示例", true, "2.0", "示例公司", "http://h/示例"},
      {"1\n2.0\nP\nhttp://h\nlater line", true, "2.0", "P", "http://h"},  // a later line is ignored
      {"1\r\n2.0", false, "", "", ""},                  // the line break is "\n" alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const UninstallInfo info = uninstall_info_of(Text(c.section));
    EXPECT_EQ(info.wanted, c.wanted);
    EXPECT_STREQ(info.version.c_str(), c.version);
    EXPECT_STREQ(info.publisher.c_str(), c.publisher);
    EXPECT_STREQ(info.home_page.c_str(), c.home_page);
    if (c.wanted) {
      // Written back, it reads the same.
      const UninstallInfo again = uninstall_info_of(uninstall_section_of(info));
      EXPECT_TRUE(again.wanted);
      EXPECT_STREQ(again.version.c_str(), c.version);
      EXPECT_STREQ(again.publisher.c_str(), c.publisher);
      EXPECT_STREQ(again.home_page.c_str(), c.home_page);
    }
  }
  EXPECT_TRUE(uninstall_section_of(UninstallInfo()).empty());
}

TEST(UninstallInfo, APackageWithoutTheSectionReadsAsBeforeAndOneWithItCarriesIt) {
  PackageBuilder without;
  without.add(n::kArchiveName, "PK\3\4archive").add(n::kSoftwareNameName, "Soft");
  PackageReading reading = read_install_package(bytes_of(without.build()));
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  // Without the section, settings.uninstall reads as not wanted, so the rest of the package reads
  // as it did.
  EXPECT_FALSE(uninstall_info_of(reading.settings.uninstall).wanted);

  // A copy of the first builder with the section added, so any difference in the reading comes
  // from the section alone, and the software name still reads "Soft".
  PackageBuilder with = without;
  with.add(n::kUninstallName, "1\n1.5\nPub\nhttp://home");
  reading = read_install_package(bytes_of(with.build()));
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  const UninstallInfo info = uninstall_info_of(reading.settings.uninstall);
  EXPECT_TRUE(info.wanted);
  EXPECT_STREQ(info.home_page.c_str(), "http://home");
  EXPECT_STREQ(reading.settings.software_name.c_str(), "Soft");
}

}  // namespace
