#include "search/doc_needle.h"

#include <string.h>

#include <cstdint>
#include <cstring>

namespace vostrel::search {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Eight bytes at a time, as every document read is folded whole: a byte is
// an upper-case letter when its high bit is clear and its low seven bits are
// at least 'A' (adding 0x80 - 'A' sets the high bit) but not above 'Z'
// (adding 0x7f - 'Z' leaves it clear); its 0x20 bit is then set.
std::string fold_ascii(std::string_view text) {
  std::string out(text);
  constexpr std::uint64_t kLowBits = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  constexpr std::uint64_t kEach = 0x0101010101010101ull;
  std::size_t i = 0;
  for (; i + 8 <= out.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, out.data() + i, 8);
    const std::uint64_t low = word & kLowBits;
    const std::uint64_t at_least_a = low + (0x80 - 'A') * kEach;
    const std::uint64_t above_z = low + (0x7f - 'Z') * kEach;
    const std::uint64_t upper = ~word & (at_least_a ^ above_z) & kHighBits;
    word |= upper >> 2;
    std::memcpy(out.data() + i, &word, 8);
  }
  for (; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
  return out;
}

// A plain find would compare the needle again at every position: seconds on
// a long text and a long needle.
std::optional<std::size_t> find_counted(std::string_view text, std::string_view needle,
                                        index::sqlite::WorkMeter& meter) {
  const void* found = ::memmem(text.data(), text.size(), needle.data(), needle.size());
  const std::size_t at = found == nullptr ? std::string_view::npos
                                          : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  if (!meter.add(at == std::string_view::npos ? text.size() : at + needle.size())) return std::nullopt;
  return at;
}

DocNeedle::DocNeedle(std::string_view needle) : literal_(like::is_literal(needle)) {
  if (literal_) {
    folded_ = fold_ascii(needle);
  } else {
    pattern_ = like::pattern_for(needle);
  }
}

like::Outcome DocNeedle::find_in(std::string_view text, std::string_view folded,
                                 index::sqlite::WorkMeter& meter) const {
  if (!literal_) return like::compare(pattern_, text, meter);
  const auto at = find_counted(like::up_to_nul(folded), folded_, meter);
  if (!at) return like::Outcome::kStopped;
  return *at == std::string_view::npos ? like::Outcome::kNoMatch : like::Outcome::kMatch;
}

}  // namespace vostrel::search
