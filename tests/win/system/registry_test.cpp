// Registry reads against the real registry of the prefix, prepared with reg.exe, on a
// 64-bit Windows (native view through KEY_WOW64_64KEY) and a 32-bit one (plain reads).
#include "system/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/native_architecture.h"
#include "system/registry_path.h"
#include "tests/win/system/recorded_registry_calls.h"
#include "tests/win/system/reg_tool.h"
#include "tests/common/test_files.h"

namespace {

using Events = std::vector<std::string>;

const std::string test_key = "SOFTWARE\\RegistryReadTest";
const std::string hklm_test_key = "HKLM\\" + test_key;
// A GBK character whose second byte is 0x5C, the backslash.
const std::string trail_5c = "嘰";

std::string bytes_of(const ByteString& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

bool exists(const std::string& path, RegistryRoot root = RegistryRoot::local_machine) {
  return registry_value_exists(root, Text(path.c_str()));
}
std::string read_text(const std::string& path, RegistryRoot root = RegistryRoot::local_machine) {
  return registry_read_text(root, Text(path.c_str())).c_str();
}
std::string read_bytes(const std::string& path) {
  return bytes_of(registry_read_value(RegistryRoot::local_machine, Text(path.c_str())));
}

class RegistryRead : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string types = hklm_test_key + "\\Types";
    reg_add_value(RegView::native, types, "", "REG_SZ", "默认值");
    reg_add_value(RegView::native, types, "text", "REG_SZ", "纯文本 text");
    reg_add_value(RegView::native, types, "expand", "REG_EXPAND_SZ", "%SystemRoot%\\system32");
    reg_add_value(RegView::native, types, "multi", "REG_MULTI_SZ", "first\\0second");
    reg_add_value(RegView::native, types, "dword", "REG_DWORD", "1");
    reg_add_value(RegView::native, types, "empty_sz", "REG_SZ", "");
    reg_add_value(RegView::native, types, "empty_binary", "REG_BINARY", "");

    // Written in the 32-bit view first: on a 32-bit Windows both land in the one view,
    // and the native one is the last write.
    reg_add_value(RegView::wow32, hklm_test_key + "\\Views", "where", "REG_SZ", "wow32");
    reg_add_value(RegView::native, hklm_test_key + "\\Views", "where", "REG_SZ", "native");
    reg_add_value(RegView::native, hklm_test_key + "\\NativeOnly", "where", "REG_SZ", "native");
    reg_add_value(RegView::wow32, hklm_test_key + "\\Wow32Only", "where", "REG_SZ", "wow32");

    reg_add_value(RegView::native, hklm_test_key + "\\尾" + trail_5c, "", "REG_SZ", "key ending in 5C");
    reg_add_value(RegView::native, hklm_test_key + "\\中" + trail_5c + "键", "值" + trail_5c + "名", "REG_SZ",
                  "5C inside");

    // One key in every root, each telling its code, and one key right below a root.
    reg_add_value(RegView::native, "HKCR\\RegistryReadTest", "root", "REG_SZ", "1");
    reg_add_value(RegView::native, "HKCC\\Software\\RegistryReadTest", "root", "REG_SZ", "2");
    reg_add_value(RegView::native, "HKCU\\Software\\RegistryReadTest", "root", "REG_SZ", "3");
    reg_add_value(RegView::native, hklm_test_key, "root", "REG_SZ", "4");
    reg_add_value(RegView::native, "HKU\\.DEFAULT\\Software\\RegistryReadTest", "root", "REG_SZ", "5");
    reg_add_value(RegView::native, "HKCU\\RegistryReadTestTop", "", "REG_SZ", "top");
  }

  static void TearDownTestSuite() {
    reg_delete_key(RegView::native, hklm_test_key);
    reg_delete_key(RegView::wow32, hklm_test_key);
    reg_delete_key(RegView::native, "HKCR\\RegistryReadTest");
    reg_delete_key(RegView::native, "HKCC\\Software\\RegistryReadTest");
    reg_delete_key(RegView::native, "HKCU\\Software\\RegistryReadTest");
    reg_delete_key(RegView::native, "HKU\\.DEFAULT\\Software\\RegistryReadTest");
    reg_delete_key(RegView::native, "HKCU\\RegistryReadTestTop");
  }
};

