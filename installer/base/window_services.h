// Services of the installer window that its handlers and the install sequence use.
#pragma once

#include <windows.h>

#include "system/processes.h"
#include "text/text.h"
#include "win/wide_path.h"

// Handles one message as the message loop does: Esc closes the installer window from
// whatever control has the focus; Tab and the other dialog keys move between controls.
void process_message(MSG* message);

// Returns after at least `ms` milliseconds, handling window messages all the while, as
// they arrive (it sleeps in between). 0 or less returns at once, handling nothing. A
// WM_QUIT is left in the queue for the message loop.
void wait_processing_events(int32_t ms);

// Returns as soon as every watched process of `ended` is gone and `least_ms` have passed,
// and after `most_ms` at the latest, handling window messages as they arrive. In between
// it sleeps, on the processes and the message queue together.
void wait_for_ended_processing_events(const EndedProcesses& ended, int32_t least_ms, int32_t most_ms);

// Puts `address` into the window's hidden link control, then opens it in the user's
// browser: through the shell, or, when the shell cannot, with the command registered
// for ".htm" files. An empty address opens nothing. Nothing is reported either way.
void open_web_page(HWND link_control, const Text& address);

// Sets and reads a control's text; the text read is the reader's own copy. The control
// holds UTF-16: a GBK text is converted with code page 936 on its way in and out ("?"
// for a character GBK lacks, which only a typed or picked folder can hold).
void set_control_text(HWND control, const Text& text);
Text control_text(HWND control);
// The same without a conversion: a folder the user typed or picked, as it is.
void set_control_wide_text(HWND control, const WidePath& text);
WidePath control_wide_text(HWND control);
