#include <gtest/gtest.h>

#include <string>

#include "package/check_text.h"
#include "package/install_record.h"
#include "tests/common/package_builder.h"

namespace {

InstallRecord sample_record() {
  InstallRecord r;
  r.software_name = "示例软件";
  r.install_folder = "D:\\Apps\\";
  r.product_folder = "示例软件";
  r.kill_before_install = "app.exe,helper.exe";
  r.shortcut = "C:\\users\\u\\Desktop\\示例.lnk";
  r.created_folders.append("示例软件");
  r.created_folders.append("示例软件\\数据");
  r.files.append("示例软件\\说明.txt");
  r.files.append("示例软件\\数据\\设置.ini");
  return r;
}

std::string text(const Text& t) { return std::string(t.c_str(), static_cast<size_t>(t.len())); }

// A record's text with a check that fits it: what someone who knows the format (and the
// build's salt) could write, so that only the rules on the paths can refuse it.
std::string with_check(const std::string& body) {
  return body + "check " + text(compute_check_text(bytes_of(body))) + "\r\n";
}

TEST(InstallRecord, WrittenAndReadBackTheSame) {
  const std::string bytes = string_of(install_record_bytes(sample_record()));
  EXPECT_EQ(bytes.substr(0, 18), "install record 1\r\n");
  InstallRecord r;
  ASSERT_TRUE(read_install_record(bytes_of(bytes), &r));
  EXPECT_EQ(text(r.software_name), "示例软件");
  EXPECT_EQ(text(r.install_folder), "D:\\Apps\\");
  EXPECT_EQ(text(r.product_folder), "示例软件");
  EXPECT_EQ(text(r.kill_before_install), "app.exe,helper.exe");
  EXPECT_EQ(text(r.shortcut), "C:\\users\\u\\Desktop\\示例.lnk");
  ASSERT_EQ(r.created_folders.count(), 2);
  EXPECT_EQ(text(r.created_folders.at(2)), "示例软件\\数据");
  ASSERT_EQ(r.files.count(), 2);
  EXPECT_EQ(text(r.files.at(1)), "示例软件\\说明.txt");

  // Without a shortcut and with the install folder made by the installation (empty
  // created folder) and a flat product (empty product folder).
  InstallRecord flat;
  flat.software_name = "S";
  flat.install_folder = "C:\\";
  flat.created_folders.append("");
  ASSERT_TRUE(read_install_record(install_record_bytes(flat), &r));
  EXPECT_TRUE(r.shortcut.empty());
  EXPECT_TRUE(r.product_folder.empty());
  ASSERT_EQ(r.created_folders.count(), 1);
  EXPECT_TRUE(r.created_folders.at(1).empty());
}

TEST(InstallRecord, ADamagedOrEditedRecordIsRefusedWhole) {
  const std::string sound = string_of(install_record_bytes(sample_record()));
  std::string edited = sound;
  edited[edited.find("说明")] ^= 1;
  std::string cut = sound.substr(0, sound.size() - 3);
  std::string nul = sound;
  nul.insert(20, 1, '\0');
  const std::string refused[] = {
      "",
      edited,                                          // one byte changed, the check kept
      cut,                                             // the check cut short
      sound.substr(0, sound.find("check ")),           // no check at all
      nul,                                             // a NUL inside
      with_check("install record 2\r\nname S\r\nfolder C:\\\r\nproduct \r\n"),  // another format
      with_check("install record 1\r\nname S\r\nfolder C:\\\r\n"),               // a line missing
      with_check("install record 1\r\nname S\r\nname T\r\nfolder C:\\\r\nproduct \r\n"),  // twice
      with_check("install record 1\r\nname S\r\nfolder C:\\\r\nproduct \r\nremove C:\\x\r\n"),  // unknown
      with_check("install record 1\r\nname S\r\nfolder C:\\\r\nproduct \r\n\r\n"),  // an empty line
      with_check("install record 1\r\nname \r\nfolder C:\\\r\nproduct \r\n"),      // no name
  };
  InstallRecord r = sample_record();
  for (const std::string& bytes : refused) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(read_install_record(bytes_of(bytes), &r));
    EXPECT_EQ(text(r.software_name), "示例软件");  // untouched
  }
}

// Paths that could lead outside the install folder: the record is refused, though its
// check is right.
TEST(InstallRecord, APathThatCouldLeaveTheInstallFolderMakesTheRecordDamaged) {
  struct Case {
    const char* line;
    bool accepted;
  };
  const Case cases[] = {
      {"file 示例软件\\说明.txt", true},
      {"file a/b.txt", true},
      {"file ..\\..\\windows\\win.ini", false},
      {"file a\\..\\..\\b", false},
      {"file a\\.\\b", false},
      {"file ..", false},
      {"file C:\\windows\\win.ini", false},  // absolute
      {"file C:win.ini", false},             // ":" after a drive: relative to the drive's folder
      {"file \\windows\\win.ini", false},    // from the root of the drive
      {"file /etc/passwd", false},
      {"file \\\\server\\share\\x", false},
      {"file a.txt:stream", false},
      {"file a\\\\b", false},                // an empty component
      {"file ", false},                      // a file with no name
      {"file a\\", false},
      {"created-folder ", true},             // the install folder itself
      {"created-folder a\\b", true},
      {"created-folder ..\\x", false},
      {"created-folder D:\\x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string body =
        std::string("install record 1\r\nname S\r\nfolder D:\\Apps\\\r\nproduct S\r\n") + c.line + "\r\n";
    InstallRecord r;
    EXPECT_EQ(read_install_record(bytes_of(with_check(body)), &r), c.accepted);
  }
}

TEST(InstallRecord, TheInstallFolderIsAbsoluteAndTheProductFolderInsideIt) {
  struct Case {
    const char* folder;
    const char* product;
    bool accepted;
  };
  const Case cases[] = {
      {"C:\\", "", true},
      {"D:\\Program Files\\", "示例软件", true},
      {"\\\\server\\share\\", "P", true},
      {"D:\\Apps", "P", false},       // no trailing "\"
      {"Apps\\", "P", false},         // relative
      {"D:Apps\\", "P", false},
      {"D:\\..\\", "P", false},
      {"D:\\Apps\\", "..\\P", false},
      {"D:\\Apps\\", "C:\\P", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string body =
        std::string("install record 1\r\nname S\r\nfolder ") + c.folder + "\r\nproduct " + c.product + "\r\n";
    InstallRecord r;
    EXPECT_EQ(read_install_record(bytes_of(with_check(body)), &r), c.accepted);
  }
}

}  // namespace
