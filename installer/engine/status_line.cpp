/*
 * Records a status line for test probes and the host's log, then yields briefly.
 */
#include "installer/engine/status_line.h"

#include "installer/base/test_probe.h"

void append_status(InstallHost& host, const Text& line) {
  PROBE_RECORD("status: ", line);
  host.add_status_line(line);
  if (host.still_open()) host.wait(10);
}
