// A progress bar on standard error, drawn only when standard error is a terminal and
// the work is large enough for a person to wait on it.
#pragma once

#include <cstdint>
#include <string>

class ProgressBar {
 public:
  // `total` units of work (bytes); `label` is shown before the bar.
  ProgressBar(std::string label, uint64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void advance(uint64_t units);

 private:
  void draw();

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  int last_percent_ = -1;
  bool visible_;
};