TEST(RegistryPathSplit, KeyPathAndValueName) {
  struct Case {
    const char* path;
    const char* key_path;
    const char* value_name;
  } cases[] = {
      {"SOFTWARE\\Foo\\Bar", "SOFTWARE\\Foo", "Bar"},
      {"SOFTWARE\\Foo\\", "SOFTWARE\\Foo\\", ""},  // the key alone, backslash kept
      {"SOFTWARE", "SOFTWARE", ""},
      {"\\Bar", "", "Bar"},
      {"", "", ""},
      // A character ending in 0x5C at the end: only the last byte is looked at.
      {"SOFTWARE\\Foo\\尾嘰", "SOFTWARE\\Foo\\尾嘰", ""},
      // ... and elsewhere it never separates.
      {"SOFTWARE\\中嘰键\\值嘰名", "SOFTWARE\\中嘰键", "值嘰名"},
      {"嘰Foo", "嘰Foo", ""},
  };
  for (const Case& c : cases) {
    RegistryPath split = split_registry_path(c.path);
    EXPECT_STREQ(split.key_path.c_str(), c.key_path) << c.path;
    EXPECT_STREQ(split.value_name.c_str(), c.value_name) << c.path;
  }
}

TEST(NativeArchitecture, MatchesThePrefix) { EXPECT_EQ(is_native_64bit(), prefix_is_64bit()); }

TEST_F(RegistryRead, ValueTypesAndEmptyValues) {
  struct Case {
    std::string value;
    bool exists;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"text", true, "纯文本 text", std::string("纯文本 text") + '\0'},
      {"expand", true, "%SystemRoot%\\system32", std::string("%SystemRoot%\\system32") + '\0'},
      {"multi", true, "first", std::string("first\0second\0\0", 14)},
      {"dword", true, "\x01", std::string("\x01\0\0\0", 4)},
      // An empty string still holds its terminator; empty binary data holds nothing.
      {"empty_sz", true, "", std::string(1, '\0')},
      {"empty_binary", false, "", ""},
      {"missing", false, "", ""},
      // The key's default value, asked for by a path that names no value.
      {"", true, "默认值", std::string("默认值") + '\0'},
  };
  for (const Case& c : cases) {
    std::string path = test_key + "\\Types\\" + c.value;
    EXPECT_EQ(exists(path), c.exists) << path;
    EXPECT_EQ(read_text(path), c.text) << path;
    EXPECT_EQ(read_bytes(path), c.bytes) << path;
  }
}

TEST_F(RegistryRead, KeyPaths) {
  // Ending in a backslash: a key test, the backslash handed to RegOpenKeyExA.
  EXPECT_TRUE(exists(test_key + "\\Types\\"));
  EXPECT_FALSE(exists(test_key + "\\NoSuchKey\\"));
  EXPECT_TRUE(exists(test_key + "\\Types\\text"));
  EXPECT_FALSE(exists(test_key + "\\NoSuchKey\\text"));
  // No backslash at all: the key below the root, its default value read.
  EXPECT_TRUE(exists("RegistryReadTestTop", RegistryRoot::current_user));
  EXPECT_EQ(read_text("RegistryReadTestTop", RegistryRoot::current_user), "top");
  EXPECT_FALSE(exists("RegistryReadTestNoSuchTop", RegistryRoot::current_user));
  // A name whose last character ends in 0x5C names the key; its default value is read.
  EXPECT_TRUE(exists(test_key + "\\尾" + trail_5c));
  EXPECT_EQ(read_text(test_key + "\\尾" + trail_5c), "key ending in 5C");
  // 0x5C inside the key name and inside the value name separates nothing.
  std::string inside = test_key + "\\中" + trail_5c + "键\\值" + trail_5c + "名";
  EXPECT_TRUE(exists(inside));
  EXPECT_EQ(read_text(inside), "5C inside");
}

