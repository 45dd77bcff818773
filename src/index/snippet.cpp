#include "index/snippet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "index/fts_api.h"
#include "index/fts_matches.h"

// The engine's snippet() scores, for every match of a column, the window of
// `tokens` tokens starting there and the one starting at the sentence that
// holds the match, each by walking every match of the row; the best window
// is then written out with its matches marked. Here the same windows get the
// same scores from two cursors that slide along the column's matches, and
// the sentence starts are found by one tokenizing pass that stops at the
// last match; the output is the engine's, step for step.

namespace vostrel::index::snippet {

namespace {

using fts_matches::ColumnMatches;
using fts_matches::Match;

// Tokenized text is counted in these units.
constexpr std::uint64_t kTextBytesPerTick = 4096;

// Returned by a tokenizer callback to stop the tokenizer early; the engine's
// tokenizers take it as success.
constexpr int kStop = SQLITE_DONE;

// Counts the text a tokenizing pass reads, up to the end of each token it
// is handed, against a meter.
class TextRead {
 public:
  explicit TextRead(sqlite::WorkMeter& meter) : meter_(meter) {}

  // Counts the bytes up to `end_byte` not counted yet; false once the
  // meter's limit is passed.
  bool through(int end_byte) {
    const std::int64_t read = std::max<std::int64_t>(end_byte - counted_to_, 0);
    counted_to_ += read;
    return meter_.add(static_cast<std::uint64_t>(read));
  }

 private:
  sqlite::WorkMeter& meter_;
  std::int64_t counted_to_ = 0;
};

// The matches of a column whose offsets lie in [start, start + tokens), as
// the start moves forward, and the engine's score of that window.
class Window {
 public:
  Window(const Fts5ExtensionApi* api, Fts5Context* fts, int column, int tokens, int phrases,
         sqlite::WorkMeter& meter)
      : matches_(api, fts, column, meter), tokens_(tokens), seen_(static_cast<std::size_t>(phrases), 0) {
    has_next_ = matches_.next(next_);
  }

  int rc() const { return matches_.rc(); }

  // Moves the window to `start`, never backwards.
  void move_to(int start) {
    const std::int64_t end = static_cast<std::int64_t>(start) + tokens_;
    while (!inside_.empty() && inside_.front().offset < start) drop_front();
    while (has_next_ && next_.offset < start) has_next_ = matches_.next(next_);
    while (has_next_ && next_.offset < end) {
      inside_.push_back(next_);
      if (seen_[static_cast<std::size_t>(next_.phrase)]++ == 0) ++distinct_;
      has_next_ = matches_.next(next_);
    }
  }

  // The smallest offset of a match past `offset` (at or after the window's
  // start), -1 when none is left: the window walks every offset in turn.
  int offset_after(int offset) {
    for (const Match& m : inside_) {
      if (m.offset > offset) return m.offset;
    }
    // Only a window of no tokens leaves matches at `offset` unread.
    while (has_next_ && next_.offset <= offset) has_next_ = matches_.next(next_);
    return has_next_ ? next_.offset : -1;
  }

  // 1000 for each phrase in the window, 1 for each further match of one.
  int score() const { return distinct_ * 1000 + (static_cast<int>(inside_.size()) - distinct_); }

  // Where the engine moves a window holding the match at `first`: centred on
  // the window's matches, inside the column of `column_tokens` tokens.
  int centred(int column_tokens) const {
    const std::int64_t first = inside_.empty() ? -1 : inside_.front().offset;
    const std::int64_t last =
        inside_.empty() ? 0 : inside_.back().offset + matches_.phrase_size(inside_.back().phrase);
    std::int64_t adjusted = first - (tokens_ - (last - first)) / 2;
    if (adjusted + tokens_ > column_tokens) adjusted = column_tokens - tokens_;
    if (adjusted < 0) adjusted = 0;
    return static_cast<int>(adjusted);
  }

