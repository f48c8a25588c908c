// The installer window under Wine, driven from outside as a person would use it: the
// window and every control as the window definition lays them out, the two pages, the
// pictures, every way out, the progress bar, the folder browser's answer and the
// publisher page opened by a click on the cover.
//
// Arguments: the shipped stub, the probe build of the same sources, the browser
// recorder, the fixtures folder (all as Windows paths) and the Linux folder for the
// screenshots.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <fstream>
#include <sstream>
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

std::string argument(size_t i) {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  return args.size() > i ? args[i] : std::string();
}
std::string shipped_stub() { return argument(1); }
std::string probe_stub() { return argument(2); }
std::string recorder() { return argument(3); }
std::string fixture_folder() { return argument(4); }
std::string artefact_folder() { return argument(5); }  // a Linux path

std::string fixture(const std::string& name) {
  std::string bytes = read_all(fixture_folder() + name);
  EXPECT_FALSE(bytes.empty()) << "fixture " << name;
  return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(HWND control) { return string_of(window_text(control)); }

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The texts of a package with Chinese page texts, as GBK (this file is compiled with
// -fexec-charset=GBK).
const char kLicenseTitle[] = "测试软件 许可协议";
const char kLicenseText[] =
    "软件使用许可协议\r\n\r\n一、本软件仅供测试使用。请仔细阅读本协议的全部条款，"
    "安装即表示您同意本协议。\r\n二、未经许可，不得复制、修改或分发本软件。\r\n"
    "三、本软件按“现状”提供，不附带任何明示或暗示的担保。";
const char kInstallTitle[] = "测试软件 安装";
const char kInstallText[] = "请选择安装目录，然后点击“安 装”。";

PackageBuilder chinese_package(const std::string& icon, const std::string& cover,
                               const std::string& software_name = "测试软件") {
  PackageBuilder b;
  b.add(n::kArchiveName, "PK\3\4 archive")
      .add(n::kLicenseTitleName, kLicenseTitle)
      .add(n::kLicenseTextName, kLicenseText)
      .add(n::kInstallTitleName, kInstallTitle)
      .add(n::kInstallTextName, kInstallText)
      .add(n::kIconName, icon)
      .add(n::kCoverName, cover)
      .add(n::kSoftwareNameName, software_name);
  return b;
}

// One run of an installer, from its start to its end.
class InstallerRun {
 public:
  // Starts the installer and waits for its window; false when none appeared.
  bool start(const std::string& path) {
    if (!process_.start(("\"" + path + "\"").c_str())) return false;
    window_ = wait_for_window(process_.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
    return window_ != nullptr;
  }
  HWND window() const { return window_; }
  // A control by its id, inside the window or inside the folder box.
  HWND control(int id) const {
    HWND c = GetDlgItem(window_, id);
    return c ? c : GetDlgItem(GetDlgItem(window_, kFolderBoxId), id);
  }
  long exit_code() { return process_.wait_for_exit(kTimeoutMs); }
  ChildProcess& process() { return process_; }

 private:
  ChildProcess process_;
  HWND window_ = nullptr;
};

class InstallerWindowE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a window manager on the test display Wine draws the frame and caption
    // itself only for undecorated windows: the screenshots then show the caption too.
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
      RegCloseKey(key);
    }
  }

  void SetUp() override {
    shipped_ = read_all(shipped_stub());
    probes_ = read_all(probe_stub());
    ASSERT_FALSE(shipped_.empty()) << "no stub at " << shipped_stub();
    ASSERT_FALSE(probes_.empty()) << "no probe stub at " << probe_stub();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "window_e2e_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
  }

  // Writes stub + frame + package as `name` in the test's folder.
  std::string write_installer(const std::string& name, const std::string& stub, const std::string& package) {
    uint8_t header[kFrameHeaderSize];
    write_frame_header(static_cast<int32_t>(package.size()), header);
    std::string bytes = stub + std::string(reinterpret_cast<char*>(header), kFrameHeaderSize) + package;
    std::string path = folder_ + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    DeleteFileA((path + ".probe").c_str());
    DeleteFileA((path + ".browse").c_str());
    return path;
  }

  std::vector<std::string> probe_lines(const std::string& installer) { return lines_of(read_all(installer + ".probe")); }

  void screenshot(HWND window, const std::string& name) {
    std::string path = artefact_folder() + prefix_arch() + "-" + name + ".png";
    EXPECT_TRUE(take_screenshot(path.c_str(), window)) << path;
  }

  std::string shipped_;
  std::string probes_;
  std::string folder_;
};

