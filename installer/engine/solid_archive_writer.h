// The write step for a solid archive: the archive file is not copied out of the package
// but decompressed into place, the progress bar moving over it, and only after the disk
// was seen to have room for the archive and for the product it will be extracted into.
#pragma once

#include <stdint.h>

#include "installer/engine/install_host.h"
#include "package/byte_views.h"
#include "package/settings.h"
#include "text/text.h"

// Decompresses the solid `archive` of `image` into the file `path` (made, or emptied),
// inside `folder`. False when the disk lacks room, the stream is damaged or asks for
// more memory than the decoder allows, or the file cannot be written whole; a partly
// written file is left where it is, as any failed write leaves it.
bool write_solid_archive_file(const Text& path, const Text& folder, ByteViews& image, const PackagePart& archive,
                              int32_t view_size, InstallHost& host);