 private:
  void drop_front() {
    if (--seen_[static_cast<std::size_t>(inside_.front().phrase)] == 0) --distinct_;
    inside_.pop_front();
  }

  ColumnMatches matches_;
  int tokens_;
  std::vector<int> seen_;
  int distinct_ = 0;
  std::deque<Match> inside_;
  Match next_;
  bool has_next_ = false;
};

// The best window found so far over every column scanned.
struct Best {
  int score = 0;
  int column = 0;
  int start = 0;
  int column_tokens = 0;
};

// The scan of one column: a tokenizing pass that finds sentence starts and,
// at the token of each offset holding matches, scores the window there and
// its sentence's. The engine scores every match, but the matches at one
// offset share both windows, so only the first of them can be the best.
struct ColumnScan {
  const Fts5ExtensionApi* api;
  Fts5Context* fts;
  int column;
  int tokens;
  int column_tokens;
  const char* text;
  TextRead text_read;
  Window at_match;
  Window at_sentence;
  Best& best;

  int position = 0;         // of the next token
  int sentence_start = -1;  // of the last sentence start seen, -1 before any
  int next_offset = -1;  // the next offset holding matches, -1 when none is left
  int rc = SQLITE_OK;

  ColumnScan(const Fts5ExtensionApi* api_in, Fts5Context* fts_in, int column_in, int tokens_in, int phrases,
             int column_tokens_in, const char* text_in, sqlite::WorkMeter& matches_meter,
             sqlite::WorkMeter& text_meter, Best& best_in)
      : api(api_in),
        fts(fts_in),
        column(column_in),
        tokens(tokens_in),
        column_tokens(column_tokens_in),
        text(text_in),
        text_read(text_meter),
        at_match(api_in, fts_in, column_in, tokens_in, phrases, matches_meter),
        at_sentence(api_in, fts_in, column_in, tokens_in, phrases, matches_meter),
        best(best_in) {
    next_offset = at_match.offset_after(-1);
  }

  int first_error() const {
    if (rc != SQLITE_OK) return rc;
    if (at_match.rc() != SQLITE_OK) return at_match.rc();
    return at_sentence.rc();
  }

  // A token starts a sentence when it is the first, or when white space
  // and then '.' or ':' stand right before it.
  bool starts_sentence(int start_byte) const {
    if (position == 0) return true;
    int i = start_byte - 1;
    char c = 0;
    for (; i >= 0; --i) {
      c = text[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    }
    return i != start_byte - 1 && (c == '.' || c == ':');
  }

  void score_offset(int offset) {
    if (offset > column_tokens) {
      rc = SQLITE_CORRUPT_VTAB;
      return;
    }
    at_match.move_to(offset);
    if (at_match.score() > best.score) {
      best = Best{at_match.score(), column, at_match.centred(column_tokens), column_tokens};
    }
    if (sentence_start >= 0 && column_tokens > tokens && sentence_start < offset) {
      at_sentence.move_to(sentence_start);
      const int score = at_sentence.score() + (sentence_start == 0 ? 120 : 100);
      if (score > best.score) best = Best{score, column, sentence_start, column_tokens};
    }
  }

  // Scores every offset up to the token at `up_to`; false when none is left
  // or on an error.
  bool score_offsets(std::int64_t up_to) {
    while (next_offset >= 0 && next_offset <= up_to && first_error() == SQLITE_OK) {
      score_offset(next_offset);
      next_offset = at_match.offset_after(next_offset);
    }
    return next_offset >= 0 && first_error() == SQLITE_OK;
  }

  static int on_token(void* self, int flags, const char*, int, int start_byte, int end_byte) {
    auto* scan = static_cast<ColumnScan*>(self);
    if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
    if (!scan->text_read.through(end_byte)) {
      scan->rc = SQLITE_INTERRUPT;
      return SQLITE_INTERRUPT;
    }
    if (scan->starts_sentence(start_byte)) scan->sentence_start = scan->position;
    const int here = scan->position++;
    if (!scan->score_offsets(here)) return scan->first_error() != SQLITE_OK ? scan->first_error() : kStop;
    return SQLITE_OK;
  }

  int run(int text_bytes) {
    if (next_offset < 0) return first_error();
    const int tokenized = api->xTokenize(fts, text, text_bytes, this, &ColumnScan::on_token);
    if (first_error() != SQLITE_OK) return first_error();
    if (tokenized != SQLITE_OK) return tokenized;
    // Matches past the last token (a text that no longer tokenizes as the
    // index holds it) take the last sentence start, as in the engine.
    score_offsets(INT64_MAX);
    return first_error();
  }
};

// The engine's iterator over a column's matches with overlapping matches
// joined into one: [start, end] in tokens, -1 at the end.
class JoinedMatches {
 public:
  JoinedMatches(const Fts5ExtensionApi* api, Fts5Context* fts, int column, sqlite::WorkMeter& meter)
      : matches_(api, fts, column, meter) {
    has_next_ = matches_.next(next_);
    advance();
  }

