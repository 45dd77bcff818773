// The search query language never fails: any text cuts into tokens and sorts
// into a query, and every word, phrase and filter value comes from the text.
#include "../fuzz_check.h"
#include "search/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace parser = vostrel::search::parser;
  using vostrel::fuzz::check;
  const std::string_view text = vostrel::fuzz::as_text(data, size);
  const parser::ParsedQuery query = parser::parse_query(text);
  for (const auto& term : query.terms)
    check(text.find(term) != std::string_view::npos, "a word is taken from the text");
  for (const auto& phrase : query.phrases) {
    check(text.find(phrase) != std::string_view::npos, "a phrase is taken from the text");
  }
  for (const auto& [key, value] : query.filters) {
    check(text.find(value) != std::string_view::npos, "a filter value is taken from the text");
  }
  return 0;
}