struct ExpectedControl {
  const char* name;
  int id;
  int left, top, width, height;
  std::string text;
  bool own_visible;
  bool visible;
  const char* class_name;
};

void expect_controls(const InstallerRun& run, const std::vector<ExpectedControl>& table, const char* page) {
  for (const ExpectedControl& e : table) {
    SCOPED_TRACE(std::string(page) + ": " + e.name);
    HWND control = run.control(e.id);
    ASSERT_NE(control, nullptr);
    ControlView v = view_control(control);
    EXPECT_EQ(v.rect.left, e.left);
    EXPECT_EQ(v.rect.top, e.top);
    EXPECT_EQ(v.rect.right - v.rect.left, e.width);
    EXPECT_EQ(v.rect.bottom - v.rect.top, e.height);
    EXPECT_EQ(string_of(v.text), e.text) << printable(v.text).c_str();
    EXPECT_EQ(v.own_visible, e.own_visible);
    EXPECT_EQ(v.visible, e.visible);
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(lstrcmpiA(v.class_name.c_str(), e.class_name), 0) << v.class_name.c_str();
  }
}

// Takes away the uninstall entries of `software` that other tests of this prefix left by
// installing it (machine-wide in both views, and the user's), so that nothing proposes
// their folders.
void forget_earlier_installations(const char* software) {
  const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const struct {
    HKEY root;
    REGSAM view;
  } places[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
                {HKEY_CURRENT_USER, KEY_WOW64_64KEY}, {HKEY_CURRENT_USER, KEY_WOW64_32KEY}};
  for (const auto& place : places) {
    HKEY parent;
    if (RegOpenKeyExA(place.root, kUninstall, 0, KEY_ALL_ACCESS | place.view, &parent) != ERROR_SUCCESS) continue;
    SHDeleteKeyA(parent, software);
    RegCloseKey(parent);
  }
}

