/*
 * Fills the table with the real functions, in the struct's field order.
 */
#include "system/elevation_calls.h"

ElevationCalls elevation_calls = {ShellExecuteExW, OpenProcessToken, GetTokenInformation};
