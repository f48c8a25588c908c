#include "installer/engine/shortcut_plan.h"

namespace {

// Member `index` of `members`, or `fallback` when the list has no such member or it is
// empty. The count is looked at first: a member the list does not have is never read.
Text member_or(const TextList& members, int32_t index, const Text& fallback) {
  if (members.count() >= index && !members.at(index).empty()) return members.at(index);
  return fallback;
}

}  // namespace

ShortcutPlan shortcut_plan(const Text& desktop_shortcut, const Text& software_name) {
  const TextList members = text_split(desktop_shortcut, "|");
  ShortcutPlan plan;
  plan.target = member_or(members, 1, join_text({software_name, "\\", software_name, ".exe"}));
  plan.name = member_or(members, 2, software_name);
  plan.description = member_or(members, 3, join_text({software_name, " - 桌面快捷图标"}));
  return plan;
}