TEST_F(RegistryRead, EveryRootByItsCode) {
  struct Case {
    RegistryRoot root;
    std::string path;
    const char* code;
  } cases[] = {
      {RegistryRoot::classes_root, "RegistryReadTest\\root", "1"},
      {RegistryRoot::current_config, "Software\\RegistryReadTest\\root", "2"},
      {RegistryRoot::current_user, "Software\\RegistryReadTest\\root", "3"},
      {RegistryRoot::local_machine, test_key + "\\root", "4"},
      {RegistryRoot::users, ".DEFAULT\\Software\\RegistryReadTest\\root", "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.root), atoi(c.code));
    EXPECT_EQ(read_text(c.path, c.root), c.code) << c.path;
    EXPECT_TRUE(exists(c.path, c.root)) << c.path;
  }
}

TEST_F(RegistryRead, SeesTheNativeView) {
  // On 64-bit Windows the 32-bit view (Wow6432Node) is never looked at; on 32-bit
  // Windows there is only one view.
  bool wow32_seen = !prefix_is_64bit();
  EXPECT_TRUE(exists(test_key + "\\NativeOnly\\where"));
  EXPECT_EQ(read_text(test_key + "\\NativeOnly\\where"), "native");
  EXPECT_TRUE(exists(test_key + "\\NativeOnly\\"));
  EXPECT_EQ(exists(test_key + "\\Wow32Only\\where"), wow32_seen);
  EXPECT_EQ(exists(test_key + "\\Wow32Only\\"), wow32_seen);
  EXPECT_EQ(read_text(test_key + "\\Wow32Only\\where"), wow32_seen ? "wow32" : "");
  EXPECT_EQ(read_text(test_key + "\\Views\\where"), "native");
}

// The exact calls of each operation: the architecture asked afresh, each switch looked up
// at its use, redirection off around the open and restored after the close, reflection
// off only around the queries, and on 32-bit Windows none of that.
TEST_F(RegistryRead, CallsOfEachOperation) {
  const std::string disable_fs[] = {"lookup kernel32.dll Wow64DisableWow64FsRedirection", "disable_fs"};
  const std::string revert_fs[] = {"lookup kernel32.dll Wow64RevertWow64FsRedirection", "revert_fs"};
  const std::string reflection_off[] = {"lookup advapi32.dll RegDisableReflectionKey", "disable_reflection"};
  const std::string reflection_on[] = {"lookup advapi32.dll RegEnableReflectionKey", "enable_reflection"};
  auto native = [&](std::initializer_list<std::string> middle) {
    Events e = {"native_info", disable_fs[0], disable_fs[1]};
    for (const std::string& m : middle) {
      if (m == "reflection_off") {
        e.insert(e.end(), std::begin(reflection_off), std::end(reflection_off));
      } else if (m == "reflection_on") {
        e.insert(e.end(), std::begin(reflection_on), std::end(reflection_on));
      } else {
        e.push_back(m);
      }
    }
    e.insert(e.end(), std::begin(revert_fs), std::end(revert_fs));
    return e;
  };
  bool is64 = prefix_is_64bit();
  struct Case {
    const char* what;
    bool read;  // registry_read_value, else registry_value_exists
    std::string path;
    Events plain;
    Events native;
  } cases[] = {
      {"key test", false, test_key + "\\Types\\",
       {"native_info", "open 20019", "close"},
       native({"open 20119", "close"})},
      {"value test", false, test_key + "\\Types\\text",
       {"native_info", "open 20019", "query", "close"},
       native({"open 20119", "reflection_off", "query", "reflection_on", "close"})},
      {"missing key", false, test_key + "\\NoSuchKey\\text",
       {"native_info", "open 20019 failed"},
       native({"open 20119 failed"})},
      {"value read", true, test_key + "\\Types\\text",
       {"native_info", "open 20019", "query", "query", "close"},
       native({"open 101", "reflection_off", "query", "query", "reflection_on", "close"})},
      {"default value read", true, test_key + "\\Types\\",
       {"native_info", "open 20019", "query", "query", "close"},
       native({"open 101", "reflection_off", "query", "query", "reflection_on", "close"})},
      {"missing value read", true, test_key + "\\Types\\missing",
       {"native_info", "open 20019", "query", "close"},
       native({"open 101", "reflection_off", "query", "reflection_on", "close"})},
      {"missing key read", true, test_key + "\\NoSuchKey\\text",
       {"native_info", "open 20019 failed"},
       native({"open 101 failed"})},
  };
  for (const Case& c : cases) {
    RecordedRegistryCalls recorded;
    recorded.watch_redirection();
    if (c.read) {
      registry_read_value(RegistryRoot::local_machine, c.path.c_str());
    } else {
      registry_value_exists(RegistryRoot::local_machine, c.path.c_str());
    }
    const RecordedCalls& calls = recorded.calls();
    EXPECT_EQ(calls.events, is64 ? c.native : c.plain) << c.what;
    // Every key opened is closed, and the switches got the open key and the saved state.
    EXPECT_EQ(calls.closed_keys, calls.opened_keys) << c.what;
    for (HKEY key : calls.reflection_keys) {
      ASSERT_EQ(calls.opened_keys.size(), 1u) << c.what;
      EXPECT_EQ(key, calls.opened_keys[0]) << c.what;
    }
    EXPECT_EQ(calls.reverted_states, calls.saved_states) << c.what;
    // The open itself saw the native System32, and redirection is back on afterwards.
    for (WORD machine : calls.machine_at_open) {
      EXPECT_EQ(machine, is64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386) << c.what;
    }
    EXPECT_EQ(pe_machine("C:\\windows\\system32\\kernel32.dll"), IMAGE_FILE_MACHINE_I386) << c.what;
  }
}

TEST_F(RegistryRead, ArchitectureWordDecidesTheView) {
  // The architecture in the low word and the reserved word above it, read as one value.
  struct Case {
    int32_t word;
    bool native_view;
  } cases[] = {
      {0, false}, {5, false}, {6, true}, {9, true}, {12, false}, {0x00010009, false}, {0x00090000, false},
  };
  for (const Case& c : cases) {
    RecordedRegistryCalls recorded;
    recorded.pretend_architecture(c.word);
    EXPECT_EQ(is_native_64bit(), c.native_view) << c.word;
    registry_value_exists(RegistryRoot::local_machine, (test_key + "\\Types\\text").c_str());
    const Events& events = recorded.calls().events;
    ASSERT_GE(events.size(), 3u) << c.word;
    if (c.native_view) {
      EXPECT_EQ(events[2], "lookup kernel32.dll Wow64DisableWow64FsRedirection") << c.word;
    } else {
      EXPECT_EQ(recorded.calls().count_lookups(), 0) << c.word;
      // A plain read on 64-bit Windows looks at the 32-bit view, which lacks the key.
      EXPECT_EQ(events[2], prefix_is_64bit() ? "open 20019 failed" : "open 20019") << c.word;
    }
  }
}

TEST_F(RegistryRead, FailedRedirectionSwitchFindsNothing) {
  RecordedRegistryCalls recorded;
  recorded.pretend_architecture(9);
  recorded.fail_fs_disable();
  EXPECT_FALSE(registry_value_exists(RegistryRoot::local_machine, (test_key + "\\Types\\").c_str()));
  EXPECT_FALSE(registry_value_exists(RegistryRoot::local_machine, (test_key + "\\Types\\text").c_str()));
  EXPECT_TRUE(registry_read_value(RegistryRoot::local_machine, (test_key + "\\Types\\text").c_str()).empty());
  Events one = {"native_info", "lookup kernel32.dll Wow64DisableWow64FsRedirection", "disable_fs"};
  Events expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(recorded.calls().events, expected);
}

}  // namespace