TEST_F(InstallerWindowE2e, BothPagesFollowTheWindowDefinition) {
  forget_earlier_installations("测试软件");
  const std::string path = write_installer("测试安装程序.exe", shipped_,
                                           chinese_package(fixture("window.ico"), fixture("cover.bmp")).build());
  InstallerRun run;
  ASSERT_TRUE(run.start(path));
  HWND window = run.window();

  // 520 x 380, frame included, centred with integer division.
  RECT outer = rect_in_parent(window);
  EXPECT_EQ(outer.right - outer.left, 520);
  EXPECT_EQ(outer.bottom - outer.top, 380);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 520) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 380) / 2);
  LONG style = GetWindowLongA(window, GWL_STYLE), ex_style = GetWindowLongA(window, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);  // fixed border
  EXPECT_FALSE(ex_style & WS_EX_TOPMOST);
  EXPECT_EQ(text_of(window), kLicenseTitle);

  // Proposed at start-up: no earlier installation (none is registered), so Program Files
  // (the 32-bit one on 64-bit Windows).
  const std::string folder = text_of(run.control(kFolderPathId));
  EXPECT_EQ(folder, prefix_arch() == "win64" ? "C:\\Program Files (x86)" : "C:\\Program Files");

  std::vector<ExpectedControl> license_page = {
      {"编辑框显示内容", kContentBoxId, 107, 8, 400, 300, kLicenseText, true, true, "Edit"},
      {"画板版权图片", kCoverCanvasId, 8, 8, 94, 300, "", true, true, "InstallerCanvas"},
      {"按钮接受", kAcceptButtonId, 327, 319, 72, 24, "接 受", true, true, "Button"},
      {"按钮拒绝", kRejectButtonId, 431, 319, 72, 24, "拒 绝", true, true, "Button"},
      {"图片框选择目录", kFolderBoxId, 115, 80, 400, 84, "", false, false, "InstallerFolderBox"},
      {"标签1", kFolderLabelId, 5, 2, 80, 16, "目标文件夹", true, false, "Static"},
      {"编辑框路径", kFolderPathId, 5, 20, 312, 20, folder, true, false, "Edit"},
      {"按钮浏览", kBrowseButtonId, 320, 18, 72, 24, "浏 览", true, false, "Button"},
      {"标签2", kProgressLabelId, 5, 42, 80, 16, "安装进度", true, false, "Static"},
      {"进度条1", kProgressBarId, 5, 61, 384, 16, "", true, false, PROGRESS_CLASSA},
      {"超级链接框1", kWebLinkId, 104, 320, 40, 16, "", false, false, "Static"},
  };
  expect_controls(run, license_page, "license page");

  // Settings of the controls that the table above does not show.
  LONG content = GetWindowLongA(run.control(kContentBoxId), GWL_STYLE);
  EXPECT_EQ(content & (ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP),
            ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP);
  EXPECT_FALSE(content & (ES_AUTOHSCROLL | WS_HSCROLL | ES_NOHIDESEL));  // lines wrap; selection hidden
  EXPECT_TRUE(GetWindowLongA(run.control(kContentBoxId), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  LONG path_box = GetWindowLongA(run.control(kFolderPathId), GWL_STYLE);
  EXPECT_EQ(path_box & (ES_AUTOHSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY), ES_AUTOHSCROLL | WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongA(run.control(kFolderPathId), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  for (int id : {kAcceptButtonId, kRejectButtonId, kBrowseButtonId}) {
    LONG button = GetWindowLongA(run.control(id), GWL_STYLE);
    EXPECT_EQ(button & 0x0F, BS_PUSHBUTTON) << id;  // not a default button
    EXPECT_TRUE(button & WS_TABSTOP) << id;
  }
  HWND bar = run.control(kProgressBarId);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
  EXPECT_FALSE(GetWindowLongA(bar, GWL_STYLE) & (PBS_SMOOTH | PBS_VERTICAL));
  EXPECT_TRUE(GetWindowLongA(bar, GWL_EXSTYLE) & WS_EX_STATICEDGE);
  screenshot(run.window(), "license-page-bmp-cover");

  click_button(run.control(kAcceptButtonId));
  EXPECT_EQ(text_of(window), kInstallTitle);
  std::vector<ExpectedControl> install_page = {
      {"编辑框显示内容", kContentBoxId, 107, 8, 400, 216, kInstallText, true, true, "Edit"},
      {"画板版权图片", kCoverCanvasId, 8, 8, 94, 300, "", true, true, "InstallerCanvas"},
      {"按钮接受", kAcceptButtonId, 327, 319, 72, 24, "安 装", true, true, "Button"},
      {"按钮拒绝", kRejectButtonId, 431, 319, 72, 24, "取 消", true, true, "Button"},
      {"图片框选择目录", kFolderBoxId, 107, 224, 400, 84, "", true, true, "InstallerFolderBox"},
      {"标签1", kFolderLabelId, 5, 2, 80, 16, "目标文件夹", true, true, "Static"},
      {"编辑框路径", kFolderPathId, 5, 20, 312, 20, folder, true, true, "Edit"},
      {"按钮浏览", kBrowseButtonId, 320, 18, 72, 24, "浏 览", true, true, "Button"},
      {"标签2", kProgressLabelId, 5, 42, 80, 16, "安装进度", true, true, "Static"},
      {"进度条1", kProgressBarId, 5, 61, 384, 16, "", true, true, PROGRESS_CLASSA},
      {"超级链接框1", kWebLinkId, 104, 320, 40, 16, "", false, false, "Static"},
  };
  expect_controls(run, install_page, "install page");
  screenshot(run.window(), "install-page-bmp-cover");

  click_button(run.control(kRejectButtonId));
  EXPECT_EQ(run.exit_code(), 0);
}

// The screen's DPI as the prefix's programs read it when they start (Wine takes it from
// HKCU\Control Panel\Desktop, LogPixels), for as long as this lives; then as it was.
class ScreenDpi {
 public:
  explicit ScreenDpi(DWORD dpi) {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                    nullptr, &key_, nullptr);
    DWORD size = sizeof previous_;
    had_value_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) ==
                 ERROR_SUCCESS;
    RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~ScreenDpi() {
    if (had_value_)
      RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
    else
      RegDeleteValueA(key_, "LogPixels");
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool had_value_ = false;
};

// The size of `text` in the default GUI font as a program started at `dpi` has it: the
// font of this program (started at 96 DPI) grown by the same factor.
SIZE text_size_at(const Text& text, int dpi) {
  LOGFONTW font = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  HDC screen = GetDC(nullptr);
  font.lfHeight = MulDiv(font.lfHeight, dpi, GetDeviceCaps(screen, LOGPIXELSY));
  HFONT scaled = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(screen, scaled);
  wchar_t wide[256] = L"";
  const int n = MultiByteToWideChar(936, 0, text.c_str(), text.len(), wide, 255);
  SIZE size = {};
  GetTextExtentPoint32W(screen, wide, n, &size);
  SelectObject(screen, old);
  DeleteObject(scaled);
  ReleaseDC(nullptr, screen);
  return size;
}

// Every shown control of the page lies wholly inside its parent's client area, and the
// text of every label and button fits inside the control.
void expect_nothing_cut_off(const InstallerRun& run, int dpi, const char* page) {
  for (int id : {kContentBoxId, kCoverCanvasId, kAcceptButtonId, kRejectButtonId, kFolderBoxId, kFolderLabelId,
                 kFolderPathId, kBrowseButtonId, kProgressLabelId, kProgressBarId}) {
    SCOPED_TRACE(std::string(page) + ": control " + std::to_string(id));
    HWND control = run.control(id);
    if (!IsWindowVisible(control)) continue;
    const ControlView v = view_control(control);
    RECT parent = {};
    GetClientRect(GetParent(control), &parent);
    EXPECT_GE(v.rect.left, 0);
    EXPECT_GE(v.rect.top, 0);
    EXPECT_LE(v.rect.right, parent.right);
    EXPECT_LE(v.rect.bottom, parent.bottom);
    if (id == kContentBoxId || id == kFolderPathId || v.text.empty()) continue;  // the boxes scroll
    const SIZE text = text_size_at(v.text, dpi);
    RECT client = {};
    GetClientRect(control, &client);
    EXPECT_LE(text.cx, client.right) << printable(v.text).c_str();
    EXPECT_LE(text.cy, client.bottom) << printable(v.text).c_str();
  }
}

// At 144 DPI, where nothing scales the window for it (Wine, like XP with large fonts),
// the system draws the default GUI font half as large again: the window and every
// control grow with it, and no text is cut off on either page.
TEST_F(InstallerWindowE2e, At144DpiBothPagesGrowWithTheFontAndCutNoTextOff) {
  const int kDpi = 144;
  const std::string path = write_installer("测试安装程序.exe", shipped_,
                                           chinese_package(fixture("window.ico"), fixture("cover.bmp")).build());
  InstallerRun run;
  {
    ScreenDpi dpi(kDpi);
    ASSERT_TRUE(run.start(path));
  }
  const RECT outer = rect_in_parent(run.window());
  EXPECT_EQ(outer.right - outer.left, 780);  // 520 at 96 DPI
  EXPECT_EQ(outer.bottom - outer.top, 570);
  const ControlView accept = view_control(run.control(kAcceptButtonId));
  EXPECT_EQ(accept.rect.left, 491);  // 327, 319, 72 x 24 at 96 DPI
  EXPECT_EQ(accept.rect.top, 479);
  EXPECT_EQ(accept.rect.right - accept.rect.left, 108);
  EXPECT_EQ(accept.rect.bottom - accept.rect.top, 36);
  expect_nothing_cut_off(run, kDpi, "license page");
  screenshot(run.window(), "license-page-144dpi");

  click_button(run.control(kAcceptButtonId));
  EXPECT_EQ(rect_in_parent(run.control(kContentBoxId)).bottom, 12 + 324);  // 8 + 216 at 96 DPI
  expect_nothing_cut_off(run, kDpi, "install page");
  screenshot(run.window(), "install-page-144dpi");
  click_button(run.control(kRejectButtonId));
  EXPECT_EQ(run.exit_code(), 0);
}

// The uninstall entry in the native registry view names a folder that still holds an
// entry of the software's name. The test for that entry is FindFirstFileA's, so "?" and
// "*" in the name act as wildcards: "测试?件" finds the folder 测试软件, where a test of
// the literal name would find nothing and propose the default.
TEST_F(InstallerWindowE2e, TheFolderOfAnEarlierInstallationIsProposed) {
  const std::string default_folder = [&] {
    const std::string path = write_installer("no_earlier.exe", shipped_, chinese_package("", "", "无此软件").build());
    InstallerRun run;
    EXPECT_TRUE(run.start(path));
    const std::string folder = text_of(run.control(kFolderPathId));
    post_close(run.window());
    EXPECT_EQ(run.exit_code(), 0);
    return folder;
  }();
  EXPECT_EQ(default_folder.compare(0, 3, "C:\\"), 0) << default_folder;
  struct Case {
    const char* software_name;
    const char* command;
    std::string proposed;
  } cases[] = {
      {"测试软件", "C:\\测试目录\\测试软件\\uninst.exe", "C:\\测试目录\\"},
      {"测试?件", "C:\\测试目录\\测试?件\\uninst.exe", "C:\\测试目录\\"},
      {"测*", "C:\\测试目录\\测*\\uninst.exe", "C:\\测试目录\\"},
      {"测试?", "C:\\测试目录\\测试?\\uninst.exe", default_folder},  // "?" is one character, not two
  };
  CreateDirectoryA("C:\\测试目录", nullptr);
  CreateDirectoryA("C:\\测试目录\\测试软件", nullptr);
  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  int round = 0;
  for (const Case& c : cases) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (uninstall + c.software_name).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.command),
                   static_cast<DWORD>(strlen(c.command) + 1));
    RegCloseKey(key);
    const std::string path = write_installer("earlier" + std::to_string(++round) + ".exe", shipped_,
                                             chinese_package("", "", c.software_name).build());
    InstallerRun run;
    ASSERT_TRUE(run.start(path));
    EXPECT_EQ(text_of(run.control(kFolderPathId)), c.proposed) << c.software_name;
    post_close(run.window());
    EXPECT_EQ(run.exit_code(), 0);
    HKEY parent;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstall.substr(0, uninstall.size() - 1).c_str(), 0,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, &parent) == ERROR_SUCCESS) {
      SHDeleteKeyA(parent, c.software_name);
      RegCloseKey(parent);
    }
  }
  RemoveDirectoryA("C:\\测试目录\\测试软件");
  RemoveDirectoryA("C:\\测试目录");
}

