/*
 * Checks identifier text rule by rule, stopping at the first failure, and stores only text that
 * passes; the JSON output is the bare string.
 */
#include "parser/id.h"

#include "unicode/unicode.h"

namespace vostrel::parser::id {

namespace {

constexpr std::size_t kMaxIdLength = 64;

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

VostrelError invalid(std::string_view rule) {
  return VostrelError::internal("invalid id: " + std::string(rule));
}

}  // namespace

Result<EntityId> EntityId::parse(std::string_view text) {
  if (text.empty()) return fail(invalid("id must not be empty"));
  // Scalars are counted, not bytes; a non-ASCII character within the limit still fails the
  // character loop below.
  if (unicode::count_scalars(text) > kMaxIdLength) {
    return fail(invalid(fmt::format("id must be at most {} characters", kMaxIdLength)));
  }
  if (text.front() == '.') return fail(invalid("id must not start with '.'"));
  for (char c : text) {
    // For "a/b" this gives the character rule.
    if (!is_id_char(c)) return fail(invalid("id may only contain letters, digits, '-' and '_'"));
  }
  return EntityId(std::string(text));
}

void to_json(nlohmann::json& out, const EntityId& id) { out = id.str(); }

}  // namespace vostrel::parser::id
