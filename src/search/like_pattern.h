// Document needles compared as SQL's "LIKE '%{needle}%' ESCAPE '\'"
// compares them in the database: the needle inside '%…%' with each of its
// '%' escaped, so '%' matches itself, '_' any one character, a backslash
// makes the next character literal, and ASCII letters match either case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::search::like {

// The pattern of `needle`: "%{}%" around it, each '%' of it as "\%".
std::string pattern_for(std::string_view needle);

// Whether a plain search for `needle` (ASCII letters folded) finds exactly
// what its pattern matches: true when the needle is valid UTF-8 without '_',
// '\', NUL or a character the database reads as U+FFFD (U+FFFD, U+FFFE,
// U+FFFF), so it matches literally wherever it stands.
bool is_literal(std::string_view needle);

// `text` up to its first NUL byte, as the database reads a text value.
std::string_view up_to_nul(std::string_view text);

// What a comparison found.
enum class Outcome { kMatch, kNoMatch, kStopped };

// Compares `text` with `pattern` (from pattern_for) as SQLite's LIKE with
// ESCAPE '\' does, character by character as the database reads UTF-8, each
// read up to its first NUL byte. Every character compared and byte searched
// is counted by `meter`; kStopped once its limit is passed. Time grows with
// the product of the two lengths, as in the database.
Outcome compare(std::string_view pattern, std::string_view text, index::sqlite::WorkMeter& meter);

}  // namespace vostrel::search::like
