// The commands as a publisher runs them: the real mkinstaller binary, its exit status,
// its messages and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "package/embedded_frame.h"
#include "package/install_package.h"
#include "tests/common/package_builder.h"
#include "tests/tool/temp_folder.h"
#include "tests/tool/zip_damage.h"
#include "tools/mkinstaller/archive/from_folder.h"
#include "tools/mkinstaller/archive/solid_reader.h"

namespace {

namespace fs = std::filesystem;

// The result of one run of the tool. `status` is the exit status when the shell exited normally,
// and -1 when it ended by a signal, for example when it was killed at the address-space limit. A
// -1 never equals an expected status from 0 to 4, so a crash always fails the check.
struct Outcome {
  int status;
  std::string output;  // standard output and error together
};

// Wraps an argument in single quotes for /bin/sh and turns each single quote inside it into '\''
// (close the quote, an escaped quote, reopen it). For example, it's becomes 'it'\''s'. This way
// blanks, backslashes, pipes and CJK characters in paths and in values such as
// "bin\\app.exe|示例|说明" reach the tool as one argument, untouched by the shell.
std::string quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads a whole file as binary into a string, for comparing installers byte for byte and for
// reading the run log. A file that cannot be opened gives an empty string, because inserting the
// empty stream buffer writes nothing.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Address space enough for the tool to run, far below the 4 GiB an archive may claim.
constexpr unsigned kSmallMemory = 512 * 1024;

// Each test gets a fresh TempFolder. SetUp rebuilds the same inputs there, so a test may add files
// to the product or change its times without affecting the others.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Children started through std::system inherit this process's environment, so the fixed time
    // reaches the tool. Setting it again in every SetUp undoes an unsetenv or a different value
    // left by an earlier test.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // This layout is what later expectations count. The product folder, bin/ and these two files
    // give "4 entries (2 folders, 2 files)", and bin\app.exe is the shortcut target that most
    // builds name.
    temp.write("product/说明.txt", "readme\n");
    temp.write("product/bin/app.exe", "MZ pretend program");
    temp.write("license.txt", "第一行\n第二行\n");
    // The same first line as license.txt, already in GBK. A project test uses it to check that a
    // GBK file is stored as it is, and the exclusion test uses it to draw exactly one warning.
    temp.write("license-gbk.txt", "\xB5\xDA\xD2\xBB\xD0\xD0\n");  // 第一行 in GBK
    // EXAMPLES_DIR and PICTURES_DIR are paths given at compile time. copy_file throws if the
    // target already exists, which cannot happen in a fresh folder.
    fs::copy_file(fs::path(EXAMPLES_DIR) / "sample-product.ico", temp / "app.ico");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "sample-product-cover.bmp", temp / "cover.bmp");
  }

  // Runs the tool with at most `address_space_kib` of address space when given.
  Outcome run(const std::vector<std::string>& args, unsigned address_space_kib = 0) {
    // The limit is set in the same shell that then runs the tool, so it applies to the tool alone.
    // ulimit -v counts KiB, and with && the tool does not start if the limit cannot be set.
    std::string command = quoted(MKINSTALLER_PATH);
    if (address_space_kib) command = "ulimit -v " + std::to_string(address_space_kib) + " && " + command;
    for (const std::string& a : args) command += " " + quoted(a);
    fs::path log = temp / "run.log";
    // Both streams go to one log, in the order the tool writes them. The ">" truncates the log, so
    // each Outcome holds only its own run. std::system returns a wait status, which is decoded
    // below.
    int raw = std::system((command + " >" + quoted(log.string()) + " 2>&1").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(log)};
  }

  // Every build option with a value that a PackageReading or inspect can check. The output path is
  // the only parameter, so two calls build from identical arguments apart from where the result
  // goes. --run and --shortcut are given relative to the product folder, and the build stores them
  // under the software name.
  std::vector<std::string> full_build(const std::string& output) {
    return {"build", (temp / "product").string(), "-o", output, "--name", "示例软件",
            "--license-title", "许可", "--license-file", (temp / "license.txt").string(),
            "--install-title", "安装", "--install-text", "请选择目录",
            "--icon", (temp / "app.ico").string(), "--cover", (temp / "cover.bmp").string(),
            "--run", "bin\\app.exe -first", "--kill", "app.exe", "--kill", "helper.exe",
            "--shortcut", "bin\\app.exe|示例|说明", "--error-page", "https://example.com/help"};
  }

  // The bytes are kept in the fixture because the returned reading points into them. A later call
  // replaces `bytes`, so a reading must not be used after the next read_installer. Tests also
  // search `bytes` again afterwards with find_embedded_package to get the raw package.
  PackageReading read_installer(const fs::path& path) {
    bytes = read_all(path);
    ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return read_install_package(package);
  }

  TempFolder temp;
  std::string bytes;  // the installer last read, which its reading points into
};

// Copies exactly len() bytes from c_str(), so the length comes from the Text and not from a
// terminating NUL.
std::string text(const Text& t) { return std::string(t.c_str(), t.len()); }

