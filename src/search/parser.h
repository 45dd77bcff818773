// The search query language: one line of free text mixing words, quoted
// phrases, #tags and key:value filters, cut into tokens and sorted into a
// parsed query. Tokenizing and parsing never fail; text that cannot be
// understood ends up as plain words or is dropped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vostrel::search::parser {

// A run of non-whitespace characters that is not a filter, as written.
struct Word {
  std::string text;
  bool operator==(const Word&) const = default;
};
// A run that started with '#', without the '#', lower-cased.
struct Tag {
  std::string text;
  bool operator==(const Tag&) const = default;
};
// key:value with one of the nine filter keys (key lower-cased in ASCII,
// value as written).
struct Field {
  std::string key;
  std::string value;
  bool operator==(const Field&) const = default;
};
// The characters between two double quotes, as written.
struct Phrase {
  std::string text;
  bool operator==(const Phrase&) const = default;
};

using Token = std::variant<Word, Tag, Field, Phrase>;

// The tokens sorted by role, each list in text order.
struct ParsedQuery {
  std::vector<std::string> terms;                            // every Word
  std::vector<std::string> phrases;                          // every Phrase
  std::vector<std::string> tags;                             // every Tag and every tag:value, lower-cased
  std::vector<std::pair<std::string, std::string>> filters;  // every other Field

  bool operator==(const ParsedQuery&) const = default;
};

// Cuts `query` into tokens, in text order. Whitespace is the Unicode
// White_Space set; a lone '#', an empty "" pair and a quote at the very end
// produce nothing; an unterminated phrase runs to the end of the text.
std::vector<Token> tokenize(std::string_view query);

// Tokenizes `query` and sorts the tokens into a ParsedQuery. Nothing is
// de-duplicated.
ParsedQuery parse_query(std::string_view query);

}  // namespace vostrel::search::parser
