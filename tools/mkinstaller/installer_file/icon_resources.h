// The publisher's icon as the resources that make it the installer file's icon.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkinstaller/installer_file/resource_tree.h"

// The RT_ICON and RT_GROUP_ICON resources for an .ico file (checked beforehand).
std::vector<Resource> icon_resources(const std::vector<uint8_t>& ico_file, uint16_t language);
