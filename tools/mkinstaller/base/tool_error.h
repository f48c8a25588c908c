// What went wrong, as the exit status tells a script: a build script must tell a mistake
// in its own command line from a bad product folder, a damaged download from a full disk.
#pragma once

#include <stdexcept>
#include <string>

enum class ExitStatus : int {
  kSuccess = 0,
  kBadInput = 1,        // a source, setting or file the tool cannot use as given
  kUsage = 2,           // the command line itself cannot be parsed
  kNotAnInstaller = 3,  // inspect, verify, unpack: not an installer, damaged, or cut short
  kInputOutput = 4,     // a file that cannot be read or written
};

// An error with the exit status it calls for. Every other std::runtime_error the tool
// throws is about its input, and exits with kBadInput.
class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

inline ExitStatus exit_status_of(const std::exception& e) {
  const auto* tool_error = dynamic_cast<const ToolError*>(&e);
  return tool_error ? tool_error->status() : ExitStatus::kBadInput;
}
