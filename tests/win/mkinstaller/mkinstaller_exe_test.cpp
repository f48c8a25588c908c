// mkinstaller.exe as a publisher on Windows runs it: build the sample product into an
// installer with a Chinese name, then inspect and verify it, and read the result with
// the installer's own package reader.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

#include "package/embedded_frame.h"
#include "package/install_package.h"

namespace {

std::wstring wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
  return w;
}

std::wstring argument(size_t i) {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  return i < args.size() ? wide(args[i]) : std::wstring();
}

std::string read_all(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD n;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

struct Outcome {
  DWORD exit_code = 0xFFFFFFFF;
  std::string output;  // UTF-8, standard output and error together
};

class MkinstallerExe : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"mkinstaller_exe_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", L"1700000000");
  }

  // Runs the tool the way a publisher does, from cmd with its output redirected.
  Outcome run(const std::wstring& arguments) {
    Outcome outcome;
    // A log per run: Wine may still hold the last one open for a moment.
    std::wstring log = folder_ + L"output" + std::to_wstring(++runs_) + L".txt";
    std::wstring command = L"cmd.exe /c \"\"" + argument(1) + L"\" " + arguments + L" >\"" + log + L"\" 2>&1\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
      WaitForSingleObject(process.hProcess, 120000);
      GetExitCodeProcess(process.hProcess, &outcome.exit_code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    outcome.output = read_all(log);
    return outcome;
  }

  std::wstring folder_;
  int runs_ = 0;
};

TEST_F(MkinstallerExe, BuildsInspectsAndVerifiesTheSampleWithChineseNames) {
  const std::wstring installer = folder_ + L"示例软件安装程序.exe";
  Outcome build = run(L"build --project \"" + argument(2) + L"/sample-product.toml\" -o \"" + installer + L"\"");
  ASSERT_EQ(build.exit_code, 0u) << build.output;

  std::string bytes = read_all(installer);
  ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  PackageReading reading = read_install_package(package);
  ASSERT_EQ(reading.status, PackageStatus::kSound);
  // 示例软件 in GBK, converted by WideCharToMultiByte from the UTF-8 project file.
  EXPECT_STREQ(reading.settings.software_name.c_str(), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE");
  EXPECT_GT(reading.settings.archive.size, 100);

  Outcome verify = run(L"verify \"" + installer + L"\"");
  EXPECT_EQ(verify.exit_code, 0u) << verify.output;
  Outcome inspect = run(L"inspect \"" + installer + L"\"");
  EXPECT_EQ(inspect.exit_code, 0u) << inspect.output;
  EXPECT_NE(inspect.output.find("software name      \xE7\xA4\xBA\xE4\xBE\x8B\xE8\xBD\xAF\xE4\xBB\xB6"), std::string::npos)
      << inspect.output;  // 示例软件 in UTF-8
  // The product folder, named in GBK from the UTF-8 project file, holds everything.
  EXPECT_NE(inspect.output.find("6 entries (3 folders, 3 files)"), std::string::npos) << inspect.output;
  EXPECT_NE(inspect.output.find("product folder     \xE7\xA4\xBA\xE4\xBE\x8B\xE8\xBD\xAF\xE4\xBB\xB6: every entry lies in it"),
            std::string::npos) << inspect.output;
  // Every entry on request, with the time of its extended timestamp (in UTC).
  Outcome listed = run(L"inspect --files \"" + installer + L"\"");
  EXPECT_EQ(listed.exit_code, 0u) << listed.output;
  EXPECT_NE(listed.output.find(" UTC A 100644   \xE7\xA4\xBA\xE4\xBE\x8B\xE8\xBD\xAF\xE4\xBB\xB6/\xE8\xAF\xB4\xE6\x98\x8E.txt\r\n"),
            std::string::npos) << listed.output;  // 示例软件/说明.txt
}

// The tool compresses on several threads, built with the options a threaded program
// needs (the stub's would leave its statics unguarded): any number of threads gives the
// same bytes, first use of every static included.
TEST_F(MkinstallerExe, TheSameInstallerWithOneThreadOrMany) {
  const std::wstring source = folder_ + L"\u6570\u636E";  // 数据
  CreateDirectoryW(source.c_str(), nullptr);
  for (int i = 0; i < 48; ++i) {
    std::string content;
    for (int line = 0; line < i * 40; ++line) content += "line " + std::to_string(line * i % 97) + "\n";
    HANDLE file = CreateFileW((source + L"\\f" + std::to_wstring(i) + L".txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string built[2];
  const wchar_t* threads[2] = {L"1", L"8"};
  for (int i = 0; i < 2; ++i) {
    SetEnvironmentVariableW(L"MKINSTALLER_THREADS", threads[i]);
    const std::wstring installer = folder_ + L"threads-" + threads[i] + L".exe";
    Outcome build = run(L"build \"" + source + L"\" --name Threads --shortcut f0.txt -o \"" + installer + L"\"");
    ASSERT_EQ(build.exit_code, 0u) << build.output;
    built[i] = read_all(installer);
  }
  SetEnvironmentVariableW(L"MKINSTALLER_THREADS", nullptr);
  ASSERT_GT(built[0].size(), 1000u);
  EXPECT_TRUE(built[0] == built[1]);
}

TEST_F(MkinstallerExe, TheInstallerCarriesThePublishersIconAndVersionInformation) {
  const std::wstring installer = folder_ + L"identity.exe";
  Outcome build = run(L"build --project \"" + argument(2) + L"/sample-product.toml\" -o \"" + installer + L"\"");
  ASSERT_EQ(build.exit_code, 0u) << build.output;

  // Read back with the platform's own functions, as the file manager does.
  HMODULE module = LoadLibraryExW(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0);
  EXPECT_NE(icon, nullptr) << "icon group 1 with a 32x32 image";
  if (icon) DestroyIcon(static_cast<HICON>(icon));
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr) << "the stub's manifest is kept";
  FreeLibrary(module);
  HICON large = nullptr;
  EXPECT_EQ(ExtractIconExW(installer.c_str(), 0, &large, nullptr, 1), 1u);
  if (large) DestroyIcon(large);

  std::string path(MAX_PATH * 2, '\0');
  path.resize(WideCharToMultiByte(CP_ACP, 0, installer.c_str(), -1, &path[0], static_cast<int>(path.size()), nullptr, nullptr) - 1);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
  auto text = [&](const char* name) {
    char* value = nullptr;
    UINT length = 0;
    std::string query = std::string("\\StringFileInfo\\080404b0\\") + name;
    if (!VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return std::string();
    return std::string(value);
  };
  // The ANSI functions give GBK on this code page 936 system.
  EXPECT_EQ(text("ProductName"), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE");                       // 示例软件
  EXPECT_EQ(text("CompanyName"), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE\xB9\xAB\xCB\xBE");         // 示例软件公司
  EXPECT_EQ(text("FileDescription"), "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2");  // 示例软件安装程序
  EXPECT_EQ(text("ProductVersion"), "1.0.0.0");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
}

TEST_F(MkinstallerExe, ACharacterWithoutGbkFormIsRefused) {
  // U+1F600 reaches the tool through its wide command line; GBK has no form for it, and
  // no best-fit substitute may slip through.
  const std::wstring installer = folder_ + L"refused.exe";
  Outcome build = run(L"build \"" + argument(2) + L"/sample-product\" --name \"x\U0001F600\" -o \"" + installer + L"\"");
  EXPECT_EQ(build.exit_code, 1u) << build.output;
  EXPECT_NE(build.output.find("U+1F600"), std::string::npos) << build.output;
  EXPECT_EQ(GetFileAttributesW(installer.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
