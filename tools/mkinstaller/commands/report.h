// What a command tells the person who runs it besides its errors: its outcome, details
// on request, and warnings, which are counted and summed up at the end so that one among
// many lines is not missed.
#pragma once

#include <cstdio>
#include <string>

enum class Verbosity { kQuiet, kNormal, kVerbose };

class Report {
 public:
  explicit Report(Verbosity verbosity, std::FILE* out = stdout, std::FILE* err = stderr)
      : verbosity_(verbosity), out_(out), err_(err) {}

  Verbosity verbosity() const { return verbosity_; }
  // The outcome ("wrote setup.exe ..."), left out by -q.
  void result(const std::string& line) const {
    if (verbosity_ != Verbosity::kQuiet) std::fprintf(out_, "%s\n", line.c_str());
  }
  // What was done on the way (each file left out), shown with -v.
  void detail(const std::string& line) const {
    if (verbosity_ == Verbosity::kVerbose) std::fprintf(out_, "%s\n", line.c_str());
  }
  // Something the publisher should look at; shown even with -q.
  void warning(const std::string& text) {
    std::fprintf(err_, "mkinstaller: warning: %s\n", text.c_str());
    ++warnings_;
  }
  // The count of warnings, when there were any.
  void finish() const {
    if (warnings_ > 0)
      std::fprintf(err_, "mkinstaller: %d warning%s (see above)\n", warnings_, warnings_ == 1 ? "" : "s");
  }

 private:
  Verbosity verbosity_;
  std::FILE* out_;
  std::FILE* err_;
  int warnings_ = 0;
};
