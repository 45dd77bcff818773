// A row's full-text matches read from each phrase's own position list, for
// the index's functions of the full-text engine. The engine's instance list
// (xInstCount, xInst) holds every match of every phrase of the row at once:
// over a long body of one repeated word that is hundreds of millions of
// entries. These walk the same matches in the same order in memory that
// grows with the number of phrases alone, each match counted as work.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "index/sqlite.h"

namespace vostrel::index::fts_matches {

// The matches one function call visits are counted in these units.
inline constexpr std::uint64_t kMatchesPerTick = 4096;

// One match: the phrase (its index in the query), the column and the token
// offset of the phrase's first token.
struct Match {
  int phrase = 0;
  int column = 0;
  int offset = 0;
};

// The matches of one column in the engine's instance order: by offset, and
// at one offset by phrase index. Each step finds the next offset among the
// phrases' cursors and takes every phrase standing there at once, so a word
// repeated in the query costs one step per offset, not one per repeat.
class ColumnMatches {
 public:
  // Reads column `column` of the row `fts` stands on; every match read and
  // every phrase's cursor looked at count against `meter`.
  ColumnMatches(const Fts5ExtensionApi* api, Fts5Context* fts, int column, sqlite::WorkMeter& meter);

  // The engine's error from reading the position lists, else SQLITE_OK.
  // Holds SQLITE_INTERRUPT once the meter's limit is passed.
  int rc() const { return rc_; }

  // The next match, or false at the end (or on an error, see rc()).
  bool next(Match& out);

  // The number of tokens of `phrase`.
  int phrase_size(int phrase) const { return api_->xPhraseSize(fts_, phrase); }

 private:
  // One phrase's next match in the column, or none (offset -1).
  struct Cursor {
    int offset;
    Fts5PhraseIter iter;
  };
  // Moves `cursor` to `phrase`'s next match in the column, from (column,
  // offset) as the engine's list gave them.
  void settle(Cursor& cursor, int column, int offset);
  bool next_offset();

  const Fts5ExtensionApi* api_;
  Fts5Context* fts_;
  int column_;
  sqlite::WorkMeter& meter_;
  int rc_ = SQLITE_OK;
  std::vector<Cursor> cursors_;  // by phrase
  std::vector<int> here_;        // the phrases at the current offset, in order
  std::size_t taken_ = 0;        // of here_
  int offset_ = -1;              // the current offset
};

// The number of matches of each phrase of the row, in phrase order, as the
// engine's instance list would count them. SQLITE_INTERRUPT once `meter`'s
// limit is passed, else the engine's result.
int count_per_phrase(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite::WorkMeter& meter,
                     std::vector<double>& counts);

// The limit in force for a function registered with `in_force` as its user
// data, read from its context.
sqlite::WorkLimit* limit_of(const Fts5ExtensionApi* api, Fts5Context* fts);

}  // namespace vostrel::index::fts_matches