TEST_F(InstallerWindowE2e, PngCoverAndIconOnBothPages) {
  const std::string path = write_installer("png_cover.exe", probes_,
                                           chinese_package(fixture("window.ico"), fixture("cover.png")).build());
  InstallerRun run;
  ASSERT_TRUE(run.start(path));
  std::vector<std::string> lines = probe_lines(path);
  EXPECT_TRUE(contains(lines, "icon: package big small"));
  EXPECT_TRUE(contains(lines, "cover: png 47x60"));
  screenshot(run.window(), "license-page-png-cover");
  click_button(run.control(kAcceptButtonId));
  SendMessageA(run.window(), INSTALLER_PROBE_PROGRESS_MESSAGE, 50, 0);
  screenshot(run.window(), "install-page-png-cover");
  post_close(run.window());
  EXPECT_EQ(run.exit_code(), 0);
}

TEST_F(InstallerWindowE2e, EmptyTextsShowTheirDefaultsAndNoIconShowsTheExecutablesOwn) {
  PackageBuilder b;
  b.add(n::kArchiveName, "PK").add(n::kLicenseTitleName, "").add(n::kInstallTextName, std::string("\0x", 2));
  const std::string path = write_installer("defaults.exe", probes_, b.build());
  InstallerRun run;
  ASSERT_TRUE(run.start(path));
  EXPECT_EQ(text_of(run.window()), "许可协议");
  EXPECT_EQ(text_of(run.control(kContentBoxId)), "软件使用许可协议：无");
  std::vector<std::string> lines = probe_lines(path);
  EXPECT_TRUE(contains(lines, "icon: executable"));
  EXPECT_TRUE(contains(lines, "cover: none"));
  click_button(run.control(kAcceptButtonId));
  EXPECT_EQ(text_of(run.window()), "安装");
  EXPECT_EQ(text_of(run.control(kContentBoxId)), "欢迎软件安装使用本软件");
  post_key(run.control(kContentBoxId), VK_ESCAPE);
  EXPECT_EQ(run.exit_code(), 0);
}

