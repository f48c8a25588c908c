#include <gtest/gtest.h>

#include <string>

#include "package/check_text.h"
#include "uninstall/install_record.h"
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
      {"file S\\说明.txt", true},
      {"file S/b.txt", true},
      {"file ..\\..\\windows\\win.ini", false},
      {"file S\\..\\..\\b", false},
      {"file S\\.\\b", false},
      {"file ..", false},
      {"file C:\\windows\\win.ini", false},  // absolute
      {"file C:win.ini", false},             // ":" after a drive: relative to the drive's folder
      {"file \\windows\\win.ini", false},    // from the root of the drive
      {"file /etc/passwd", false},
      {"file \\\\server\\share\\x", false},
      {"file S\\a.txt:stream", false},
      {"file S\\\\b", false},                // an empty component
      {"file ", false},                      // a file with no name
      {"file S\\a\\", false},
      {"created-folder ", true},             // the install folder itself
      {"created-folder S\\b", true},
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

// The check finds damage, not forgery: a record someone wrote with the salt is still read
// for what it means. It may lead only into the product beside which it lies: the product
// folder is the software's own (or none, for a flat product), every path lies under it,
// and folders are cut only where GBK has a backslash of its own. "運" is DF 5C: its second
// byte is the backslash's.
TEST(InstallRecord, ARecordIsReadForWhatItMeans) {
  struct Case {
    const char* why;
    const char* name;
    const char* folder;
    const char* product;
    const char* line;  // one more line, or ""
    bool accepted;
  };
  const Case cases[] = {
      {"a forged ancestor as the product folder", "Foo", "C:\\", "Apps\\Foo", "file Apps\\Foo\\x", false},
      {"a name that is a path", "Apps\\Foo", "C:\\", "Apps\\Foo", "file Apps\\Foo\\x", false},
      {"a name that climbs", "..", "C:\\Apps\\", "..", "file ..\\x", false},
      {"a file outside the product", "Foo", "C:\\", "Foo", "file Windows\\win.ini", false},
      {"a file beside the product's name", "Foo", "C:\\Apps\\", "Foo", "file Foox\\a", false},
      {"the product folder as a file", "Foo", "C:\\Apps\\", "Foo", "file Foo", false},
      {"a folder outside the product", "Foo", "C:\\Apps\\", "Foo", "created-folder Apps", false},
      {"the product folder made", "Foo", "C:\\Apps\\", "Foo", "created-folder Foo", true},
      {"a file in the product", "Foo", "C:\\Apps\\", "Foo", "file Foo\\x.txt", true},
      {"運 inside names", "運行", "C:\\運行软件\\", "運行", "file 運行\\運.txt", true},
      {"運 ending the name", "運", "C:\\Apps\\", "運", "file 運\\說明", true},
      {"運 ending a folder", "運", "C:\\運\\", "運", "created-folder 運\\運", true},
      {"運 ending the install folder, no backslash after it", "S", "D:\\運", "", "", false},
      {"a flat product", "S", "C:\\", "", "file a\\運\\b", true},
      {"a flat product's file ending in 運", "S", "C:\\", "", "file 運", true},
      {"a flat product's path that climbs", "S", "C:\\", "", "file ..\\x", false},
      {"the entry machine-wide", "S", "C:\\", "", "entry machine", true},
      {"the entry the user's", "S", "C:\\", "", "entry user", true},
      {"an entry elsewhere", "S", "C:\\", "", "entry both", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string body = std::string("install record 1\r\nname ") + c.name + "\r\nfolder " + c.folder +
                       "\r\nproduct " + c.product + "\r\n";
    if (*c.line) body += std::string(c.line) + "\r\n";
    InstallRecord r;
    EXPECT_EQ(read_install_record(bytes_of(with_check(body)), &r), c.accepted);
  }
}

TEST(InstallRecord, AFlatProductHasItsOwnUninstallerName) {
  InstallRecord r = sample_record();
  EXPECT_EQ(text(uninstaller_file_name(r)), "uninstall.exe");
  EXPECT_EQ(text(record_file_name(r)), "uninstall.dat");
  EXPECT_EQ(text(product_path_of(r)), "示例软件\\");
  r.product_folder = Text();
  EXPECT_EQ(text(uninstaller_file_name(r)), "uninstall-示例软件.exe");
  EXPECT_EQ(text(record_file_name(r)), "uninstall-示例软件.dat");
  EXPECT_EQ(text(product_path_of(r)), "");
  EXPECT_EQ(text(record_name_for_uninstaller("uninstall-運.exe")), "uninstall-運.dat");
  EXPECT_EQ(text(record_name_for_uninstaller("setup.txt")), "");
}

// Tens of thousands of lines, written and read back whole (the writing builds its text
// once, not line by line over the whole text).
TEST(InstallRecord, ALargeRecordRoundTrips) {
  InstallRecord r = sample_record();
  for (int i = 0; i < 40000; ++i) r.files.append(join_text({"示例软件\\運\\", text_of_int(i), ".dat"}));
  InstallRecord back;
  ASSERT_TRUE(read_install_record(install_record_bytes(r), &back));
  ASSERT_EQ(back.files.count(), r.files.count());
  EXPECT_EQ(text(back.files.at(40002)), "示例软件\\運\\39999.dat");
}

TEST(InstallRecord, TheInstallFolderIsAbsoluteAndTheProductFolderInsideIt) {
  struct Case {
    const char* folder;
    const char* product;
    bool accepted;
  };
  const Case cases[] = {
      {"C:\\", "", true},
      {"D:\\Program Files\\", "S", true},
      {"\\\\server\\share\\", "S", true},
      {"D:\\Apps", "S", false},       // no trailing "\"
      {"Apps\\", "S", false},         // relative
      {"D:Apps\\", "S", false},
      {"D:\\..\\", "S", false},
      {"D:\\Apps\\", "..\\S", false},
      {"D:\\Apps\\", "C:\\S", false},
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
