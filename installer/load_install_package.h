#pragma once

#include "package/install_package.h"

// Reads the package embedded in the running executable into the program state. A
// damaged or incomplete package is reported in a message box and ends the program.
void load_install_package();
