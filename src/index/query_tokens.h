// What the full-text engine makes of a query's text: the tokens it matches,
// and how often each stands in the task table's full text (what the engine
// reads to match it).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::query_tokens {

// For each of `texts`, in order, the tokens the task table's tokenizer
// ("unicode61" with "remove_diacritics 2") cuts it into as a query's text,
// folded as the index holds them: each part of a hyphen-joined or
// punctuated word is one. One tokenizer serves them all. The INDEX error
// when the engine or its tokenizer is missing.
Result<std::vector<std::vector<std::string>>> tokens_of(sqlite::Database& db, std::span<const std::string> texts);

// The number of times `token` (as tokens_of gives it) stands in the task
// table's full text, over every row and column; 0 when nowhere. Reads the
// token's own entries of the full-text index once.
Result<std::uint64_t> occurrences(sqlite::Database& db, std::string_view token);

}  // namespace vostrel::index::query_tokens
