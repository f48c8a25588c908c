#pragma once

// After a successful installation: the desktop shortcut, the success line, the window
// hidden, the installed program started, one second's wait, and the end.
[[noreturn]] void finish_install();
