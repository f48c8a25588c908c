// The installer stub with damaged and sound packages, run as a user would run it: the
// message box is read from outside and closed with its OK button.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "installer/window/control_ids.h"
#include "package/embedded_frame.h"
#include "package/names.h"
#include "tests/common/package_builder.h"
#include "tests/common/test_files.h"
#include "tests/e2e/ui_driver.h"

namespace {

namespace n = package_names;

const DWORD kTimeoutMs = 30000;

std::string stub_path() {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  return args.size() > 1 ? args[1] : std::string();
}

class PackageE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    stub_ = read_all(stub_path());
    ASSERT_FALSE(stub_.empty()) << "no stub at " << stub_path();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "package_e2e_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
  }

  // Writes stub + frame + package (or stub + `overlay` as it stands) as `name`.
  std::string write_installer(const std::string& name, const std::string* package, const std::string& overlay = "") {
    std::string bytes = stub_;
    if (package) {
      uint8_t header[kFrameHeaderSize];
      write_frame_header(static_cast<int32_t>(package->size()), header);
      bytes += std::string(reinterpret_cast<char*>(header), kFrameHeaderSize) + *package;
    }
    bytes += overlay;
    std::string path = folder_ + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  struct Outcome {
    bool box_seen = false;
    bool window_seen = false;  // a sound package shows the installer window
    MessageBoxView box;
    long exit_code = -1;
  };

  Outcome run(const std::string& path, bool expect_box) {
    Outcome outcome;
    ChildProcess installer;
    EXPECT_TRUE(installer.start(("\"" + path + "\"").c_str()));
    if (expect_box) {
      HWND box = wait_for_window(installer.id(), "#32770", nullptr, kTimeoutMs);
      outcome.box_seen = box != nullptr;
      if (box) {
        outcome.box = read_message_box(box);
        press_dialog_button(box, IDOK);
      }
    } else {
      HWND window = wait_for_window(installer.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
      outcome.window_seen = window != nullptr;
      if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    }
    outcome.exit_code = installer.wait_for_exit(kTimeoutMs);
    return outcome;
  }

  void expect_box(const std::string& name, const std::string* package, const std::string& text,
                  const std::string& overlay = "") {
    Outcome o = run(write_installer(name, package, overlay), true);
    ASSERT_TRUE(o.box_seen) << name;
    EXPECT_EQ(o.box.owner, nullptr);
    EXPECT_EQ(string_of(o.box.title), "安装程序已经损坏");
    EXPECT_EQ(string_of(o.box.text), text) << printable(o.box.text).c_str();
    EXPECT_TRUE(o.box.ok_only);
    EXPECT_TRUE(o.box.has_icon);
    EXPECT_EQ(o.exit_code, 0);
  }

  std::string stub_;
  std::string folder_;
};

std::string mismatch_text(const std::string& file, const std::string& install_data) {
  return file + "\r\n" + string_of(compute_check_text(bytes_of(install_data))) + "\r\n安装程序不完整！无法安装，请重新下载！";
}

TEST_F(PackageE2e, SoundPackagesOpenTheWindow) {
  PackageBuilder b = full_package("PK\3\4 archive bytes");
  std::string sound = b.build();
  // NUL-led texts take their defaults; the package is still sound.
  PackageBuilder nul_led;
  nul_led.add(n::kArchiveName, "PK").add(n::kLicenseTitleName, std::string("\0x", 2));
  std::string package = nul_led.build();
  struct Case {
    const char* name;
    const std::string* package;
    std::string overlay;
  } cases[] = {{"sound.exe", &sound, ""},
               {"nul_led.exe", &package, ""},
               // A signature's certificate table appended after the package changes nothing.
               {"signed.exe", &sound, std::string(2048, '\x30')}};
  for (const Case& c : cases) {
    Outcome o = run(write_installer(c.name, c.package, c.overlay), false);
    EXPECT_TRUE(o.window_seen) << c.name;
    EXPECT_EQ(o.exit_code, 0) << c.name;
  }
}

TEST_F(PackageE2e, DamagedPackagesShowTheCheckMessage) {
  PackageBuilder b = full_package("PK archive");
  const std::string data = b.install_data();
  const std::string sound = b.build();
  const std::string only_data = tagged(n::kInstallDataName, data);
  std::string upper = b.check_text();
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const std::string upper_hex = b.build_with_check(upper);
  const std::string line_break = b.build_with_check(b.check_text() + "\r\n");
  const std::string truncated = sound.substr(0, sound.size() - 2);
  const std::string empty;

  expect_box("no_sections.exe", &empty, mismatch_text("no_sections.exe", ""));
  expect_box("one_section.exe", &only_data, mismatch_text("one_section.exe", data));
  expect_box("upper.exe", &upper_hex, mismatch_text("upper.exe", data));
  expect_box("line_break.exe", &line_break, mismatch_text("line_break.exe", data));
  expect_box("truncated.exe", &truncated, mismatch_text("truncated.exe", data));

  // The install data's end tag inside the archive cuts the install data short there.
  PackageBuilder inside;
  inside.add(n::kArchiveName, "PK</" + std::string(n::kInstallDataName) + ">rest");
  const std::string tag_inside = inside.build();
  expect_box("tag_inside.exe", &tag_inside,
             mismatch_text("tag_inside.exe", "<" + std::string(n::kArchiveName) + ">PK"));
}

TEST_F(PackageE2e, MissingOrCutFramesCountAsDamaged) {
  expect_box("no_frame.exe", nullptr, mismatch_text("no_frame.exe", ""));
  const std::string sound = full_package("PK").build();
  std::string path = write_installer("cut.exe", &sound);
  std::string bytes = read_all(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 5));
  Outcome o = run(path, true);
  ASSERT_TRUE(o.box_seen);
  EXPECT_EQ(string_of(o.box.text), mismatch_text("cut.exe", ""));
  EXPECT_EQ(o.exit_code, 0);
}

TEST_F(PackageE2e, AnEmptyArchiveShowsTheDamagedMessage) {
  PackageBuilder b;
  b.add(n::kArchiveName, "").add(n::kLicenseTitleName, "t");
  const std::string package = b.build();
  const std::string name = "测试安装程序.exe";  // the file name appears in GBK
  expect_box(name, &package, name + "\r\n\r\n安装程序已经损坏！无法安装，请重新下载！");
}

}  // namespace
