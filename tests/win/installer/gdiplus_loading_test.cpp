// GDI+ where Windows XP keeps it: side by side, found through an activation context made
// from the installer's manifest resource (this program carries the same resource).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "installer/base/system_dll.h"
#include "win/scoped_handle.h"

namespace {

// Returns the module's full path in lower case, so the path checks below hold whatever letter case
// Windows reports.
std::string lower_file_name_of(HMODULE module) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, MAX_PATH);
  std::string s = path;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return s;
}

// Mirrors the field order of GDI+'s startup input as GdiplusStartup reads it: the version first,
// then the debug callback, then the flags that suppress the background thread and the external
// codecs.
struct StartupInput {
  UINT32 version;
  void* callback;
  BOOL suppress_thread;
  BOOL suppress_codecs;
};
using Startup = int(WINAPI*)(ULONG_PTR*, const StartupInput*, void*);
using Shutdown = void(WINAPI*)(ULONG_PTR);

// First, while no GDI+ is loaded in this process yet.
TEST(GdiplusLoading, TheSystemFolderComesFirst) {
  ScopedModule gdiplus(load_gdiplus());
  ASSERT_TRUE(gdiplus.valid());
  char system[MAX_PATH] = "";
  GetSystemDirectoryA(system, MAX_PATH);
  std::string expected = system;
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  // Both sides are lowercased, so the check compares where the module was loaded from, not how the
  // folder name is spelled.
  EXPECT_EQ(lower_file_name_of(gdiplus.get()), expected + "\\gdiplus.dll");
}

TEST(GdiplusLoading, ComesFromTheSideBySideStoreAndWorks) {
  ScopedModule gdiplus(load_side_by_side_gdiplus(GetModuleHandleA(nullptr)));
  ASSERT_TRUE(gdiplus.valid());
  const std::string path = lower_file_name_of(gdiplus.get());
  EXPECT_NE(path.find("\\winsxs\\x86_microsoft.windows.gdiplus_"), std::string::npos) << path;
  // The cast goes through void* so that FARPROC is never cast straight to an unrelated function
  // pointer type.
  auto startup = reinterpret_cast<Startup>(reinterpret_cast<void*>(GetProcAddress(gdiplus.get(), "GdiplusStartup")));
  auto shutdown = reinterpret_cast<Shutdown>(reinterpret_cast<void*>(GetProcAddress(gdiplus.get(), "GdiplusShutdown")));
  ASSERT_TRUE(startup && shutdown);
  // Version 1, with no debug callback and neither suppression set. A status of 0 is GDI+'s Ok,
  // which shows the side-by-side module works and does not merely load.
  StartupInput input = {1, nullptr, FALSE, FALSE};
  ULONG_PTR token = 0;
  ASSERT_EQ(startup(&token, &input, nullptr), 0);
  // Each successful startup is paired with a shutdown on its own token.
  shutdown(token);
}

TEST(GdiplusLoading, NothingWithoutTheManifestResource) {
  // kernel32 carries no manifest resource of the kind this program has, so the test expects null
  // rather than any GDI+ module.
  EXPECT_EQ(load_side_by_side_gdiplus(GetModuleHandleA("kernel32.dll")), nullptr);
}

}  // namespace