TEST_F(InstallerWindowE2e, PicturesAreRecognisedByTheirFirstBytesAndBadOnesAreRefused) {
  std::string bmp = fixture("cover.bmp");
  std::string huge_bmp = bmp;
  huge_bmp[18] = '\xFF', huge_bmp[19] = '\xFF', huge_bmp[20] = '\xFF', huge_bmp[21] = '\x0F';  // width 268 million
  std::string lying_pcx = fixture("cover24.pcx");
  lying_pcx[8] = '\xFF', lying_pcx[9] = '\x3F';  // 16384 wide, from a few hundred bytes
  std::string ico = fixture("window.ico");
  std::string lying_ico = ico;
  lying_ico[6 + 12] = '\xF0';  // both images' offsets beyond the file
  lying_ico[6 + 16 + 12] = '\xF0';
  struct Case {
    const char* name;
    std::string cover;
    std::string icon;
    const char* cover_line;
    const char* icon_line;
  } cases[] = {
      {"bmp", bmp, ico, "cover: bmp 40x50", "icon: package big small"},
      {"jpeg", fixture("cover.jpg"), "", "cover: jpeg 47x60", "icon: executable"},
      {"gif", fixture("cover.gif"), lying_ico, "cover: gif 30x30", "icon: executable"},
      {"icon", fixture("cover.ico"), ico.substr(0, 100), "cover: icon 32x32", "icon: executable"},
      {"pcx8", fixture("cover8.pcx"), "not an icon", "cover: pcx 31x20", "icon: executable"},
      {"pcx24", fixture("cover24.pcx"), ico, "cover: pcx 31x20", "icon: package big small"},
      {"text", "plain text, no picture", ico, "cover: none", "icon: package big small"},
      {"cut_bmp", bmp.substr(0, 60), ico, "cover: none", "icon: package big small"},
      {"huge_bmp", huge_bmp, ico, "cover: none", "icon: package big small"},
      {"lying_pcx", lying_pcx, ico, "cover: none", "icon: package big small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageBuilder b;
    b.add(n::kArchiveName, "PK").add(n::kIconName, c.icon).add(n::kCoverName, c.cover);
    const std::string path = write_installer(std::string(c.name) + ".exe", probes_, b.build());
    InstallerRun run;
    ASSERT_TRUE(run.start(path));
    std::vector<std::string> lines = probe_lines(path);
    EXPECT_TRUE(contains(lines, c.cover_line)) << read_all(path + ".probe");
    EXPECT_TRUE(contains(lines, c.icon_line)) << read_all(path + ".probe");
    post_close(run.window());
    EXPECT_EQ(run.exit_code(), 0);
  }
}

TEST_F(InstallerWindowE2e, EveryWayOutEndsWithCodeZeroAndRunsTheExitHookOnce) {
  enum class Way { kRejectButton, kEscape, kCloseButton };
  struct Case {
    const char* name;
    bool install_page;
    Way way;
    int focus_id;  // the control that gets Esc
  } cases[] = {
      {"reject", false, Way::kRejectButton, 0},
      {"esc_on_content", false, Way::kEscape, kContentBoxId},
      {"esc_on_accept", false, Way::kEscape, kAcceptButtonId},
      {"close_license", false, Way::kCloseButton, 0},
      {"cancel", true, Way::kRejectButton, 0},
      {"esc_on_folder_box", true, Way::kEscape, kFolderPathId},
      {"close_install", true, Way::kCloseButton, 0},
  };
  const std::string package = full_package("PK archive").build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_installer(std::string(c.name) + ".exe", probes_, package);
    InstallerRun run;
    ASSERT_TRUE(run.start(path));
    if (c.install_page) click_button(run.control(kAcceptButtonId));
    switch (c.way) {
      case Way::kRejectButton: post_click_button(run.control(kRejectButtonId)); break;
      case Way::kEscape: post_key(run.control(c.focus_id), VK_ESCAPE); break;
      case Way::kCloseButton: post_close(run.window()); break;
    }
    EXPECT_EQ(run.exit_code(), 0);
    EXPECT_EQ(probe_lines(path), std::vector<std::string>({"icon: executable", "cover: none", "exit hook"}));
  }
  // A damaged package: the message box, no window, the hook once over a half-filled record.
  PackageBuilder empty_archive;
  empty_archive.add(n::kArchiveName, "");
  const std::string path = write_installer("damaged.exe", probes_, empty_archive.build());
  ChildProcess installer;
  ASSERT_TRUE(installer.start(("\"" + path + "\"").c_str()));
  HWND box = wait_for_window(installer.id(), "#32770", nullptr, kTimeoutMs);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(wait_for_window(installer.id(), INSTALLER_WINDOW_CLASS, nullptr, 0), nullptr);
  press_dialog_button(box, IDOK);
  EXPECT_EQ(installer.wait_for_exit(kTimeoutMs), 0);
  EXPECT_EQ(probe_lines(path), std::vector<std::string>({"exit hook"}));
}