  int rc() const { return matches_.rc(); }
  int start() const { return start_; }
  int end() const { return end_; }

  void advance() {
    start_ = -1;
    end_ = -1;
    while (has_next_) {
      const int match_end = next_.offset - 1 + matches_.phrase_size(next_.phrase);
      if (start_ < 0) {
        start_ = next_.offset;
        end_ = match_end;
      } else if (next_.offset <= end_) {
        if (match_end > end_) end_ = match_end;
      } else {
        break;
      }
      has_next_ = matches_.next(next_);
    }
  }

 private:
  ColumnMatches matches_;
  Match next_;
  bool has_next_ = false;
  int start_ = -1;
  int end_ = -1;
};

// Writes the chosen window of the text with its matches marked, as the
// engine's highlighter does.
struct Highlighter {
  Highlighter(const char* text_in, const char* open_in, const char* close_in, int range_start_in,
              int range_end_in, JoinedMatches& joined_in, sqlite::WorkMeter& text_meter)
      : text(text_in),
        open(open_in),
        close(close_in),
        range_start(range_start_in),
        range_end(range_end_in),
        joined(joined_in),
        text_read(text_meter) {}

  const char* text;
  const char* open;
  const char* close;
  int range_start;
  int range_end;
  JoinedMatches& joined;
  TextRead text_read;

  std::optional<std::string> out;
  int position = 0;
  int copied_to = 0;
  int rc = SQLITE_OK;

  // As the engine's output appends "%.*s": at most `bytes` bytes, ending at
  // a NUL byte; a negative count takes everything up to the NUL.
  void append(const char* from, int bytes) {
    if (!out) out.emplace();
    const std::size_t most = bytes < 0 ? std::strlen(from) : ::strnlen(from, static_cast<std::size_t>(bytes));
    out->append(from, most);
  }
  void append(const char* z) { append(z, -1); }

