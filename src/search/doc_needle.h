// One needle of a document search, compiled once per search and matched
// against titles and bodies as its LIKE pattern matches them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "index/sqlite.h"
#include "search/like_pattern.h"

namespace vostrel::search {

// `text` with its ASCII letters lower-cased and every other byte kept: what
// LIKE ignores of letter case, with every offset unchanged.
std::string fold_ascii(std::string_view text);

// The first position of `needle` in `text` (npos when nowhere), found in
// time linear in their lengths whatever they hold; the bytes read, through
// the end of that place or the whole text, count against `meter`. Nothing
// once its limit is passed.
std::optional<std::size_t> find_counted(std::string_view text, std::string_view needle,
                                        index::sqlite::WorkMeter& meter);

class DocNeedle {
 public:
  explicit DocNeedle(std::string_view needle);

  // Whether the needle stands in `text`, valid UTF-8 as the index holds
  // every text, as "text LIKE <its pattern> ESCAPE '\'" tells. `folded` is
  // fold_ascii(text): a literal needle (see
  // like::is_literal) is found there in one linear scan; any other is
  // compared as LIKE compares it, at a cost that may grow with the product
  // of the lengths. The bytes read and characters compared count against
  // `meter`; kStopped once its limit is passed.
  like::Outcome find_in(std::string_view text, std::string_view folded, index::sqlite::WorkMeter& meter) const;

  // Whether find_in reads the folded text.
  bool literal() const { return literal_; }

 private:
  bool literal_;
  std::string folded_;   // the needle folded, for a literal needle
  std::string pattern_;  // its LIKE pattern, for any other
};

}  // namespace vostrel::search