TEST_F(Commands, BuildWritesAnInstallerThatTheInstallersReaderAccepts) {
  // A CJK output name checks that non-ASCII output paths work. The check on the ".partial" name
  // below shows that a successful build leaves nothing under that name beside the installer.
  fs::path out = temp / "安装程序.exe";
  Outcome r = run(full_build(out.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  PackageReading reading = read_installer(out);
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  const InstallerSettings& s = reading.settings;
  EXPECT_EQ(text(s.software_name), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE");           // 示例软件
  EXPECT_EQ(text(s.license_text), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0\r\n");  // CRLF
  // The program to run and the shortcut's target, given from the product folder, are
  // stored from the install folder, which holds the product folder.
  EXPECT_EQ(text(s.run_after_install), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE\\bin\\app.exe -first");
  // Two --kill options are joined with a comma, in the order they were given, into one setting.
  EXPECT_EQ(text(s.kill_before_install), "app.exe,helper.exe");
  EXPECT_EQ(text(s.desktop_shortcut), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE\\bin\\app.exe|\xCA\xBE\xC0\xFD|\xCB\xB5\xC3\xF7");
  // The icon is stored as the .ico file's own bytes, so its size equals the file's size.
  EXPECT_EQ(s.icon.size(), static_cast<int32_t>(fs::file_size(temp / "app.ico")));
  EXPECT_FALSE(fs::exists(temp / "安装程序.exe.partial"));

  Outcome verify = run({"verify", out.string()});
  EXPECT_EQ(verify.status, 0) << verify.output;
  Outcome inspect = run({"inspect", out.string()});
  EXPECT_EQ(inspect.status, 0) << inspect.output;
  // Each string must appear somewhere in inspect's output. The order of the lines is not checked,
  // only their presence and exact spacing.
  for (const char* shown : {"示例软件", "第一行", "they match", "4 entries (2 folders, 2 files)", "app.exe,helper.exe",
                            "file icon          1 image", "ProductName: 示例软件",
                            "run after install  示例软件\\bin\\app.exe -first",
                            "product folder     示例软件: every entry lies in it",
                            "uninstaller at     <install folder>\\示例软件\\uninstall.exe",
                            "shortcut target    <install folder>\\示例软件\\bin\\app.exe (in the archive)",
                            "started after      <install folder>\\示例软件\\bin\\app.exe -first (the program is in the archive)",
                            "command line       /S unattended", "/D=FOLDER", "/LOG=FILE", "/RUN"})
    EXPECT_NE(inspect.output.find(shown), std::string::npos) << shown << "\n" << inspect.output;
}

// Two separate processes with fixed SOURCE_DATE_EPOCH and different output names give equal files,
// so neither the output name nor the moment of the build enters the installer.
TEST_F(Commands, TheSameInputsGiveTheSameInstaller) {
  ASSERT_EQ(run(full_build((temp / "a.exe").string())).status, 0);
  ASSERT_EQ(run(full_build((temp / "b.exe").string())).status, 0);
  EXPECT_EQ(read_all(temp / "a.exe"), read_all(temp / "b.exe"));
}

TEST_F(Commands, TheSameInstallerWithOneThreadOrMany) {
  // Forty files of 0 to 39000 bytes, each of one repeated letter, give the workers enough entries
  // to finish out of order.
  for (int i = 0; i < 40; ++i) temp.write("product/data/f" + std::to_string(i) + ".txt", std::string(i * 1000, 'a' + i % 26));
  setenv("MKINSTALLER_THREADS", "1", 1);
  Outcome one = run(full_build((temp / "one.exe").string()));
  setenv("MKINSTALLER_THREADS", "4", 1);
  Outcome many = run(full_build((temp / "many.exe").string()));
  // 0 lies outside the allowed range of 1 to 256, so this build must fail with status 1 and the
  // range message instead of falling back to a default.
  setenv("MKINSTALLER_THREADS", "0", 1);
  Outcome bad = run(full_build((temp / "bad.exe").string()));
  // The variable is unset before the assertions. A failed ASSERT returns from the test, and the
  // next SetUp does not reset MKINSTALLER_THREADS, so leaving it set would change the later tests.
  unsetenv("MKINSTALLER_THREADS");
  ASSERT_EQ(one.status, 0) << one.output;
  ASSERT_EQ(many.status, 0) << many.output;
  EXPECT_EQ(read_all(temp / "one.exe"), read_all(temp / "many.exe"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("MKINSTALLER_THREADS must be a number from 1 to 256"), std::string::npos) << bad.output;
}

// The solid archive, the default: the same bytes on one thread or many across several
// blocks, read back whole by verify, inspect and unpack; --compression zip gives the
// deflated ZIP archive in the archive section and no solid section.
TEST_F(Commands, TheSolidArchiveByDefaultTheZipArchiveOnRequest) {
  // Six distinct parts make the product larger than one block of the smallest dictionary, so the
  // one-thread and three-thread builds really split the work.
  for (int i = 0; i < 6; ++i) temp.write("product/data/part" + std::to_string(i) + ".bin", varied_text(600000 + i));
  setenv("MKINSTALLER_THREADS", "1", 1);
  Outcome one = run(full_build((temp / "one.exe").string()));
  setenv("MKINSTALLER_THREADS", "3", 1);
  Outcome many = run(full_build((temp / "many.exe").string()));
  // Unset before any ASSERT for the same reason as in the previous test: a failed assertion would
  // otherwise leave the thread count set for the tests that follow.
  unsetenv("MKINSTALLER_THREADS");
  ASSERT_EQ(one.status, 0) << one.output;
  ASSERT_EQ(many.status, 0) << many.output;
  EXPECT_NE(one.output.find("solid archive of"), std::string::npos) << one.output;
  EXPECT_EQ(read_all(temp / "one.exe"), read_all(temp / "many.exe"));

  PackageReading reading = read_installer(temp / "one.exe");
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  EXPECT_TRUE(reading.settings.archive.solid);
  // The package is found again in the bytes that read_installer kept. package_part cuts out the
  // section that the archive setting names, and decompressing it must give a ZIP that starts with
  // a local file header.
  const ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::string archive = decompress_solid_archive(package_part(package, reading.settings.archive));
  EXPECT_EQ(archive.compare(0, 4, "PK\x03\x04"), 0);
  // Several blocks: the product is larger than one block of the smallest dictionary.
  EXPECT_GT(archive.size(), 3u << 20);

  Outcome verify = run({"verify", (temp / "one.exe").string()});
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("the solid archive of "), std::string::npos) << verify.output;
  Outcome inspect = run({"inspect", (temp / "one.exe").string()});
  EXPECT_NE(inspect.output.find("compression        solid"), std::string::npos) << inspect.output;
  // The product's files (bin/app.exe, 说明.txt) and the six parts, in three folders.
  EXPECT_NE(inspect.output.find("11 entries (3 folders, 8 files)"), std::string::npos) << inspect.output;
  ASSERT_EQ(run({"unpack", (temp / "one.exe").string(), "-o", (temp / "unpacked").string()}).status, 0);
  // unpack writes the decompressed archive as archive.zip, byte for byte, and extracts its entries
  // under files/<software name>/.
  EXPECT_EQ(read_all(temp / "unpacked/archive.zip"), archive);
  EXPECT_EQ(read_all(temp / "unpacked/files/示例软件/data/part5.bin"), varied_text(600005));

  std::vector<std::string> zip_build = full_build((temp / "zip.exe").string());
  // Appended after full_build's options, so the same build differs only in the archive kind and
  // the level.
  zip_build.insert(zip_build.end(), {"--compression", "zip", "--level", "9"});
  ASSERT_EQ(run(zip_build).status, 0);
  reading = read_installer(temp / "zip.exe");
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  EXPECT_FALSE(reading.settings.archive.solid);
  const ByteString zip_package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The search runs over the package alone, because the stub in the rest of the file may hold the
  // same bytes.
  EXPECT_EQ(string_of(zip_package).find("\xB9\xCC\xCA\xB5\xB0\xB2\xD7\xB0"), std::string::npos);  // no solid section
  EXPECT_NE(run({"inspect", (temp / "zip.exe").string()}).output.find("compression        zip"), std::string::npos);
  ASSERT_EQ(run({"unpack", (temp / "zip.exe").string(), "-o", (temp / "zip-unpacked").string()}).status, 0);
  // The project that unpack writes records the chosen kind, so a rebuild from it produces a ZIP
  // archive again.
  EXPECT_NE(read_all(temp / "zip-unpacked/project.toml").find("compression = \"zip\"\n"), std::string::npos);

  std::vector<std::string> bad_kind = full_build((temp / "bad.exe").string());
  bad_kind.insert(bad_kind.end(), {"--compression", "lzma"});
  // An unknown kind is refused while the arguments are parsed, as status 2, before any output file
  // is created.
  EXPECT_EQ(run(bad_kind).status, 2);  // a usage error
  EXPECT_FALSE(fs::exists(temp / "bad.exe"));
}

// A file above the whole-file limit, stored: read in blocks after a pass for its CRC, at
// level 0 of both kinds, and extracted whole by verify's walk.
TEST_F(Commands, ALargeStoredFileIsStreamedInBlocksAtEveryKind) {
  // Starts from 1 MiB of text and adds its first MiB plus one "!" per round until the size passes
  // 33 MiB. This puts the file above the whole-file limit, so it is read in blocks.
  std::string large = varied_text(1 << 20);
  while (large.size() <= (33u << 20)) large += large.substr(0, 1 << 20) + "!";
  temp.write("large/big.bin", large);
  for (const char* kind : {"zip", "solid"}) {
    const std::string out = (temp / (std::string(kind) + ".exe")).string();
    // A name of one letter makes the product folder L. --shortcut big.bin is needed because the
    // default target L\L.exe is not in the source and would be refused. --level 0 stores the data
    // instead of deflating it.
    Outcome built = run({"build", (temp / "large").string(), "--name", "L", "--shortcut", "big.bin", "--level", "0",
                         "--compression", kind, "-o", out});
    ASSERT_EQ(built.status, 0) << built.output;
    Outcome verify = run({"verify", out});
    EXPECT_EQ(verify.status, 0) << kind << "\n" << verify.output;
    ASSERT_EQ(run({"unpack", out, "-o", (temp / (std::string(kind) + "-out")).string()}).status, 0);
    // EXPECT_TRUE on == keeps a failure from printing 33 MiB of bytes.
    EXPECT_TRUE(read_all(temp / (std::string(kind) + "-out/files/L/big.bin")) == large) << kind;
  }
}

// A solid stream that is damaged (the check text made to match again, as a builder of
// another kind could) fails verify and unpack with the reason, not the success line.
TEST_F(Commands, ADamagedSolidArchiveFailsVerifyAndUnpack) {
  namespace n = package_names;
  ASSERT_EQ(run(full_build((temp / "good.exe").string())).status, 0);
  PackageReading reading = read_installer(temp / "good.exe");
  ASSERT_TRUE(reading.settings.archive.solid);
  const ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Only the solid section is taken from the good installer. It is then damaged and put into a
  // package built by hand, beside an empty ZIP section and a name.
  std::string solid = string_of(package_part(package, reading.settings.archive));
  // A byte from the middle of the compressed stream, away from its start. XOR with 0x55 changes
  // four of its bits.
  solid[solid.size() / 2] ^= 0x55;
  temp.write("raw.pkg", PackageBuilder().add(n::kArchiveName, "").add(n::kSolidArchiveName, solid)
                            .add(n::kSoftwareNameName, "S").build());
  const std::string installer = (temp / "damaged.exe").string();
  // --raw-package writes the given package into an installer as it is, so the damaged stream
  // reaches verify and unpack unchanged.
  ASSERT_EQ(run({"build", "--raw-package", (temp / "raw.pkg").string(), "-o", installer}).status, 0);
  Outcome verify = run({"verify", installer});
  // Status 3 marks damaged or unusable input, as the exit-status test lists. verify must both give
  // the reason and end in the refusal line.
  EXPECT_EQ(verify.status, 3);  // damaged
  EXPECT_NE(verify.output.find("FAILED the solid archive is damaged"), std::string::npos) << verify.output;
  EXPECT_NE(verify.output.find("the installer would not install this package"), std::string::npos) << verify.output;
  Outcome unpack = run({"unpack", installer, "-o", (temp / "out").string()});
  EXPECT_EQ(unpack.status, 3);
  EXPECT_NE(unpack.output.find("the solid archive is damaged"), std::string::npos) << unpack.output;
}

// One round trip: the product's files and the license come back as stored (the license with CRLF),
// and the project.toml that unpack writes rebuilds an identical installer.
TEST_F(Commands, UnpackGivesFilesAndAProjectThatRebuildsTheSameInstaller) {
  ASSERT_EQ(run(full_build((temp / "a.exe").string())).status, 0);
  Outcome unpack = run({"unpack", (temp / "a.exe").string(), "-o", (temp / "unpacked").string()});
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  EXPECT_EQ(read_all(temp / "unpacked/files/示例软件/说明.txt"), "readme\n");
  EXPECT_EQ(read_all(temp / "unpacked/license.txt"), "第一行\r\n第二行\r\n");
  Outcome rebuild = run({"build", "--project", (temp / "unpacked/project.toml").string(), "-o", (temp / "b.exe").string()});
  ASSERT_EQ(rebuild.status, 0) << rebuild.output;
  EXPECT_EQ(read_all(temp / "a.exe"), read_all(temp / "b.exe"));
  // Unpacking refuses to write into a folder that holds something already.
  EXPECT_EQ(run({"unpack", (temp / "a.exe").string(), "-o", (temp / "unpacked").string()}).status, 1);
}

// The uninstaller section: written by default with the version, publisher and home page,
// left out (not merely empty) on request, shown by inspect and given back by unpack so
// that the rebuilt installer is the same file.
TEST_F(Commands, TheUninstallerSectionByDefaultOnRequestAndBack) {
  // `project` adds lines to a project file that always names the source, the name and a shortcut.
  // `section` is the stored uninstaller text when `wanted`, and empty otherwise.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string project;  // extra project file lines
    bool wanted;
    std::string section;  // the GBK content when wanted
    std::vector<std::string> shown;
  };
  // The section is "1" followed by version, publisher and home page, one per line. With nothing
  // given this is "1\n\n\n": three newlines after the 1 and empty fields. In the project case the
  // publisher is empty, so two newlines follow "3.0".
  const Case cases[] = {
      {"default", {}, "", true, "1\n\n\n", {"uninstaller        uninstall.exe", "version (none)"}},
      {"options",
       {"--version", "2.1.0.0", "--publisher", "示例公司", "--home-page", "https://example.com/示例"},
       "",
       true,
       "1\n2.1.0.0\n\xCA\xBE\xC0\xFD\xB9\xAB\xCB\xBE\nhttps://example.com/\xCA\xBE\xC0\xFD",
       {"version 2.1.0.0", "publisher 示例公司", "home page https://example.com/示例"}},
      {"project", {}, "version = \"3.0\"\nhome_page = \"http://h.example\"\n", true, "1\n3.0\n\nhttp://h.example",
       {"home page http://h.example"}},
      {"no-uninstaller option", {"--no-uninstaller", "--home-page", "http://x"}, "", false, "", {"uninstaller        (none"}},
      {"project false", {}, "uninstaller = false\n", false, "", {"uninstaller        (none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shortcut is named explicitly because the default target U\U.exe is not in the product.
    // The TOML holds "bin\\app.exe", which TOML reads as one backslash.
    temp.write("u.toml", "source = \"product\"\nname = \"U\"\nshortcut = \"bin\\\\app.exe\"\n" + c.project);
    std::vector<std::string> args = {"build", "--project", (temp / "u.toml").string(), "-o", (temp / "u.exe").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    PackageReading reading = read_installer(temp / "u.exe");
    ASSERT_EQ(reading.status, PackageStatus::kSound);
    EXPECT_EQ(text(reading.settings.uninstall), c.section);
    // Left out, the section's tag is nowhere in the package: an older installer's package.
    const ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::string package_bytes(reinterpret_cast<const char*>(package.data()), static_cast<size_t>(package.size()));
    // Whether the section is present is checked by its tag in the package bytes, so a section that
    // was left out is told apart from one that is present but empty.
    EXPECT_EQ(package_bytes.find("\xD0\xB6\xD4\xD8\xD0\xC5\xCF\xA2") != std::string::npos, c.wanted);
    Outcome inspect = run({"inspect", (temp / "u.exe").string()});
    for (const std::string& shown : c.shown)
      EXPECT_NE(inspect.output.find(shown), std::string::npos) << shown << "\n" << inspect.output;

    // unpack refuses a folder that already holds something, so the previous case's output is
    // removed first.
    fs::remove_all(temp / "unpacked");
    ASSERT_EQ(run({"unpack", (temp / "u.exe").string(), "-o", (temp / "unpacked").string()}).status, 0);
    const std::string project = read_all(temp / "unpacked/project.toml");
    EXPECT_EQ(project.find("uninstaller = false") != std::string::npos, !c.wanted) << project;
    Outcome rebuild = run({"build", "--project", (temp / "unpacked/project.toml").string(), "-o", (temp / "again.exe").string()});
    ASSERT_EQ(rebuild.status, 0) << rebuild.output;
    // The rebuild from the unpacked project must equal the first build for every case, including
    // those without the section.
    EXPECT_EQ(read_all(temp / "u.exe"), read_all(temp / "again.exe"));
  }
  // A text value where a boolean is expected is refused with status 1, not taken as false.
  temp.write("bad.toml", "source = \"product\"\nname = \"U\"\nshortcut = \"bin\\\\app.exe\"\nuninstaller = \"no\"\n");
  Outcome bad = run({"build", "--project", (temp / "bad.toml").string(), "-o", (temp / "bad.exe").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("\"uninstaller\" must be true or false"), std::string::npos) << bad.output;
}

// The desktop shortcut: made by default, none on request (the no-shortcut section, whose
// tag a product with a shortcut never carries), then no default NAME.exe is needed; shown
// by inspect and given back by unpack so that the rebuilt installer is the same file.
TEST_F(Commands, TheDesktopShortcutByDefaultNoneOnRequestAndBack) {
  // `project` holds the lines after source and name, and `shown` is the one line inspect must
  // print. Options given on the command line override the project in both directions, as the last
  // two cases show.
  struct Case {
    const char* name;
    std::string project;  // project file lines after source and name
    std::vector<std::string> options;
    bool wanted;
    const char* shown;  // inspect's line
  } cases[] = {
      {"default", "shortcut = \"bin\\\\app.exe\"\n", {}, true,
       "shortcut target    <install folder>\\U\\bin\\app.exe (in the archive)"},
      {"option", "", {"--no-shortcut"}, false, "shortcut target    (none: no desktop shortcut)"},
      {"project false", "shortcut = false\n", {}, false, "desktop shortcut   no desktop shortcut"},
      {"option over the project's shortcut", "shortcut = \"bin\\\\app.exe\"\n", {"--no-shortcut"}, false,
       "shortcut target    (none: no desktop shortcut)"},
      {"option over the project's false", "shortcut = false\n", {"--shortcut", "bin\\app.exe"}, true,
       "desktop shortcut   U\\bin\\app.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A project without a shortcut line and without --no-shortcut falls back to the default target
    // U\U.exe, which this product does not have. No case here is built that way.
    temp.write("s.toml", "source = \"product\"\nname = \"U\"\n" + c.project);
    std::vector<std::string> args = {"build", "--project", (temp / "s.toml").string(), "-o", (temp / "s.exe").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    PackageReading reading = read_installer(temp / "s.exe");
    ASSERT_EQ(reading.status, PackageStatus::kSound);
    EXPECT_EQ(reading.settings.desktop_shortcut_wanted, c.wanted);
    // Without a shortcut the shortcut text must be empty, not only unused.
    if (!c.wanted) EXPECT_EQ(text(reading.settings.desktop_shortcut), "");
    // The package, not the whole file: the stub holds the tag it looks for.
    const ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::string package_bytes(reinterpret_cast<const char*>(package.data()), static_cast<size_t>(package.size()));
    EXPECT_EQ(package_bytes.find(package_names::kNoDesktopShortcutName) != std::string::npos, !c.wanted);
    Outcome inspect = run({"inspect", (temp / "s.exe").string()});
    EXPECT_NE(inspect.output.find(c.shown), std::string::npos) << inspect.output;
    Outcome verify = run({"verify", (temp / "s.exe").string()});
    EXPECT_EQ(verify.status, 0) << verify.output;
    // verify names the desktop shortcut only when one is wanted, so a product without one is not
    // checked for a target.
    EXPECT_EQ(verify.output.find("desktop shortcut") != std::string::npos, c.wanted) << verify.output;

    // Cleared for the same reason as in the uninstaller test: unpack will not write into a folder
    // that holds something.
    fs::remove_all(temp / "unpacked");
    ASSERT_EQ(run({"unpack", (temp / "s.exe").string(), "-o", (temp / "unpacked").string()}).status, 0);
    const std::string project = read_all(temp / "unpacked/project.toml");
    EXPECT_EQ(project.find("shortcut = false\n") != std::string::npos, !c.wanted) << project;
    Outcome rebuild = run({"build", "--project", (temp / "unpacked/project.toml").string(), "-o", (temp / "again.exe").string()});
    ASSERT_EQ(rebuild.status, 0) << rebuild.output;
    // EXPECT_TRUE keeps the installers out of a failure message. The project file is printed
    // instead, since it shows what unpack gave back.
    EXPECT_TRUE(read_all(temp / "s.exe") == read_all(temp / "again.exe")) << project;
  }
  // Both at once is a contradiction on the command line, refused before anything is read.
  Outcome both = run({"build", (temp / "product").string(), "-o", (temp / "both.exe").string(), "--name", "U",
                      "--no-shortcut", "--shortcut", "bin\\app.exe"});
  // Both options together are a usage error (status 2). It is reported before the source is read
  // and before any output exists.
  EXPECT_EQ(both.status, 2) << both.output;
  EXPECT_NE(both.output.find("mkinstaller: --no-shortcut and --shortcut: give one of them, not both"), std::string::npos)
      << both.output;
  EXPECT_FALSE(fs::exists(temp / "both.exe"));
  // An integer is none of the forms allowed for the shortcut setting, so it is refused with status
  // 1 and a message listing the allowed forms.
  temp.write("bad.toml", "source = \"product\"\nname = \"U\"\nshortcut = 1\n");
  Outcome bad = run({"build", "--project", (temp / "bad.toml").string(), "-o", (temp / "bad.exe").string()});
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("\"shortcut\" must be a text, a table of target, name and description, or false"),
            std::string::npos)
      << bad.output;
}

TEST_F(Commands, ProjectFileSettingsWithOptionsOverridingThem) {
  // Relative paths in the project are taken from the project file's folder: "../product" from
  // project/ is the fixture's product.
  temp.write("project/p.toml",
             "source = \"../product\"\n"
             "name = \"From project\"\n"
             "license_file = \"../license-gbk.txt\"\n"
             "kill = [\"a.exe\", \"b.exe\"]\n"
             "shortcut = { target = \"bin\\\\app.exe\", name = \"App\" }\n");
  fs::path out = temp / "p.exe";
  // --name on the command line overrides the project's name, and the shortcut target is stored
  // under that name, "From option\\bin\\app.exe".
  Outcome r = run({"build", "--project", (temp / "project/p.toml").string(), "--name", "From option", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  PackageReading reading = read_installer(out);
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  EXPECT_EQ(text(reading.settings.software_name), "From option");
  EXPECT_EQ(text(reading.settings.license_text), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n");  // GBK file kept as GBK
  EXPECT_EQ(text(reading.settings.kill_before_install), "a.exe,b.exe");
  EXPECT_EQ(text(reading.settings.desktop_shortcut), "From option\\bin\\app.exe|App");

  // A misspelt key is an error, not ignored. The message quotes the offending line with its
  // number, as "2 | nmae".
  temp.write("bad.toml", "source = \"product\"\nnmae = \"typo\"\n");
  Outcome bad = run({"build", "--project", (temp / "bad.toml").string(), "-o", out.string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("nmae"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("2 | nmae"), std::string::npos) << bad.output;

  // TOML is UTF-8: GBK bytes in a project file are refused before the parser sees them.
  temp.write("gbk.toml", "source = \"product\"\nname = '\xB2\xE2'\n");
  // The GBK byte in a literal string makes the file invalid UTF-8. The tool reports the line
  // number itself instead of leaving it to the TOML parser.
  Outcome gbk = run({"build", "--project", (temp / "gbk.toml").string(), "-o", out.string()});
  EXPECT_EQ(gbk.status, 1);
  EXPECT_NE(gbk.output.find("line 2: the file is not UTF-8"), std::string::npos) << gbk.output;
}

// Every bad input must give status 1 and leave neither the output nor its ".partial" file. An
// empty `output` means the default out.exe, and the last case points the output into a folder that
// does not exist.
TEST_F(Commands, BadInputIsAClearErrorWithStatusOneAndNoOutputLeft) {
  temp.write("not-an-icon.ico", "GIF89a");
  temp.write("not-a-picture.bmp", "hello");
  temp.write("emoji.txt", "ok\n😀\n");
  struct Case {
    std::vector<std::string> extra;
    std::string output;
    const char* expected;
  } cases[] = {
      {{"--icon", (temp / "not-an-icon.ico").string()}, "", "not an icon file"},
      {{"--cover", (temp / "not-a-picture.bmp").string()}, "", "not a picture"},
      {{"--license-file", (temp / "missing.txt").string()}, "", "missing.txt"},
      {{"--license-file", (temp / "emoji.txt").string()}, "", "emoji.txt, line 2"},
      {{"--name", "😀"}, "", "--name"},
      // The name also names the product folder, the archive file and the shortcut.
      {{"--name", "A:B"}, "", "Windows allows no \":\" in file and folder names: give another --name"},
      {{"--name", "Tools."}, "", "ends in a dot or a blank"},
      {{"--kill", "a.exe,b.exe"}, "", "\",\""},
      {{"--version", "1.x"}, "", "four numbers"},
      {{}, (temp / "no-such-folder/out.exe").string(), "no-such-folder"},
  };
  for (const Case& c : cases) {
    std::string output = c.output.empty() ? (temp / "out.exe").string() : c.output;
    std::vector<std::string> args = {"build", (temp / "product").string(), "-o", output};
    // --name x is added unless the case gives its own --name, because a build without a name is
    // refused for another reason.
    if (std::find(c.extra.begin(), c.extra.end(), "--name") == c.extra.end()) args.insert(args.end(), {"--name", "x"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.expected << ": " << r.output;
    EXPECT_FALSE(fs::exists(output)) << c.expected;
    EXPECT_FALSE(fs::exists(output + ".partial")) << c.expected;
  }
  // A missing source folder is bad input (status 1), unlike a missing output folder, which the
  // previous loop covered.
  Outcome missing = run({"build", (temp / "nowhere").string(), "-o", (temp / "out.exe").string(), "--name", "x"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("does not exist"), std::string::npos) << missing.output;
}

// Four ways to have no name: no option, an empty --name, --flat (which drops the product folder
// but still needs the name), and a project without one. All four give the same message.
TEST_F(Commands, ANamelessBuildIsRefusedWithHowToGiveAName) {
  temp.write("nameless.toml", "source = \"product\"\n");
  const std::vector<std::vector<std::string>> builds = {
      {"build", (temp / "product").string(), "-o", (temp / "out.exe").string()},
      {"build", (temp / "product").string(), "-o", (temp / "out.exe").string(), "--name", ""},
      {"build", (temp / "product").string(), "-o", (temp / "out.exe").string(), "--flat"},
      {"build", "--project", (temp / "nameless.toml").string(), "-o", (temp / "out.exe").string()},
  };
  for (const std::vector<std::string>& args : builds) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no software name: give --name NAME (or name = \"NAME\" in the project file)"),
              std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(temp / "out.exe"));
  }
}

// Each case is run both with and without --flat. The name also names the archive file and the
// shortcut, so it is checked even when no product folder carries it.
TEST_F(Commands, NamesThatNameFilesAreCheckedInEveryMode) {
  // The software name names the archive file in the install folder and the shortcut
  // even when no product folder carries it; the shortcut's name part names its link file.
  struct Case {
    std::vector<std::string> given;
    const char* expected;
  } cases[] = {
      {{"--name", "A/B"}, "the software name \"A/B\" names the product folder, the archive file the installer writes "
                          "and the desktop shortcut, and Windows allows no \"/\" in file and folder names"},
      {{"--name", "A?B"}, "Windows allows no \"?\""},
      {{"--name", "Tools."}, "it ends in a dot or a blank"},
      {{"--name", "Tools "}, "it ends in a dot or a blank"},
      {{"--name", "x", "--shortcut", "bin\\app.exe|A/B|desc"},
       "the shortcut's name \"A/B\" names the link file on the desktop, and Windows allows no \"/\""},
      {{"--name", "x", "--shortcut", "|a*b"}, "Windows allows no \"*\""},
      {{"--name", "x", "--shortcut", "|Name."}, "it ends in a dot or a blank"},
  };
  for (const bool flat : {false, true}) {
    for (const Case& c : cases) {
      // The trace shows the last argument, which is the value that the case is about.
      SCOPED_TRACE(std::string(flat ? "--flat " : "") + c.given.back());
      std::vector<std::string> args = {"build", (temp / "product").string(), "-o", (temp / "out.exe").string()};
      args.insert(args.end(), c.given.begin(), c.given.end());
      if (flat) args.push_back("--flat");
      Outcome r = run(args);
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
      EXPECT_FALSE(fs::exists(temp / "out.exe"));
    }
  }
  // A shortcut's name may hold what a path may not lead with; a description anything.
  ASSERT_EQ(run({"build", (temp / "product").string(), "-o", (temp / "out.exe").string(), "--name", "x", "--flat",
                 "--shortcut", "bin\\app.exe|x (new)|a/b: c?"}).status, 0);
}

TEST_F(Commands, FlatKeepsTheSourceAtTheRootAndThePathsAsGiven) {
  // The project's run value is "bin\\app.exe" in TOML, one backslash once read, the same as the
  // command-line build.
  temp.write("flat.toml", "source = \"product\"\nname = \"Flat\"\nflat = true\nrun = \"bin\\\\app.exe\"\n");
  const std::vector<std::vector<std::string>> builds = {
      {"build", (temp / "product").string(), "-o", (temp / "flat.exe").string(), "--name", "Flat", "--flat",
       "--run", "bin\\app.exe", "--shortcut", "bin\\app.exe|Name"},
      {"build", "--project", (temp / "flat.toml").string(), "-o", (temp / "flat.exe").string(), "--shortcut",
       "bin\\app.exe|Name"},
  };
  for (const std::vector<std::string>& args : builds) {
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    PackageReading reading = read_installer(temp / "flat.exe");
    ASSERT_EQ(reading.status, PackageStatus::kSound);
    // With --flat, paths are stored as given, without the software name in front, because the
    // entries lie at the archive's root.
    EXPECT_EQ(text(reading.settings.run_after_install), "bin\\app.exe");
    EXPECT_EQ(text(reading.settings.desktop_shortcut), "bin\\app.exe|Name");
    Outcome inspect = run({"inspect", "--files", (temp / "flat.exe").string()});
    EXPECT_NE(inspect.output.find("product folder     (none: the entries lie at the archive's root"), std::string::npos)
        << inspect.output;
    // It shares the folder with whatever lies there: its uninstaller carries its name.
    EXPECT_NE(inspect.output.find("uninstaller at     <install folder>\\uninstall-Flat.exe"), std::string::npos)
        << inspect.output;
    EXPECT_NE(inspect.output.find("shortcut target    <install folder>\\bin\\app.exe (in the archive)"),
              std::string::npos) << inspect.output;
    // The --files listing shows the entry at the root as bin/app.exe, not under a product folder.
    EXPECT_NE(inspect.output.find(" bin/app.exe\n"), std::string::npos) << inspect.output;
    // Removed so that the next build's reading can only come from the file that build wrote.
    fs::remove(temp / "flat.exe");
  }
  // A raw package carries its own settings, so --flat with it is refused with status 1.
  EXPECT_EQ(run({"build", "--raw-package", (temp / "license.txt").string(), "--flat", "-o", (temp / "raw.exe").string()}).status, 1);
}

// --compression zip makes big.txt deflated while the small files stay stored, so the listing shows
// both methods.
TEST_F(Commands, InspectListsEveryEntryOnRequestAndKeepsItsSummaryOtherwise) {
  temp.write("product/empty.txt", "");
  temp.write("product/big.txt", std::string(100000, 'z'));
  fs::path out = temp / "listed.exe";
  ASSERT_EQ(run({"build", (temp / "product").string(), "-o", out.string(), "--name", "Listed", "--shortcut", "bin\\app.exe", "--compression", "zip"}).status, 0);
  Outcome summary = run({"inspect", out.string()});
  ASSERT_EQ(summary.status, 0) << summary.output;
  // The column header appears only with --files, which shows that the plain summary holds no
  // table.
  EXPECT_EQ(summary.output.find("compressed method"), std::string::npos) << summary.output;
  Outcome listed = run({"inspect", "--files", out.string()});
  ASSERT_EQ(listed.status, 0) << listed.output;
  // The summary as without --files, then one line per entry in the archive's order;
  // SOURCE_DATE_EPOCH is 2023-11-14 22:13:20 UTC.
  EXPECT_EQ(listed.output.compare(0, summary.output.size(), summary.output), 0) << listed.output;
  const std::string table = listed.output.substr(summary.output.size());
  const std::string time = "2023-11-14 22:13:20 UTC ";
  // Rows follow the archive's order, the byte order of the names, so Listed/big.txt ('g') comes
  // before Listed/bin/ ('n'). Sizes are the fixtures' lengths: 18 for "MZ pretend program" and 7
  // for "readme\n".
  const std::vector<std::string> rows = {
      "        size   compressed method     modified                attributes name",
      "           0            0 stored     " + time + "D 40755    Listed/",
      "      100000 ",  // deflated: its compressed size is checked below
      "           0            0 stored     " + time + "D 40755    Listed/bin/",
      "          18           18 stored     " + time + "A 100644   Listed/bin/app.exe",
      "           0            0 stored     " + time + "A 100644   Listed/empty.txt",
      "           7            7 stored     " + time + "A 100644   Listed/说明.txt",
  };
  std::istringstream lines(table);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), rows.size()) << table;
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(got[i].compare(0, rows[i].size(), rows[i]), 0) << got[i];
  EXPECT_NE(got[2].find(" deflated   " + time + "A 100644   Listed/big.txt"), std::string::npos) << got[2];
  // Characters 12 to 24 hold the compressed-size column, after the 12-character size column.
  // stoull skips the leading blanks, and 100000 repeated letters must shrink below 1000 bytes.
  EXPECT_LT(std::stoull(got[2].substr(12, 13)), 1000u) << got[2];
}

TEST_F(Commands, PicturesTheInstallerWouldNotShowAreRefused) {
  // The same changed fixtures as the installer's picture tests: what the installer shows
  // nothing of, the tool refuses, naming the file and the reason.
  const fs::path pictures(PICTURES_DIR);
  std::string pcx_version_1 = read_all(pictures / "cover8.pcx");
  // Byte 1 of a PCX header is its version, and 1 is not among the versions the message lists.
  pcx_version_1[1] = 1;
  std::string pcx_cut = read_all(pictures / "cover24.pcx").substr(0, 200);
  std::string icon_compressed = read_all(pictures / "cover.ico");
  icon_compressed[22 + 16] = 1;  // its one bitmap marked as run-length compressed
  // 54 bytes: a 14-byte file header and a 40-byte info header. The width at offset 18 is 20000 and
  // the height at offset 22 is 10, which together give the size named in the expected message.
  std::string bmp_huge(54, '\0');
  bmp_huge.replace(0, 2, "BM");
  bmp_huge.replace(14, 8, std::string("\x28\0\0\0\x20\x4E\0\0", 8));  // info header, 20000 wide
  bmp_huge[22] = 10;
  temp.write("version1.pcx", pcx_version_1);
  temp.write("cut.pcx", pcx_cut);
  temp.write("compressed.ico", icon_compressed);
  temp.write("huge.bmp", bmp_huge);
  struct Case {
    const char* option;
    const char* file;
    std::vector<const char*> expected;
  } cases[] = {
      {"--cover", "version1.pcx", {"the cover ", "version1.pcx cannot be shown by the installer", "not a picture the installer recognises", "PCX of version 0, 2, 3, 4 or 5"}},
      {"--cover", "cut.pcx", {"cut.pcx cannot be shown", "cannot decode this PCX file"}},
      {"--cover", "compressed.ico", {"compressed.ico cannot be shown", "its one image is not one the installer can show"}},
      {"--cover", "huge.bmp", {"huge.bmp cannot be shown", "20000 x 10 pixels"}},
      {"--icon", "compressed.ico", {"the icon ", "compressed.ico cannot be used", "its one image is not one the installer can show"}},
  };
  const fs::path out = temp / "out.exe";
  // Each case must fail with status 1, name the file and the reason, and leave no output.
  for (const Case& c : cases) {
    Outcome r = run({"build", (temp / "product").string(), "-o", out.string(), "--name", "Pictures", "--shortcut",
                     "bin\\app.exe", c.option, (temp / c.file).string()});
    EXPECT_EQ(r.status, 1) << c.file << ": " << r.output;
    for (const char* part : c.expected) EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    EXPECT_FALSE(fs::exists(out)) << c.file;
  }
  // The pictures unchanged are taken, and inspect names their kinds.
  fs::copy_file(pictures / "cover8.pcx", temp / "cover8.pcx");
  Outcome good = run({"build", (temp / "product").string(), "-o", out.string(), "--name", "Pictures", "--shortcut", "bin\\app.exe", "--cover",
                      (temp / "cover8.pcx").string(),
                      "--icon", (temp / "app.ico").string()});
  ASSERT_EQ(good.status, 0) << good.output;
  Outcome inspect = run({"inspect", out.string()});
  EXPECT_NE(inspect.output.find(" bytes, PCX\n"), std::string::npos) << inspect.output;  // and no problem after it
  EXPECT_NE(inspect.output.find(" bytes, ICO\n"), std::string::npos) << inspect.output;
}

// Three ways verify must refuse with status 3: changed package bytes, a raw package whose archive
// is not a ZIP, and a file that is not an executable at all.
TEST_F(Commands, VerifyFailsForADamagedOrEmptyPackage) {
  fs::path good = temp / "good.exe";
  ASSERT_EQ(run(full_build(good.string())).status, 0);
  std::string installer = read_all(good);
  // A byte of the install data changed: the check text no longer matches.
  std::string damaged = installer;
  // The package lies at the end of the installer, so a byte 200 from the end is inside it. XOR
  // with 0x20 flips one bit, enough to break the check text.
  damaged[damaged.size() - 200] ^= 0x20;
  temp.write("damaged.exe", damaged);
  Outcome r = run({"verify", (temp / "damaged.exe").string()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("FAILED check text"), std::string::npos) << r.output;
  EXPECT_NE(run({"inspect", (temp / "damaged.exe").string()}).output.find("DO NOT MATCH"), std::string::npos);

  // A raw package whose archive is not a ZIP the installer accepts.
  temp.write("raw.pkg", "<安装数据><安装程序文件>not a zip</安装程序文件></安装数据><完整性校验>x</完整性校验>");
  // build accepts a raw package without checking its archive. Only verify finds the problem.
  ASSERT_EQ(run({"build", "--raw-package", (temp / "raw.pkg").string(), "-o", (temp / "raw.exe").string()}).status, 0);
  EXPECT_EQ(run({"verify", (temp / "raw.exe").string()}).status, 3);
  // Not an installer at all.
  Outcome not_installer = run({"verify", (temp / "license.txt").string()});
  EXPECT_EQ(not_installer.status, 3);
  EXPECT_NE(not_installer.output.find("not a Windows executable"), std::string::npos) << not_installer.output;
}

// A field of the PE headers of an installer read as bytes.
uint32_t header32(const std::string& file, size_t at) {
  // Little-endian: bytes 78 56 34 12 at `at` give 0x12345678. at() throws std::out_of_range past
  // the end of the file instead of reading beyond it.
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(file.at(at + i))) << (8 * i);
  return v;
}
// The inverse of header32: writes v as four little-endian bytes, with the same bounds check.
void put_header32(std::string& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file.at(at + i) = static_cast<char>(v >> (8 * i));
}
// The offsets of a PE32 file's CheckSum and security directory entry.
size_t checksum_field(const std::string& file) { return header32(file, 0x3C) + 24 + 64; }
// Data directories begin at 96 in a PE32 optional header, 8 bytes each. The security directory is
// index 4, hence 8 * 4.
size_t security_entry(const std::string& file) { return header32(file, 0x3C) + 24 + 96 + 8 * 4; }

TEST_F(Commands, ASignedStubGivesAnUnsignedInstaller) {
  // An installer as a signing tool leaves it: a certificate table behind the package,
  // the security entry pointing to it, a checksum over the whole.
  fs::path first = temp / "first.exe";
  ASSERT_EQ(run(full_build(first.string())).status, 0);
  std::string signed_installer = read_all(first);
  // The certificate table starts on an 8-byte boundary: a file of 1001 bytes would give 1008.
  // resize pads the gap with zeros.
  const uint32_t table = static_cast<uint32_t>((signed_installer.size() + 7) / 8 * 8);
  signed_installer.resize(table, '\0');
  std::string certificate(0x30, '\xC5');
  // The certificate's first field is its own length (0x30), and the second is the value the
  // comment describes. Its body is one repeated byte, so finding it whole in the output is a clear
  // test.
  put_header32(certificate, 0, static_cast<uint32_t>(certificate.size()));
  put_header32(certificate, 4, 0x00020200);  // revision 2.0, PKCS#7 signed data
  signed_installer += certificate;
  put_header32(signed_installer, security_entry(signed_installer), table);
  put_header32(signed_installer, security_entry(signed_installer) + 4, static_cast<uint32_t>(certificate.size()));
  // Any nonzero checksum will do. The output must carry 0, showing that the field was cleared
  // instead of copied from the stub.
  put_header32(signed_installer, checksum_field(signed_installer), 0x0ABCDEF0);
  temp.write("signed.exe", signed_installer);
  // A package with no sections, so it holds no archive, which is why this case does not verify.
  temp.write("raw.pkg", "<安装数据></安装数据>");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool verifies;  // a raw package holds no archive
  } cases[] = {
      {"a build", full_build((temp / "out.exe").string()), true},
      {"a raw package", {"build", "--raw-package", (temp / "raw.pkg").string(), "-o", (temp / "out.exe").string()}, false},
  };
  // Taken by non-const reference because --stub is appended to each case's arguments.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.args.insert(c.args.end(), {"--stub", (temp / "signed.exe").string()});
    Outcome r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string out = read_all(temp / "out.exe");
    // Both fields of the security entry and the checksum must be zero in the output, whatever kind
    // of package it carries.
    EXPECT_EQ(header32(out, security_entry(out)), 0u);
    EXPECT_EQ(header32(out, security_entry(out) + 4), 0u);
    EXPECT_EQ(header32(out, checksum_field(out)), 0u);
    EXPECT_EQ(out.find(certificate), std::string::npos);  // the table went with the old package
    EXPECT_EQ(run({"verify", (temp / "out.exe").string()}).status, c.verifies ? 0 : 3);
  }
}

// The archive is built in this process, then each damage from zip_damage.h is wrapped in a full
// package and turned into an installer with --raw-package, so only the entry data is bad.
TEST_F(Commands, DamagedEntryDataFailsVerifyAndUnpackAllocatesOnlyWhatIsThere) {
  temp.write("source/a.txt", varied_text(20000));
  ArchiveOptions options;
  options.fixed_time = 1700000000;
  const std::vector<uint8_t> archive = build_archive_from_folder(temp / "source", options);
  const std::string sound(archive.begin(), archive.end());
  int round = 0;
  for (const ZipDamageCase& c : kZipDamages) {
    SCOPED_TRACE(c.what);
    // The round number gives every case its own installer and output folder, since unpack refuses
    // a folder that already holds something.
    const std::string installer = (temp / ("bad" + std::to_string(++round) + ".exe")).string();
    temp.write("raw.pkg", full_package(damaged_zip(sound, c.damage)).build());
    ASSERT_EQ(run({"build", "--raw-package", (temp / "raw.pkg").string(), "-o", installer}).status, 0);
    // verify inflates every entry before it says they can be extracted.
    Outcome verify = run({"verify", installer});
    EXPECT_EQ(verify.status, 3);
    EXPECT_NE(verify.output.find("entry 1 (a.txt) is damaged"), std::string::npos) << verify.output;
    // The success line must be absent, so a damaged entry cannot be reported as extractable next
    // to the failure.
    EXPECT_EQ(verify.output.find("can be extracted"), std::string::npos) << verify.output;
    // unpack, with far less memory than the sizes recorded, says which entry is damaged.
    Outcome unpack = run({"unpack", installer, "-o", (temp / ("out" + std::to_string(round))).string()}, kSmallMemory);
    EXPECT_EQ(unpack.status, 3);
    EXPECT_NE(unpack.output.find("a.txt is damaged"), std::string::npos) << unpack.output;
  }
}

// Every command answers --help with status 0 and a usage text. An unknown command is a usage
// error, status 2.
TEST_F(Commands, EveryCommandHasHelp) {
  for (const char* command : {"build", "inspect", "verify", "unpack"}) {
    Outcome r = run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.output.find("Usage"), std::string::npos) << r.output;
  }
  EXPECT_NE(run({"build", "--help"}).output.find("--license-file"), std::string::npos);
  EXPECT_EQ(run({"frobnicate"}).status, 2);
}


// Every file under `folder` with its bytes and time: what a build must leave as it was.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  // Maps each path under `folder` to its bytes, or "<folder>", followed by "@" and the
  // modification time in whole seconds. Comparing two maps finds added or removed entries, changed
  // bytes and changed times. The iterator does not descend into linked folders.
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    struct stat status;
    // The return value of stat is not checked. Its time is part of the value compared.
    stat(e.path().c_str(), &status);
    tree[e.path().string()] = (e.is_regular_file() ? read_all(e.path()) : "<folder>") + "@" + std::to_string(status.st_mtime);
  }
  return tree;
}

// Sets both the access and modification times, down to nanoseconds. With flags 0, utimensat
// follows a symbolic link to its target.
void set_time(const fs::path& path, time_t seconds, long nanoseconds = 0) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The mistakes publishers make, each refused before anything is written, with the option
// that fixes it, the publisher's tree left as it was.
TEST_F(Commands, PublishersMistakesAreRefusedWithTheOptionToFix) {
  // Creates the out folder for the cases that name it as the output and for the link made into it
  // below.
  temp.write("out/.keep", "");
  const std::string zip = (temp / "product.zip").string();
  ArchiveOptions options;
  // A ZIP of the product, built with default options, to serve as a ZIP source whose file must
  // survive being named as the output.
  const std::vector<uint8_t> zip_bytes = build_archive_from_folder(temp / "product", options);
  temp.write("product.zip", std::string(zip_bytes.begin(), zip_bytes.end()));
  const std::string product = (temp / "product").string();
  const std::string out = (temp / "out.exe").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after "build"
    // When `epoch` is not null, SOURCE_DATE_EPOCH is set to it for that one run and restored to
    // the fixture's value right after.
    const char* epoch;              // SOURCE_DATE_EPOCH, or null for the fixture's
    int status;
    const char* expected;
  } cases[] = {
      {"output over a file of the source", {product, "-o", product + "/bin/app.exe", "--shortcut", "bin\\app.exe"}, nullptr, 1,
       "lies inside the source folder"},
      {"output inside the source", {product, "-o", product + "/setup.exe", "--shortcut", "bin\\app.exe"}, nullptr, 1,
       "write the installer outside the source"},
      {"output is the source ZIP", {zip, "-o", zip, "--shortcut", "bin\\app.exe"}, nullptr, 1, "is the source ZIP itself"},
      {"default shortcut target missing", {product, "-o", out}, nullptr, 1,
       "the desktop shortcut would point at x\\x.exe, the default for a product named x, which the source does not "
       "hold: give --shortcut TARGET"},
      {"flat, default target", {product, "-o", out, "--flat", "--shortcut", "|Name"}, nullptr, 1, "give --shortcut TARGET"},
      {"shortcut target missing", {product, "-o", out, "--shortcut", "bin\\nothere.exe"}, nullptr, 1,
       "the desktop shortcut's target x\\bin\\nothere.exe is not a file of the source"},
      {"absolute shortcut target", {product, "-o", out, "--shortcut", "C:\\app.exe"}, nullptr, 1, "is an absolute path"},
      {"program missing", {product, "-o", out, "--shortcut", "bin\\app.exe", "--run", "nothere.exe"}, nullptr, 1,
       "--run names no file of the source"},
      {"absolute program", {product, "-o", out, "--shortcut", "bin\\app.exe", "--run", "C:\\Windows\\notepad.exe"}, nullptr,
       1, "the program of --run \"C:\\Windows\\notepad.exe\" is an absolute path"},
      {"program out of the product", {product, "-o", out, "--shortcut", "bin\\app.exe", "--run", "..\\x\\bin\\app.exe"},
       nullptr, 1, "leads out of the product folder"},
      {"unclosed quote", {product, "-o", out, "--shortcut", "bin\\app.exe", "--run", "\"bin\\app.exe -x"}, nullptr, 1,
       "opens a quote it does not close"},
      {"output is a folder", {product, "-o", (temp / "out").string() + "/", "--shortcut", "bin\\app.exe"}, nullptr, 1,
       "names a folder; give the installer's file name"},
      {"output's folder missing", {product, "-o", (temp / "none/setup.exe").string(), "--shortcut", "bin\\app.exe"}, nullptr,
       1, "none does not exist; create it first"},
      {"time before 1980", {product, "-o", out, "--shortcut", "bin\\app.exe"}, "5", 1,
       "SOURCE_DATE_EPOCH=5 lies outside the times a ZIP archive can record"},
      {"time after 2106", {product, "-o", out, "--shortcut", "bin\\app.exe"}, "4294967296", 1, "lies outside the times"},
      {"misspelt option", {product, "-o", out, "--shortcut", "bin\\app.exe", "--licence-file", "l.txt"}, nullptr, 2,
       "mkinstaller: did you mean --license-file?"},
      {"a second value for --kill", {"--kill", "a.exe", "b.exe", product, "-o", out}, nullptr, 2,
       "mkinstaller: The following argument was not expected: "},
  };
  // The product tree is recorded once before the loop. After each refused build it must match
  // exactly, times included, and out.exe must not exist.
  const auto before = tree_of(temp / "product");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.epoch) setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    std::vector<std::string> args = {"build", "--name", "x"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(tree_of(temp / "product"), before);
    EXPECT_FALSE(fs::exists(out));
  }
  // The source ZIP is still a ZIP, so the case that named it as the output did not overwrite it.
  EXPECT_EQ(read_all(zip).substr(0, 2), "PK");

  // A folder the source links to is the source's too.
  fs::create_symlink(temp / "out", temp / "product/linked");
  Outcome linked = run({"build", product, "-o", (temp / "out/setup.exe").string(), "--name", "x", "--shortcut", "bin\\app.exe"});
  EXPECT_EQ(linked.status, 1) << linked.output;
  EXPECT_NE(linked.output.find("linked (a link in the source)"), std::string::npos) << linked.output;
  EXPECT_FALSE(fs::exists(temp / "out/setup.exe"));
  fs::remove(temp / "product/linked");

  // --kill takes one value: the word after it is the source, as a publisher means it.
  Outcome kill = run({"build", "--kill", "app.exe", product, "-o", out, "--name", "x", "--shortcut", "bin\\app.exe"});
  ASSERT_EQ(kill.status, 0) << kill.output;
  EXPECT_EQ(text(read_installer(out).settings.kill_before_install), "app.exe");
}

// A program path with blanks, quoted, with arguments: stored the way the installer finds
// it, or refused when the installer would start another file first.
TEST_F(Commands, AQuotedProgramWithBlanksIsUnderstood) {
  // A program name with a blank, quoted in --run. The stored value drops the quotes and puts the
  // product folder Acme in front.
  temp.write("product/bin/Acme Viewer.exe", "MZ viewer");
  const std::vector<std::string> build = {"build", (temp / "product").string(), "-o", (temp / "q.exe").string(), "--name",
                                          "Acme", "--shortcut", "bin\\Acme Viewer.exe", "--run",
                                          "\"bin\\Acme Viewer.exe\" --first-run"};
  Outcome r = run(build);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(text(read_installer(temp / "q.exe").settings.run_after_install), "Acme\\bin\\Acme Viewer.exe --first-run");
  Outcome inspect = run({"inspect", (temp / "q.exe").string()});
  EXPECT_NE(inspect.output.find("started after      <install folder>\\Acme\\bin\\Acme Viewer.exe --first-run (the "
                                "program is in the archive)"),
            std::string::npos) << inspect.output;
  EXPECT_EQ(run({"verify", (temp / "q.exe").string()}).status, 0);
  // Without its extension, as CreateProcess takes it.
  std::vector<std::string> without_extension = build;
  // The quoted path without .exe is accepted too, since the installer finds the program with its
  // extension added.
  without_extension.back() = "\"bin\\Acme Viewer\" --first-run";
  Outcome bare = run(without_extension);
  EXPECT_EQ(bare.status, 0) << bare.output;

  // bin\Acme.exe would be found first, cutting at the blank.
  temp.write("product/bin/Acme.exe", "MZ another");
  // Removed first, so the check below shows that the refused build wrote nothing.
  fs::remove(temp / "q.exe");
  Outcome shadowed = run(build);
  EXPECT_EQ(shadowed.status, 1);
  EXPECT_NE(shadowed.output.find("the installer would start Acme\\bin\\Acme.exe"), std::string::npos) << shadowed.output;
  EXPECT_FALSE(fs::exists(temp / "q.exe"));
}

// verify fails an installer whose shortcut or program is not in its archive, as another
// builder may have made it.
TEST_F(Commands, VerifyReportsAMissingTarget) {
  // An archive holding only app.exe at its root. The packages built from it have the software name
  // P and no product folder.
  temp.write("source/app.exe", "MZ");
  ArchiveOptions options;
  options.fixed_time = 1700000000;
  const std::vector<uint8_t> archive = build_archive_from_folder(temp / "source", options);
  struct Case {
    const char* shortcut;
    const char* run;
    int status;
    const char* expected;
  } cases[] = {
      {"app.exe", "app.exe -x", 0, "ok     the program started after installing, app.exe -x, is in the archive"},
      {"", "", 3, "FAILED the desktop shortcut's target P\\P.exe is NOT in the archive"},
      {"app.exe", "other.exe", 3, "FAILED the program started after installing, other.exe, is NOT in the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PackageBuilder package = full_package(std::string(archive.begin(), archive.end()));
    // The sections are edited in place through the structured binding. Only the name, the shortcut
    // and the program change, and the other sections stay as full_package made them.
    for (auto& [tag, content] : package.sections) {
      if (tag == package_names::kSoftwareNameName) content = "P";
      if (tag == package_names::kDesktopShortcutName) content = c.shortcut;
      if (tag == package_names::kRunAfterInstallName) content = c.run;
    }
    temp.write("raw.pkg", package.build());
    ASSERT_EQ(run({"build", "--raw-package", (temp / "raw.pkg").string(), "-o", (temp / "t.exe").string()}).status, 0);
    Outcome verify = run({"verify", (temp / "t.exe").string()});
    EXPECT_EQ(verify.status, c.status) << verify.output;
    EXPECT_NE(verify.output.find(c.expected), std::string::npos) << verify.output;
  }
  // A product without a shortcut has no target to miss, the default P\P.exe included.
  PackageBuilder none = full_package(std::string(archive.begin(), archive.end()));
  for (auto& [tag, content] : none.sections) {
    if (tag == package_names::kSoftwareNameName) content = "P";
    if (tag == package_names::kDesktopShortcutName || tag == package_names::kRunAfterInstallName) content = "";
  }
  temp.write("raw.pkg", none.add(package_names::kNoDesktopShortcutName, "").build());
  ASSERT_EQ(run({"build", "--raw-package", (temp / "raw.pkg").string(), "-o", (temp / "t.exe").string()}).status, 0);
  Outcome verify = run({"verify", (temp / "t.exe").string()});
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(verify.output.find("shortcut"), std::string::npos) << verify.output;
}

// A cut installer is called truncated, with the bytes it should have and has; verify
// ends in its verdict whatever the file.
TEST_F(Commands, ATruncatedInstallerIsCalledTruncatedAndVerifyAlwaysGivesItsVerdict) {
  fs::path good = temp / "good.exe";
  ASSERT_EQ(run(full_build(good.string())).status, 0);
  const std::string installer = read_all(good);
  // `package` is only a check that the good installer reads as sound. Its value is not used after
  // the assertion.
  const size_t package = read_installer(good).status == PackageStatus::kSound ? installer.size() : 0;
  ASSERT_GT(package, 0u);
  const size_t package_size = static_cast<size_t>(find_embedded_package(reinterpret_cast<const uint8_t*>(installer.data()),
                                                                        installer.size()).size());
  // The package frame's 12-byte header lies between the executable image and the package, so the
  // image ends 12 bytes before the package starts.
  const size_t image_end = installer.size() - package_size - 12;
  struct Case {
    const char* what;
    size_t keep;
    std::string expected;
  } cases[] = {
      {"in the package", installer.size() - 1000,
       "is truncated: its package should have " + std::to_string(package_size) + " bytes, and " +
           std::to_string(package_size - 1000) + " are there"},
      {"in the frame header", image_end + 5, "is truncated: it ends 5 bytes into the package frame's 12-byte header"},
      {"in the image", 4000, "is truncated: its executable image should have " + std::to_string(image_end) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temp.write("cut.exe", installer.substr(0, c.keep));
    // verify, inspect and unpack must each report status 3 with the same explanation. unpack also
    // needs an output folder.
    for (const char* command : {"verify", "inspect", "unpack"}) {
      std::vector<std::string> args = {command, (temp / "cut.exe").string()};
      if (std::string(command) == "unpack") args.insert(args.end(), {"-o", (temp / "unpacked").string()});
      Outcome r = run(args);
      EXPECT_EQ(r.status, 3) << command << ": " << r.output;
      EXPECT_NE(r.output.find(c.expected), std::string::npos) << command << ": " << r.output;
    }
    Outcome verify = run({"verify", (temp / "cut.exe").string()});
    // rfind from size - 2 skips the final newline and finds the one before the last line, so this
    // compares the last line of the output alone.
    EXPECT_EQ(verify.output.substr(verify.output.rfind('\n', verify.output.size() - 2) + 1),
              "the installer would not install this package\n") << verify.output;
  }
  // A program that never had a package is told apart from a cut installer.
  temp.write("plain.exe", installer.substr(0, image_end));
  Outcome plain = run({"verify", (temp / "plain.exe").string()});
  EXPECT_EQ(plain.status, 3);
  EXPECT_NE(plain.output.find("carries no install package"), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find("the installer would not install this package"), std::string::npos) << plain.output;
}

// One exit status for each kind of failure, so that a script can tell them apart.
TEST_F(Commands, ExitStatusesTellTheKindsOfFailureApart) {
  ASSERT_EQ(run(full_build((temp / "good.exe").string())).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"verify", (temp / "good.exe").string()}, 0},
      {{"--version"}, 0},
      {{"build", (temp / "product").string(), "-o", (temp / "x.exe").string()}, 1},  // no name
      {{"verify", (temp / "missing.exe").string()}, 1},
      {{"build", "--frobnicate"}, 2},
      {{"verify"}, 2},
      {{}, 2},
      {{"verify", (temp / "license.txt").string()}, 3},
      {{"inspect", (temp / "license.txt").string()}, 3},
      // A file that opens but cannot be read.
      {{"verify", "/proc/self/mem"}, 4},
      {{"unpack", (temp / "good.exe").string(), "-o", "/proc/mkinstaller-test"}, 4},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << " " << (c.args.size() > 1 ? c.args[1] : "")
                                  << ": " << r.output;
  }
  Outcome misspelt = run({"biuld", (temp / "product").string()});
  EXPECT_EQ(misspelt.status, 2);
  EXPECT_NE(misspelt.output.find("mkinstaller: did you mean build?"), std::string::npos) << misspelt.output;
  Outcome version = run({"--version"});
  EXPECT_EQ(version.output.rfind("mkinstaller ", 0), 0u) << version.output;
  // "mkinstaller " is 12 characters, so position 12 must be the first digit of the version.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.output.at(12)))) << version.output;
}

// License texts as publishers save them: what can be read is read to the same GBK, what
// cannot is refused naming the file, the line and what to do.
TEST_F(Commands, LicenseTextsInTheEncodingsPublishersUse) {
  // The GBK every readable case must produce, with line ends turned into CRLF.
  const std::string gbk = "\xB5\xDA\xD2\xBB\xD0\xD0\r\nCaf\xA8\xA6\r\n";  // 第一行, Café
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    const char* expected;  // in the output
  } cases[] = {
      {"UTF-8", "第一行\nCafé\n", 0, ""},
      {"UTF-8 with BOM", "\xEF\xBB\xBF第一行\nCafé\n", 0, ""},
      {"UTF-16 LE with BOM", std::string("\xFF\xFE\x2C\x7B\x00\x4E\x4C\x88\n\0C\0a\0f\0\xE9\0\n\0", 20), 0, ""},
      {"UTF-16 BE with BOM", std::string("\xFE\xFF\x7B\x2C\x4E\x00\x88\x4C\0\n\0C\0a\0f\0\xE9\0\n", 20), 0, ""},
      {"GBK", "\xB5\xDA\xD2\xBB\xD0\xD0\nCaf\xA8\xA6\n", 0, "is not UTF-8 and was read as GBK"},
      {"Windows-1252", "Line one\nCaf\xE9s and na\xEFve\n", 1,
       "line 2: the bytes \\xE9\\x73 (\"閟\" as GBK): the file is neither UTF-8 nor GBK (perhaps a Western encoding such "
       "as Windows-1252); save it as UTF-8"},
      {"Windows-1252, no GBK at all", "Caf\xE9.\n", 1, "line 1: the byte \\xE9: the file is neither UTF-8 nor GBK"},
      {"UTF-16 cut in half a unit", std::string("\xFF\xFE" "a\0b", 5), 1, "half a UTF-16 unit"},
      {"characters GBK cannot hold", "ok\n😀 one\n🙂 two\n", 1,
       "2 characters cannot be written in GBK, the installer's encoding; replace them:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temp.write("license-" + std::string(c.what) + ".txt", c.bytes);
    const fs::path out = temp / "enc.exe";
    Outcome r = run({"build", (temp / "product").string(), "-o", out.string(), "--name", "E", "--shortcut", "bin\\app.exe",
                     "--license-file", (temp / ("license-" + std::string(c.what) + ".txt")).string()});
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    // Only the successful cases are read back. The output is removed so that the next case's
    // result is its own.
    if (c.status == 0) {
      EXPECT_EQ(text(read_installer(out).settings.license_text), gbk);
      fs::remove(out);
    }
  }
  // Every character is named in the one message, with its line.
  temp.write("two.txt", "ok\n😀 one\n🙂 two\n");
  Outcome two = run({"build", (temp / "product").string(), "-o", (temp / "x.exe").string(), "--name", "E",
                     "--shortcut", "bin\\app.exe", "--license-file", (temp / "two.txt").string()});
  EXPECT_NE(two.output.find("two.txt, line 2: the character '😀' (U+1F600) cannot be written in GBK"), std::string::npos)
      << two.output;
  EXPECT_NE(two.output.find("two.txt, line 3: the character '🙂' (U+1F642) cannot be written in GBK"), std::string::npos)
      << two.output;
}

// Entry times are the files' own, in whole seconds: two builds of an unchanged tree are
// the same file, with SOURCE_DATE_EPOCH and without, however far apart.
TEST_F(Commands, TwoBuildsOfAnUnchangedTreeAreTheSameFile) {
  // Times with fractions of a second all round the second: a time measured against the
  // clock of the moment flips for some of them between any two builds.
  for (int i = 0; i < 20; ++i) {
    // Twenty files at the same second, with fractions from 0 to 0.95 in steps of 0.05.
    const fs::path file = temp.write("product/data/f" + std::to_string(i) + ".txt", std::string(100 + i, 'a'));
    set_time(file, 1600000000, i * 50000000L);
  }
  // A fraction of .999 is cut off: the listing below shows the whole second below it, not the one
  // above.
  set_time(temp / "product/bin/app.exe", 1583298367, 999000000);  // 2020-03-04 05:06:07.999 UTC
  for (const bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "SOURCE_DATE_EPOCH" : "the files' times");
    // Once unset, it stays unset for the second iteration. The next test's SetUp sets it again.
    if (!fixed) unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(run(full_build((temp / "a.exe").string())).status, 0);
    // Far enough apart that a time taken from the clock would have moved.
    usleep(1300 * 1000);
    ASSERT_EQ(run(full_build((temp / "b.exe").string())).status, 0);
    EXPECT_TRUE(read_all(temp / "a.exe") == read_all(temp / "b.exe"));  // not printed: megabytes
    const std::string listing = run({"inspect", "--files", (temp / "a.exe").string()}).output;
    const char* expected = fixed ? "2023-11-14 22:13:20 UTC A 100644   示例软件/bin/app.exe"
                                 : "2020-03-04 05:06:07 UTC A 100644   示例软件/bin/app.exe";
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
  }
}

// unpack gives back every setting and every time: the project it writes builds the same
// file, byte for byte.
TEST_F(Commands, UnpackThenBuildGivesTheSameFile) {
  // A whole second, no fraction, in every case, so the times the archive records are the file's
  // own.
  set_time(temp / "product/bin/app.exe", 1583298367);
  struct Case {
    const char* what;
    bool fixed_time;
    std::vector<std::string> extra;
  } cases[] = {
      {"every setting, SOURCE_DATE_EPOCH", true,
       {"--description", "示例说明", "--version", "2.1.0.0", "--publisher", "示例公司", "--home-page", "https://example.com"}},
      {"no uninstaller: version and publisher only in the file's properties", true,
       {"--no-uninstaller", "--description", "D", "--version", "3.0", "--publisher", "P"}},
      {"the files' own times", false, {"--description", "D"}},
      {"a version-control folder kept", false, {"--no-default-excludes"}},
  };
  // A version-control folder, left out by default. The last case keeps it with
  // --no-default-excludes, and the unpacked project must keep that choice.
  temp.write("product/.git/HEAD", "ref: refs/heads/main\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fixed_time) setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    else unsetenv("SOURCE_DATE_EPOCH");
    std::vector<std::string> args = full_build((temp / "a.exe").string());
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(run(args).status, 0);
    fs::remove_all(temp / "unpacked");
    Outcome unpack = run({"unpack", (temp / "a.exe").string(), "-o", (temp / "unpacked").string()});
    ASSERT_EQ(unpack.status, 0) << unpack.output;
    // More than a second, so that a time taken from the clock during the rebuild would differ from
    // the first build's.
    usleep(1100 * 1000);
    Outcome rebuild = run({"build", "--project", (temp / "unpacked/project.toml").string(), "-o", (temp / "b.exe").string()});
    ASSERT_EQ(rebuild.status, 0) << rebuild.output;
    EXPECT_TRUE(read_all(temp / "a.exe") == read_all(temp / "b.exe")) << read_all(temp / "unpacked/project.toml");
  }
}

// Symbolic links in a source folder are followed as zip -r follows them; the ones that
// cannot be are refused naming the link; inspect shows what each became.
TEST_F(Commands, LinksInTheSourceAreFollowed) {
  // A link to a file and a link to a folder. The file link is stored as a copy of its target's 13
  // bytes under the link's own name, and the folder link is walked as a folder.
  temp.write("product/lib/libfoo.so.1", "shared object");
  fs::create_symlink("libfoo.so.1", temp / "product/lib/libfoo.so");
  fs::create_directories(temp / "product/docs");
  fs::create_symlink("../lib", temp / "product/docs/libraries");
  const fs::path out = temp / "links.exe";
  const std::vector<std::string> build = {"build", (temp / "product").string(), "-o", out.string(), "--name", "L",
                                          "--shortcut", "bin\\app.exe"};
  Outcome r = run(build);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string listing = run({"inspect", "--files", out.string()}).output;
  for (const char* entry : {"13 stored     2023-11-14 22:13:20 UTC A 100644   L/lib/libfoo.so\n",
                            "A 100644   L/docs/libraries/libfoo.so.1\n", "A 100644   L/docs/libraries/libfoo.so\n",
                            "D 40755    L/docs/libraries/\n"})
    EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
  // inspect on a source folder shows each link and what it became.
  const std::string source = run({"inspect", (temp / "product").string()}).output;
  for (const char* line : {"          13 lib/libfoo.so  (link to libfoo.so.1: its content stored under this name)",
                           "             docs/libraries/  (link to ../lib: its folder walked stored under this name)"})
    EXPECT_NE(source.find(line), std::string::npos) << line << "\n" << source;

  fs::remove(out);
  struct Case {
    const char* what;
    std::string link;
    std::string target;
    std::string expected;
    std::string exclude;  // what the message offers to leave out, which then builds
  } cases[] = {
      {"a loop", "product/docs/up", "..",
       "the link " + (temp / "product/docs/up").string() + " leads back to " + fs::canonical(temp / "product").string() +
           ", a folder that holds it",
       "docs/up"},
      // Walked as docs/libraries/back: docs holds it through the link docs/libraries.
      {"a loop through another link", "product/lib/back", "../docs",
       "docs/libraries/back leads back to " + fs::canonical(temp / "product/docs").string(), "docs/libraries/back"},
      {"a link to nothing", "product/docs/gone", "nowhere.txt",
       "the link " + (temp / "product/docs/gone").string() + " leads nowhere (to nowhere.txt)", "docs/gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.target, temp / c.link);
    Outcome refused = run(build);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find(c.expected), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("leave it out with --exclude " + c.exclude), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(out));
    // Left out, it stops nothing (a loop may be met again by another way: left out by name).
    std::vector<std::string> excluded = build;
    // Excluded by file name alone, because a loop can be met again by another path, as
    // docs/libraries/back shows.
    excluded.insert(excluded.end(), {"--exclude", fs::path(c.link).filename().string()});
    EXPECT_EQ(run(excluded).status, 0);
    fs::remove(out);
    // The link is removed after each case, so each case meets only its own broken link.
    fs::remove(temp / c.link);
  }
}

// What a build leaves out: version-control folders by default, the publisher's patterns,
// each shown by inspect with its reason; -v names them, -q keeps quiet, warnings counted.
TEST_F(Commands, ExcludedFilesAreLeftOutAndShownWithTheirReason) {
  temp.write("product/.git/HEAD", "ref");
  temp.write("product/bin/app.pdb", "symbols");
  temp.write("product/.DS_Store", "finder");
  temp.write("product/docs/drafts/a.txt", "draft");
  temp.write("product/docs/manual.txt", "manual");
  const fs::path out = temp / "ex.exe";
  // The GBK license is read as GBK with a notice, which is the one warning counted below.
  std::vector<std::string> build = {"build", (temp / "product").string(), "-o", out.string(), "--name", "X", "--shortcut",
                                    "bin\\app.exe", "--exclude", "*.pdb", "--exclude", ".DS_Store", "--exclude",
                                    "docs/drafts", "--license-file", (temp / "license-gbk.txt").string()};
  std::vector<std::string> verbose = build;
  verbose.push_back("-v");
  Outcome r = run(verbose);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* line : {"left out .git/: a version-control folder", "left out bin/app.pdb: matches --exclude *.pdb",
                           "left out .DS_Store: matches --exclude .DS_Store",
                           "left out docs/drafts/: matches --exclude docs/drafts",
                           "mkinstaller: warning: " , "mkinstaller: 1 warning (see above)"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  const std::string listing = run({"inspect", "--files", out.string()}).output;
  // None of the excluded names may appear anywhere in the installer's listing.
  for (const char* left : {".git", "app.pdb", ".DS_Store", "drafts"})
    EXPECT_EQ(listing.find(left), std::string::npos) << left << "\n" << listing;
  EXPECT_NE(listing.find("X/docs/manual.txt"), std::string::npos) << listing;

  const std::string source = run({"inspect", (temp / "product").string(), "--exclude", "*.pdb"}).output;
  EXPECT_NE(source.find("           - bin/app.pdb  (left out: matches --exclude *.pdb)"), std::string::npos) << source;
  EXPECT_NE(source.find("           - .git/  (left out: a version-control folder (left out by default; "
                        "--no-default-excludes keeps it))"), std::string::npos) << source;
  // With --no-default-excludes, .git/HEAD is listed with its 3 bytes.
  EXPECT_NE(run({"inspect", (temp / "product").string(), "--no-default-excludes"}).output.find("           3 .git/HEAD"),
            std::string::npos);

  // Removed so that the quiet build writes a new file and does not find an old one.
  fs::remove(out);
  std::vector<std::string> quiet = build;
  quiet.push_back("-q");
  Outcome q = run(quiet);
  ASSERT_EQ(q.status, 0) << q.output;
  EXPECT_EQ(q.output.find("wrote"), std::string::npos) << q.output;
  // -q removes the progress lines but keeps the warning count.
  EXPECT_NE(q.output.find("mkinstaller: 1 warning"), std::string::npos) << q.output;
}

}  // namespace