TEST_F(InstallerWindowE2e, ProgressEventsMoveTheBarWithinItsRange) {
  const std::string path = write_installer("progress.exe", probes_, full_package("PK").build());
  InstallerRun run;
  ASSERT_TRUE(run.start(path));
  click_button(run.control(kAcceptButtonId));
  HWND bar = run.control(kProgressBarId);
  struct Case {
    int percent, position;
  } cases[] = {{0, 0}, {50, 50}, {100, 100}, {101, 100}, {250, 100}, {-7, 0}, {37, 37}};
  for (const Case& c : cases) {
    SendMessageA(run.window(), INSTALLER_PROBE_PROGRESS_MESSAGE, static_cast<WPARAM>(c.percent), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.position) << c.percent;
  }
  post_close(run.window());
  EXPECT_EQ(run.exit_code(), 0);
}

TEST_F(InstallerWindowE2e, BrowseFillsTheFolderBoxAndInstallTakesItsText) {
  const std::string path = write_installer("browse.exe", probes_, full_package("PK").build());
  InstallerRun run;
  ASSERT_TRUE(run.start(path));
  HWND accept = run.control(kAcceptButtonId), folder_box = run.control(kFolderPathId);
  click_button(accept);
  auto browse_answers = [&](const std::string& answer) {
    std::ofstream(path + ".browse", std::ios::binary) << answer;
    click_button(run.control(kBrowseButtonId));
  };
  browse_answers("D:\\游戏\\测试");
  EXPECT_EQ(text_of(folder_box), "D:\\游戏\\测试");
  browse_answers("C:\\");
  EXPECT_EQ(text_of(folder_box), "C:\\");
  browse_answers("");  // cancelled: the box keeps what it had
  EXPECT_EQ(text_of(folder_box), "C:\\");
  // What the user typed is what the installation gets; the second click on 按钮接受
  // starts it, disables the button for good and empties the content box for the log
  // (the click returns once the installation has failed: there is no drive E).
  SendMessageA(folder_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("E:\\typed by hand"));
  click_button(accept);
  EXPECT_FALSE(IsWindowEnabled(accept));
  EXPECT_EQ(text_of(run.control(kContentBoxId)).rfind("正在准备安装。。。\r\n\r\n", 0), 0u);
  EXPECT_EQ(text_of(accept), "安 装");
  std::vector<std::string> lines = probe_lines(path);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "start install: E:\\typed by hand"), 1);
  click_button(accept);  // disabled: nothing happens
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "start install: E:\\typed by hand"), 1);
  click_button(run.control(kRejectButtonId));
  EXPECT_EQ(run.exit_code(), 0);
}

