/*
 * Parses and builds the uninstaller section: nothing counts unless the first line is the wish, and
 * the next three lines fill version, publisher and home page in that order.
 */
#include "package/uninstall_info.h"

namespace {

constexpr char kWish[] = "1";
constexpr char kBreak[] = "\n";

}  // namespace

UninstallInfo uninstall_info_of(const Text& section) {
  UninstallInfo info;
  const TextList lines = text_split(section, kBreak);
  if (lines.count() < 1 || lines.at(1) != kWish) return info;
  info.wanted = true;
  if (lines.count() >= 2) info.version = lines.at(2);
  if (lines.count() >= 3) info.publisher = lines.at(3);
  if (lines.count() >= 4) info.home_page = lines.at(4);
  return info;
}

Text uninstall_section_of(const UninstallInfo& info) {
  if (!info.wanted) return Text();
  // Every break is written even around empty values, so each value keeps its line: version "2.1"
  // alone gives "1\n2.1\n\n".
  return join_text({kWish, kBreak, info.version, kBreak, info.publisher, kBreak, info.home_page});
}

UninstallInfo::UninstallInfo() = default;
UninstallInfo::UninstallInfo(const UninstallInfo& other) = default;
UninstallInfo& UninstallInfo::operator=(const UninstallInfo& other) = default;
UninstallInfo::~UninstallInfo() = default;
