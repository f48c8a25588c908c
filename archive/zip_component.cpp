#include "archive/zip_component.h"

#include <float.h>
#include <windows.h>

#include "archive/zip_paths.h"
#include "archive/zip_reader.h"
#include "system/file_calls.h"
#include "system/written_file.h"
#include "zip_rules/windows_names.h"
#include "win/gbk_wide.h"

namespace {

// done / total * 100 in IEEE double precision, truncated. The x87 unit would keep more
// bits between the steps and could round 57.999... up to 58; 53-bit precision gives
// the values every other machine gives (entry 29 of 50 is 57).
int32_t percent_of(int32_t done, int32_t total) {
  if (total == 0) return 0;
  const unsigned int saved = _controlfp(0, 0);
  _controlfp(_PC_53, _MCW_PC);
  volatile double ratio = static_cast<double>(static_cast<uint32_t>(done)) /
                          static_cast<double>(static_cast<uint32_t>(total));
  volatile double scaled = ratio * 100.0;
  const int32_t percent = static_cast<int32_t>(scaled);
  _controlfp(saved, _MCW_PC);
  return percent;
}

// The state of one call.
struct ZipExtraction {
  ExtractProgressSink* sink = nullptr;
  int32_t total = 0;
  int32_t done = 0;
  bool stop_requested = false;

  void raise_progress() {
    if (!sink || !sink->window_exists()) return;
    const ProgressReply reply = sink->extract_progress(percent_of(done, total));
    // A handler that closed the window meanwhile can no longer ask for anything.
    if (reply == ProgressReply::stop && sink->window_exists()) stop_requested = true;
  }

  // The closing event, then the result.
  int32_t finish(int32_t result) {
    done = total;
    raise_progress();
    return result;
  }
};

FILETIME as_file_time(uint64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

// What became of one file entry.
enum class EntryOutcome {
  written,        // every byte, matching its CRC-32, on the disk
  not_created,    // nothing was written
  failed,         // reading, decompressing or writing failed part way: the file stays as
                  // far as it was written, without times
  damaged,        // the data came out whole but with the wrong CRC-32 or size: removed
};

EntryOutcome extract_entry_to_file(ZipReader& reader, const ZipEntryInfo& entry, const Text& target) {
  // An archive without folder entries still extracts into a relative destination; an
  // absolute one must already hold the entry's folder.
  const Text folder = folder_part_of(target);
  if (is_relative_folder(folder)) ensure_relative_folders(folder);

  // Unshared while it is written: a half-written file is never read by anyone.
  WrittenFile file(target, entry.attributes);
  if (!file.created()) return EntryOutcome::not_created;

  ZipReader::EntryData data(reader, entry);
  if (!data.opened()) return EntryOutcome::failed;
  uint8_t* const piece = reader.output_piece();
  for (;;) {
    const int32_t got = data.read(piece, kOutputPiece);
    if (got < 0) return EntryOutcome::failed;  // a read error or corrupt deflate data
    if (got == 0) break;
    if (!file.write(piece, static_cast<uint32_t>(got))) return EntryOutcome::failed;
  }
  if (!data.intact()) {
    // A file of the right name, often of the right size, that is not what the publisher
    // shipped: left on the disk it would look installed. It is created with the entry's
    // attributes, which may make it read-only, so those go first.
    file.close();
    set_file_attributes_of(target, FILE_ATTRIBUTE_NORMAL);
    delete_file_of(target);
    return EntryOutcome::damaged;
  }
  // Devices (a name such as "NUL") have no times. A time that cannot be set leaves the
  // data as sound as it is: it is not a failure.
  if (GetFileType(file.handle()) == FILE_TYPE_DISK) {
    const FILETIME created = as_file_time(entry.creation_time);
    const FILETIME accessed = as_file_time(entry.access_time);
    const FILETIME written = as_file_time(entry.write_time);
    file.set_times(entry.creation_time ? &created : nullptr, entry.access_time ? &accessed : nullptr,
                   entry.write_time ? &written : nullptr);
  }
  // Closing can report a write the system held back and could not make.
  return file.close() ? EntryOutcome::written : EntryOutcome::failed;
}

}  // namespace

int32_t ZipComponent::extract_zip_to_folder(const Text& zip_path, const Text& folder) {
  if (zip_path.empty() || folder.empty()) return -1;
  ZipExtraction x;
  x.sink = sink_;

  if (!file_or_folder_exists(zip_path)) return x.finish(-1);
  // The destination is made before the archive is looked at.
  if (!file_or_folder_exists(folder) && !make_folder_chain(folder)) return x.finish(0);
  if (!looks_like_zip(zip_path)) return x.finish(0);

  ZipReader reader;
  if (!reader.open(zip_path)) return x.finish(0);
  x.total = reader.count_entries();
  if (x.total < 0) {
    x.total = 0;
    return x.finish(0);
  }

  ZipEntryInfo entry;
  for (int32_t i = 0;; ++i) {
    // The walk ends where the count did: at the end record's last entry, or at an entry
    // that cannot be read (a local header at odds with its central record, a method
    // other than stored and deflated, encryption). Such an entry would be missing from
    // the installation, so it is a failure, like one that cannot be written.
    if (!reader.read_entry_info(i, &entry)) return x.finish(i < reader.announced_entries() ? 0 : 1);
    // A device name or a name Windows would change would be written elsewhere, with its
    // CRC still matching: the entry is refused as one that leaves the folder is.
    if (entry.name_too_long || entry_name_leaves_folder(entry.name) || entry_name_changed_by_windows(entry.name))
      return x.finish(0);
    const Text target = entry_target_path(folder, entry.name);
    if (entry.is_folder()) {
      // A folder gets neither times nor attributes; an existing one stays as it is.
      if (!file_or_folder_exists(target) && !make_folder_chain(target)) return x.finish(0);
    } else {
      // A read-only, hidden or system file in the way could not be replaced.
      set_file_attributes_of(target, FILE_ATTRIBUTE_NORMAL);
      if (extract_entry_to_file(reader, entry, target) != EntryOutcome::written) return x.finish(0);
      set_file_attributes_of(target, FILE_ATTRIBUTE_NORMAL);
    }
    x.done = i;
    x.raise_progress();
    if (x.stop_requested) return 1;
  }
}
