// What the install sequence and the finish need from whoever runs them: the installer
// window when a person installs, or nothing visible at all in an unattended run. The
// sequence reports through it and never reaches into a window itself.
#pragma once

#include <stdint.h>

#include "system/processes.h"
#include "text/text.h"

class InstallHost {
 public:
  // Adds one entry to the status log.
  virtual void add_status_line(const Text& line) = 0;
  // Moves the progress bar to `percent` (0 to 100).
  virtual void set_progress(int32_t percent) = 0;
  // Returns after `ms` milliseconds, handling the window's events all the while.
  virtual void wait(int32_t ms) = 0;
  // Returns once every watched process of `ended` is gone and `least_ms` have passed, or
  // after `most_ms` at the latest, handling the window's events all the while.
  virtual void wait_until_gone(const EndedProcesses& ended, int32_t least_ms, int32_t most_ms) = 0;
  // Opens the web page at `address` (nothing for an empty one).
  virtual void open_web_page(const Text& address) = 0;
  // Hides the window before the installed program starts.
  virtual void hide() = 0;
  // Whether the window the ZIP component reports to still exists.
  virtual bool still_open() = 0;
  // The archive file this run wrote lies at `path` (empty: it has been deleted again).
  // A way out of the program taken during a wait, while it lies there, deletes it: it
  // can be gigabytes, and nobody else would ever remove it.
  virtual void archive_file_written(const Text& path) = 0;

 protected:
  ~InstallHost() = default;
};
