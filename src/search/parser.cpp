/*
 * Splits a search query into tokens and sorts them into a ParsedQuery. tokenize walks the text by
 * Unicode scalar, skipping White_Space, and reads three forms: a double-quoted phrase, a '#' tag,
 * or a run up to whitespace. word_or_field turns such a run into a filter Field when it is
 * key:value with a known key. parse_query then sends words to terms, both tag forms to tags,
 * phrases to phrases and every other field to filters, keeping query order.
 */
#include "search/parser.h"

#include <algorithm>
#include <array>

#include "unicode/unicode.h"

namespace vostrel::search::parser {

namespace {

// Keys are compared after ASCII lower-casing, so "Status:open" is a filter while "colour:red"
// stays a plain word.
constexpr std::array<std::string_view, 9> kFilterKeys = {"tag",    "due",     "status",   "parent",  "points",
                                                         "blocks", "project", "priority", "assignee"};

// True when the scalar starting at `pos` is White_Space; `next` receives the
// position after it.
bool white_space_at(std::string_view text, std::size_t pos, std::size_t& next) {
  next = pos;
  return unicode::is_white_space(unicode::decode_next(text, next));
}

// End of the run of non-whitespace scalars starting at `pos`.
std::size_t run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next;
    if (white_space_at(text, pos, next)) break;
    pos = next;
  }
  return pos;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A word run becomes a Field when it is key:value with a known key.
Token word_or_field(std::string_view run) {
  std::size_t colon = run.find(':');
  // A colon at the start or the end keeps the run a word, so ":x" and "due:" are searched as text.
  // Only the first colon splits, so "due:>=a:b" has the value ">=a:b".
  if (colon != std::string_view::npos && colon != 0 && colon + 1 != run.size()) {
    std::string key = ascii_lower(run.substr(0, colon));
    if (std::find(kFilterKeys.begin(), kFilterKeys.end(), key) != kFilterKeys.end()) {
      return Field{std::move(key), std::string(run.substr(colon + 1))};
    }
  }
  return Word{std::string(run)};
}

}  // namespace

std::vector<Token> tokenize(std::string_view query) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < query.size()) {
    std::size_t next;
    if (white_space_at(query, pos, next)) {
      pos = next;
      continue;
    }
    // Checking one byte is enough here: '"' and '#' are ASCII, and in valid UTF-8 no multi-byte
    // scalar contains them.
    char c = query[pos];
    if (c == '"') {
      ++pos;
      // A lone quote at the end stops tokenizing without adding a token.
      if (pos >= query.size()) break;
      // An empty pair "" produces no token.
      if (query[pos] == '"') {
        ++pos;
        continue;
      }
      std::size_t close = query.find('"', pos);
      // An unclosed quote takes the rest of the query as the phrase, whitespace included.
      std::size_t end = close == std::string_view::npos ? query.size() : close;
      tokens.emplace_back(Phrase{std::string(query.substr(pos, end - pos))});
      pos = close == std::string_view::npos ? query.size() : close + 1;
    } else if (c == '#') {
      ++pos;
      std::size_t end = run_end(query, pos);
      // A bare '#' yields no tag. Tags are lower-cased through the Unicode mapping, whereas filter
      // keys fold only ASCII.
      if (end > pos) tokens.emplace_back(Tag{unicode::to_lower(query.substr(pos, end - pos))});
      pos = end;
    } else {
      std::size_t end = run_end(query, pos);
      tokens.push_back(word_or_field(query.substr(pos, end - pos)));
      pos = end;
    }
  }
  return tokens;
}

ParsedQuery parse_query(std::string_view query) {
  ParsedQuery parsed;
  for (Token& token : tokenize(query)) {
    if (auto* word = std::get_if<Word>(&token)) {
      parsed.terms.push_back(std::move(word->text));
    } else if (auto* tag = std::get_if<Tag>(&token)) {
      parsed.tags.push_back(std::move(tag->text));
    } else if (auto* phrase = std::get_if<Phrase>(&token)) {
      parsed.phrases.push_back(std::move(phrase->text));
    } else {
      auto& field = std::get<Field>(token);
      // "tag:x" is lower-cased the same way as "#x", so both forms reach tags alike and never
      // reach filters.
      if (field.key == "tag") {
        parsed.tags.push_back(unicode::to_lower(field.value));
      } else {
        parsed.filters.emplace_back(std::move(field.key), std::move(field.value));
      }
    }
  }
  return parsed;
}

}  // namespace vostrel::search::parser
