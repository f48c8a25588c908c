#include "installer/engine/shortcut_plan.h"

#include <gtest/gtest.h>

#include "tests/common/package_builder.h"

namespace {

TEST(ShortcutPlan, EveryMissingOrEmptyMemberTakesItsDefault) {
  struct Case {
    const char* setting;
    const char* target;
    const char* name;
    const char* description;
  } cases[] = {
      {"", "软件\\软件.exe", "软件", "软件 - 桌面快捷图标"},
      {"bin\\app.exe|App", "bin\\app.exe", "App", "软件 - 桌面快捷图标"},
      {"bin\\app.exe||", "bin\\app.exe", "软件", "软件 - 桌面快捷图标"},  // a trailing bar adds nothing
      {"|名称|说明", "软件\\软件.exe", "名称", "说明"},
      {"a.exe|b|c|d|e", "a.exe", "b", "c"},  // members after the third are ignored
      {"a.exe|sub\\link|c", "a.exe", "sub\\link", "c"},  // a subfolder of the desktop
      {"\xD5\x7C.exe|n", "\xD5\x7C.exe", "n", "软件 - 桌面快捷图标"},  // a trail byte 0x7C is no bar
  };
  for (const Case& c : cases) {
    ShortcutPlan plan = shortcut_plan(c.setting, "软件");
    EXPECT_EQ(string_of(plan.target), c.target) << c.setting;
    EXPECT_EQ(string_of(plan.name), c.name) << c.setting;
    EXPECT_EQ(string_of(plan.description), c.description) << c.setting;
  }
}

}  // namespace
