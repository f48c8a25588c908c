/*
 * Draws a 40-column bar of '#' on standard error and redraws it only when the whole percent
 * changes, so there are at most 101 draws however often advance is called. Whether it shows at all
 * is fixed at construction.
 */
#include "tools/mkinstaller/base/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {
// Below this the work takes well under a second and a bar would only flicker.
constexpr uint64_t kWorthShowing = 16u << 20;
constexpr int kWidth = 40;
}  // namespace

ProgressBar::ProgressBar(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), visible_(total >= kWorthShowing && isatty(fileno(stderr))) {
  draw();
}

ProgressBar::~ProgressBar() {
  if (!visible_) return;
  done_ = total_;
  // Reset so that the final 100% is drawn even when it was already the last percent shown.
  last_percent_ = -1;
  draw();
  std::fputc('\n', stderr);
}

void ProgressBar::advance(uint64_t units) {
  done_ += units;
  draw();
}

void ProgressBar::draw() {
  if (!visible_) return;
  int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  char bar[kWidth + 1];
  // At 25% of 40 columns, 25 * 40 / 100 gives 10 filled.
  int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : ' ';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
  std::fflush(stderr);
}
