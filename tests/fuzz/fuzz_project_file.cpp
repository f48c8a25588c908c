// libFuzzer target over reading a project file (TOML). Any bytes must give settings or
// a std::runtime_error with a message, nothing else; the settings read must keep their
// rules (paths taken from the project's folder, a compression level from 0 to 9, a
// shortcut without empty trailing members), and every text must then either convert
// to GBK or be refused with a message, as the build does.
#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tools/mkinstaller/commands/build_settings.h"
#include "tools/mkinstaller/base/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BuildSettings settings;
  try {
    load_project_text(text, "project/product.toml", &settings);
  } catch (const std::runtime_error& e) {
    FUZZ_CHECK(e.what()[0] != '\0');
    return 0;
  }
  FUZZ_CHECK(settings.compression_level >= 0 && settings.compression_level <= 9);
  const std::string& shortcut = settings[&InstallerSettings::desktop_shortcut];
  FUZZ_CHECK(shortcut.empty() || shortcut.back() != '|');
  for (const SettingName& s : string_settings()) {
    const std::string& value = s.in(settings);
    if (s.is_path && !value.empty()) FUZZ_CHECK(value[0] == '/' || value.rfind("project/", 0) == 0);
    try {
      to_gbk(value, TextOrigin{s.key});
    } catch (const std::runtime_error& e) {
      FUZZ_CHECK(e.what()[0] != '\0');
    }
  }
  return 0;
}