// Keeps a registry key's default value and puts it back (or removes the key) at the end.
class SavedClassKey {
 public:
  explicit SavedClassKey(const std::string& key) : key_(key) {
    char value[1024];
    LONG size = sizeof value;
    existed_ = RegQueryValueA(HKEY_CLASSES_ROOT, key_.c_str(), value, &size) == ERROR_SUCCESS;
    if (existed_) value_.assign(value, strnlen(value, sizeof value));
  }
  ~SavedClassKey() {
    if (existed_) set_default_value(key_, value_);
    else SHDeleteKeyA(HKEY_CLASSES_ROOT, key_.c_str());
  }
  static void set_default_value(const std::string& key, const std::string& value) {
    RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size()));
  }

 private:
  std::string key_;
  bool existed_ = false;
  std::string value_;
};

std::vector<std::string> wait_for_lines(const std::string& log, size_t count) {
  for (int i = 0; i < 300; ++i) {
    std::vector<std::string> lines = lines_of(read_all(log));
    if (lines.size() >= count) return lines;
    Sleep(100);
  }
  return lines_of(read_all(log));
}

TEST_F(InstallerWindowE2e, CoverClickOpensThePublisherPageThroughTheShellOrTheHtmCommand) {
  const std::string shell_log = folder_ + "shell.log", htm_log = folder_ + "htm.log";
  SavedClassKey http("http\\shell\\open\\command"), https("https\\shell\\open\\command");
  SavedClassKey htm(".htm"), htm_type("recorder.htmlfile\\shell\\open\\command");
  const std::string browser = "\"" + recorder() + "\" \"";
  SavedClassKey::set_default_value("http\\shell\\open\\command", browser + shell_log + "\" \"%1\"");
  SavedClassKey::set_default_value("https\\shell\\open\\command", browser + shell_log + "\" \"%1\"");

  const std::string path = write_installer("cover_click.exe", shipped_, full_package("PK").build());
  InstallerRun run;
  ASSERT_TRUE(run.start(path));
  HWND canvas = run.control(kCoverCanvasId);
  // Pressing the left button, and the right button, open nothing; releasing the left does.
  PostMessageA(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  PostMessageA(canvas, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  PostMessageA(canvas, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  PostMessageA(canvas, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(wait_for_lines(shell_log, 1), std::vector<std::string>({PUBLISHER_HOME_URL}));
  Sleep(2000);  // a second browser start would have shown by now
  EXPECT_EQ(lines_of(read_all(shell_log)).size(), 1u);
  EXPECT_EQ(text_of(run.control(kWebLinkId)), PUBLISHER_HOME_URL);

  // No shell handler for web addresses: the command of ".htm" files, cut before its
  // "%1", with the address appended.
  SHDeleteKeyA(HKEY_CLASSES_ROOT, "http");
  SHDeleteKeyA(HKEY_CLASSES_ROOT, "https");
  SavedClassKey::set_default_value(".htm", "recorder.htmlfile");
  SavedClassKey::set_default_value("recorder.htmlfile\\shell\\open\\command", browser + htm_log + "\" \"%1\"");
  click_button(run.control(kAcceptButtonId));  // on the install page as well
  PostMessageA(canvas, WM_LBUTTONUP, 0, MAKELPARAM(50, 200));
  EXPECT_EQ(wait_for_lines(htm_log, 1), std::vector<std::string>({PUBLISHER_HOME_URL}));
  EXPECT_EQ(lines_of(read_all(shell_log)).size(), 1u);
  post_close(run.window());
  EXPECT_EQ(run.exit_code(), 0);
}

}  // namespace
