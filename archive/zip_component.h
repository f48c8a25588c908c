// ZipComponent: extracts every entry of a ZIP archive file into a folder and reports
// progress after each entry to the window that carries it.
//
//   ZipComponent zip;
//   zip.attach_progress_sink(&window_binding);       // optional
//   int32_t result = zip.extract_zip_to_folder(archive_path, install_folder);
//
// Result: 1 when every entry was handled (or a progress handler asked to stop),
// 0 when something exists at `zip_path` but the extraction failed, -1 when an argument
// is empty or nothing exists at `zip_path`. Nothing is rolled back after a failure.
//
// Entry names that would leave `folder` (a ".." path component, or a ":" that reaches
// a drive or an NTFS stream) are refused: nothing is written for them and the result
// is 0, as for an entry that cannot be created.
#pragma once

#include <stdint.h>

#include "text/text.h"

// What delivering an extract_progress event reports back to the component.
enum class ProgressReply : uint8_t {
  no_handler,  // no handler is bound to the event
  no_answer,   // a handler ran and gave no answer (the installer's own progress bar)
  go_on,       // a handler ran and answered true
  stop,        // a handler ran and answered false: the extraction is asked to stop
};

// The component's place on its window. The window implements it; the component calls
// it on the calling thread, nested inside extract_zip_to_folder. The object itself
// must outlive the call even if the window goes away during a handler: that is what
// window_exists() is asked about.
class ExtractProgressSink {
 public:
  // The number by which the window definition binds a handler to extract_progress.
  static constexpr int32_t kExtractProgressEvent = 1;

  // Whether the window that carries the component still exists.
  virtual bool window_exists() = 0;
  // Runs the handler bound to event 1 at once with `percent` (0 to 100) and tells
  // whether one ran and what it answered.
  virtual ProgressReply extract_progress(int32_t percent) = 0;

 protected:
  ~ExtractProgressSink() = default;
};

class ZipComponent {
 public:
  // The window attaches itself when it creates the component; nullptr detaches. Each
  // call looks the sink up once when it starts; without one, no events are raised and
  // the extraction itself is unaffected.
  void attach_progress_sink(ExtractProgressSink* sink) { sink_ = sink; }

  // Unpacks the archive at `zip_path` into `folder` (with or without a trailing "\";
  // missing levels are made). Runs to completion on the calling thread.
  int32_t extract_zip_to_folder(const Text& zip_path, const Text& folder);

 private:
  ExtractProgressSink* sink_ = nullptr;
};
