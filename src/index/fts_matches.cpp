/*
 * Walks a row's phrase matches through one position-list cursor per phrase, stepping each with
 * xPhraseFirst and xPhraseNext. Every step is charged to a WorkMeter, and passing its limit
 * becomes SQLITE_INTERRUPT. Also counts each phrase's matches and reads a function's work limit
 * from its user data.
 */
#include "index/fts_matches.h"

#include <cstdint>

namespace vostrel::index::fts_matches {

namespace {

// The cursors looked at to find the next offset are counted in matches, this
// many to one.
constexpr std::uint64_t kCursorsPerMatch = 4;

}  // namespace

ColumnMatches::ColumnMatches(const Fts5ExtensionApi* api, Fts5Context* fts, int column,
                             sqlite::WorkMeter& meter)
    : api_(api), fts_(fts), column_(column), meter_(meter) {
  const int phrases = api->xPhraseCount(fts);
  cursors_.resize(static_cast<std::size_t>(phrases));
  // Each phrase's cursor starts at its first match in this column; the loop stops at the first
  // engine error, and `next` then returns false.
  for (int phrase = 0; phrase < phrases && rc_ == SQLITE_OK; ++phrase) {
    Cursor& cursor = cursors_[static_cast<std::size_t>(phrase)];
    int first_column = 0;
    int first_offset = 0;
    rc_ = api->xPhraseFirst(fts, phrase, &cursor.iter, &first_column, &first_offset);
    if (rc_ == SQLITE_OK) settle(cursor, first_column, first_offset);
  }
}

void ColumnMatches::settle(Cursor& cursor, int column, int offset) {
  // Matches of earlier columns are passed over; a later column ends the
  // phrase, as its list holds no more of this one.
  while (column >= 0 && column < column_) {
    // Each match skipped in an earlier column costs one unit.
    if (!meter_.add(1)) {
      rc_ = SQLITE_INTERRUPT;
      break;
    }
    api_->xPhraseNext(fts_, &cursor.iter, &column, &offset);
  }
  // A negative column from the engine means the list has ended; that, a later column or an
  // interrupt marks the cursor empty with -1. With column_ 1, a next match in column 2 gives -1.
  cursor.offset = column == column_ && rc_ == SQLITE_OK ? offset : -1;
}

bool ColumnMatches::next_offset() {
  here_.clear();
  taken_ = 0;
  // The lowest offset among the cursors that still have a match; when none has, the column is
  // exhausted.
  int lowest = -1;
  for (const Cursor& cursor : cursors_) {
    if (cursor.offset >= 0 && (lowest < 0 || cursor.offset < lowest)) lowest = cursor.offset;
  }
  if (lowest < 0) return false;
  for (std::size_t phrase = 0; phrase < cursors_.size(); ++phrase) {
    Cursor& cursor = cursors_[phrase];
    if (cursor.offset != lowest) continue;
    here_.push_back(static_cast<int>(phrase));
    // The cursor stood in column_, so its next match is read from there, and settle marks it empty
    // if that match lies in a later column.
    int column = column_;
    int offset = cursor.offset;
    api_->xPhraseNext(fts_, &cursor.iter, &column, &offset);
    settle(cursor, column, offset);
  }
  offset_ = lowest;
  // Charges the phrases taken plus a quarter of the cursors scanned: 2 phrases at this offset
  // among 10 cursors cost 2 + 10/4 = 4 units.
  if (!meter_.add(here_.size() + cursors_.size() / kCursorsPerMatch)) rc_ = SQLITE_INTERRUPT;
  return rc_ == SQLITE_OK;
}

bool ColumnMatches::next(Match& out) {
  if (rc_ != SQLITE_OK) return false;
  // here_ is refilled only when every phrase at the current offset has been handed out, in
  // ascending phrase index.
  if (taken_ == here_.size() && !next_offset()) return false;
  out = Match{.phrase = here_[taken_++], .column = column_, .offset = offset_};
  return true;
}

int count_per_phrase(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite::WorkMeter& meter,
                     std::vector<double>& counts) {
  const int phrases = api->xPhraseCount(fts);
  counts.assign(static_cast<std::size_t>(phrases), 0.0);
  // Counts across all columns. It returns at the first engine error or interrupt, leaving the
  // later counts at zero.
  for (int phrase = 0; phrase < phrases; ++phrase) {
    Fts5PhraseIter iter{};
    int column = 0;
    int offset = 0;
    int rc = api->xPhraseFirst(fts, phrase, &iter, &column, &offset);
    if (rc != SQLITE_OK) return rc;
    // The loop ends when the engine gives a negative column, the end of the phrase's list.
    for (; column >= 0; api->xPhraseNext(fts, &iter, &column, &offset)) {
      if (!meter.add(1)) return SQLITE_INTERRUPT;
      counts[static_cast<std::size_t>(phrase)] += 1.0;
    }
  }
  return SQLITE_OK;
}

sqlite::WorkLimit* limit_of(const Fts5ExtensionApi* api, Fts5Context* fts) {
  auto* in_force = static_cast<sqlite::LimitInForce*>(api->xUserData(fts));
  // A function registered without user data runs with no limit.
  return in_force == nullptr ? nullptr : in_force->limit;
}

}  // namespace vostrel::index::fts_matches