  static int on_token(void* self, int flags, const char*, int, int start_byte, int end_byte) {
    auto* h = static_cast<Highlighter*>(self);
    if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
    if (!h->text_read.through(end_byte)) {
      h->rc = SQLITE_INTERRUPT;
      return SQLITE_INTERRUPT;
    }
    const int pos = h->position++;
    if (h->range_end > 0) {
      // Nothing past the window is written.
      if (pos > h->range_end) return kStop;
      if (pos < h->range_start) return SQLITE_OK;
      if (h->range_start != 0 && pos == h->range_start) h->copied_to = start_byte;
    }
    if (pos == h->joined.start()) {
      h->append(h->text + h->copied_to, start_byte - h->copied_to);
      h->append(h->open);
      h->copied_to = start_byte;
    }
    if (pos == h->joined.end()) {
      if (h->range_end != 0 && h->joined.start() < h->range_start) h->append(h->open);
      h->append(h->text + h->copied_to, end_byte - h->copied_to);
      h->append(h->close);
      h->copied_to = end_byte;
      h->joined.advance();
      if (h->joined.rc() != SQLITE_OK) return h->joined.rc();
    }
    if (h->range_end > 0 && pos == h->range_end) {
      h->append(h->text + h->copied_to, end_byte - h->copied_to);
      h->copied_to = end_byte;
      if (pos >= h->joined.start() && pos < h->joined.end()) h->append(h->close);
    }
    return SQLITE_OK;
  }
};

const char* text_or_empty(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text != nullptr ? text : "";
}

// Fills `best` from every column the call asks for; the engine's error, else
// SQLITE_OK.
int choose_window(const Fts5ExtensionApi* api, Fts5Context* fts, int wanted_column, int tokens,
                  sqlite::WorkMeter& matches_meter, sqlite::WorkMeter& text_meter, Best& best) {
  const int columns = api->xColumnCount(fts);
  const int phrases = api->xPhraseCount(fts);
  for (int column = 0; column < columns; ++column) {
    if (wanted_column >= 0 && wanted_column != column) continue;
    const char* text = nullptr;
    int text_bytes = 0;
    int rc = api->xColumnText(fts, column, &text, &text_bytes);
    if (rc != SQLITE_OK) return rc;
    int column_tokens = 0;
    rc = api->xColumnSize(fts, column, &column_tokens);
    if (rc != SQLITE_OK) return rc;
    ColumnScan scan(api, fts, column, tokens, phrases, column_tokens, text, matches_meter, text_meter, best);
    rc = scan.run(text_bytes);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

void snippet_linear(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                    sqlite3_value** argv) {
  if (argc != 5) {
    sqlite3_result_error(ctx, "wrong number of arguments to function snippet_linear()", -1);
    return;
  }
  const int wanted_column = sqlite3_value_int(argv[0]);
  const char* open = text_or_empty(argv[1]);
  const char* close = text_or_empty(argv[2]);
  const char* ellipsis = text_or_empty(argv[3]);
  const int tokens = sqlite3_value_int(argv[4]);

  sqlite::WorkMeter matches_meter(fts_matches::limit_of(api, fts), fts_matches::kMatchesPerTick);
  sqlite::WorkMeter text_meter(fts_matches::limit_of(api, fts), kTextBytesPerTick);
  Best best{.score = 0, .column = wanted_column >= 0 ? wanted_column : 0, .start = 0, .column_tokens = 0};
  int rc = choose_window(api, fts, wanted_column, tokens, matches_meter, text_meter, best);

  const char* text = nullptr;
  int text_bytes = 0;
  if (rc == SQLITE_OK) rc = api->xColumnText(fts, best.column, &text, &text_bytes);
  if (rc == SQLITE_OK && best.column_tokens == 0) rc = api->xColumnSize(fts, best.column, &best.column_tokens);
  std::optional<std::string> out;
  if (text != nullptr && rc == SQLITE_OK) {
    JoinedMatches joined(api, fts, best.column, matches_meter);
    Highlighter h(text, open, close, best.start, best.start + tokens - 1, joined, text_meter);
    if (best.start > 0) h.append(ellipsis);
    while (joined.start() >= 0 && joined.start() < best.start) joined.advance();
    rc = joined.rc();
    if (rc == SQLITE_OK) rc = api->xTokenize(fts, text, text_bytes, &h, &Highlighter::on_token);
    if (rc == SQLITE_OK && h.rc != SQLITE_OK) rc = h.rc;
    if (rc == SQLITE_OK && joined.rc() != SQLITE_OK) rc = joined.rc();
    if (h.range_end >= best.column_tokens - 1) {
      h.append(text + h.copied_to, text_bytes - h.copied_to);
    } else {
      h.append(ellipsis);
    }
    out = std::move(h.out);
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
  } else if (out) {
    sqlite3_result_text64(ctx, out->data(), out->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    sqlite3_result_null(ctx);
  }
}

}  // namespace

Status register_function(sqlite::Database& db) {
  return fts_api::register_function(db, kFunctionName, snippet_linear);
}

}  // namespace vostrel::index::snippet
