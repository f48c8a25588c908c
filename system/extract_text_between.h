#pragma once

#include "text/text.h"

// The bytes between the first occurrence of `start_marker` and the first occurrence of
// `end_marker` after it; empty when either is missing. Both searches step over
// double-byte characters, so a marker never matches from the middle of one.
Text extract_text_between(const Text& text, const Text& start_marker, const Text& end_marker);
