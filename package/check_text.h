// The check text that guards the install data: a chain of three MD5 digests into which
// the build's check salt is mixed, 54 lowercase hexadecimal characters in all.
#pragma once

#include "text/byte_string.h"
#include "text/text.h"

// The salt of this build (79 bytes, from the CHECK_SALT_HEX build setting). The installer
// and the tool that builds packages must be built with the same value.
const ByteString& check_salt();

// Check text of `install_data` under `salt`; 54 characters, never fails.
Text compute_check_text(const ByteString& install_data, const ByteString& salt);
// The same from the MD5 digest of the install data (32 lowercase hexadecimal characters),
// for a reader that has computed it already.
Text check_text_from_data_digest(const Text& install_data_md5, const ByteString& salt);
// The same under this build's salt.
Text compute_check_text(const ByteString& install_data);
