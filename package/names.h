// The section names and the default page texts of the install package, as GBK bytes.
// They are spelled as escapes so that every compiler produces the same bytes, whatever
// its execution character set; the comment beside each gives the characters.
#pragma once

namespace package_names {

inline constexpr char kInstallDataName[] = "\xB0\xB2\xD7\xB0\xCA\xFD\xBE\xDD";  // 安装数据
inline constexpr char kCheckName[] = "\xCD\xEA\xD5\xFB\xD0\xD4\xD0\xA3\xD1\xE9";  // 完整性校验
inline constexpr char kArchiveName[] = "\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE";  // 安装程序文件
inline constexpr char kLicenseTitleName[] = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xB1\xEA\xCC\xE2";  // 许可协议标题
inline constexpr char kLicenseTextName[] = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xC4\xDA\xC8\xDD";  // 许可协议内容
inline constexpr char kInstallTitleName[] = "\xB0\xB2\xD7\xB0\xD0\xAD\xD2\xE9\xB1\xEA\xCC\xE2";  // 安装协议标题
inline constexpr char kInstallTextName[] = "\xB0\xB2\xD7\xB0\xD0\xAD\xD2\xE9\xC4\xDA\xC8\xDD";  // 安装协议内容
inline constexpr char kIconName[] = "\xC8\xED\xBC\xFE\xCD\xBC\xB1\xEA";  // 软件图标
inline constexpr char kCoverName[] = "\xC8\xED\xBC\xFE\xB7\xE2\xC3\xE6";  // 软件封面
inline constexpr char kRunAfterInstallName[] = "\xB0\xB2\xD7\xB0\xBA\xF3\xD4\xCB\xD0\xD0";  // 安装后运行
inline constexpr char kKillBeforeInstallName[] = "\xB0\xB2\xD7\xB0\xC7\xB0\xBD\xE1\xCA\xF8\xBD\xF8\xB3\xCC";  // 安装前结束进程
inline constexpr char kDesktopShortcutName[] = "\xB4\xB4\xBD\xA8\xD7\xC0\xC3\xE6\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD";  // 创建桌面快捷方式
inline constexpr char kSoftwareNameName[] = "\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6";  // 软件名称
inline constexpr char kErrorPageUrlName[] = "\xB0\xB2\xD7\xB0\xB3\xF6\xB4\xED\xB4\xF2\xBF\xAA\xD6\xB8\xB6\xA8\xCD\xF8\xD2\xB3";  // 安装出错打开指定网页
// Optional, and newer than the others: an installer built before it ignores the section.
inline constexpr char kUninstallName[] = "\xD0\xB6\xD4\xD8\xD0\xC5\xCF\xA2";  // 卸载信息
// Optional: the archive as one compressed stream (package/solid_stream.h), in place of
// the archive section's content, which is then empty. An installer built before it finds
// no archive and refuses the package as one without, rather than misreading it.
inline constexpr char kSolidArchiveName[] = "\xB9\xCC\xCA\xB5\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE";  // 固实安装程序文件
// Optional: its presence, with empty content, says that the product wants no desktop
// shortcut; the desktop shortcut section is then left empty. A package without it gets
// its shortcut as before.
inline constexpr char kNoDesktopShortcutName[] = "\xB2\xBB\xB4\xB4\xBD\xA8\xD7\xC0\xC3\xE6\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD";  // 不创建桌面快捷方式

}  // namespace package_names

namespace package_defaults {

inline constexpr char kDefaultLicenseTitle[] = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9";  // 许可协议
inline constexpr char kDefaultLicenseText[] = "\xC8\xED\xBC\xFE\xCA\xB9\xD3\xC3\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xA3\xBA\xCE\xDE";  // 软件使用许可协议：无
inline constexpr char kDefaultInstallTitle[] = "\xB0\xB2\xD7\xB0";  // 安装
inline constexpr char kDefaultInstallText[] = "\xBB\xB6\xD3\xAD\xC8\xED\xBC\xFE\xB0\xB2\xD7\xB0\xCA\xB9\xD3\xC3\xB1\xBE\xC8\xED\xBC\xFE";  // 欢迎软件安装使用本软件

}  // namespace package_defaults
