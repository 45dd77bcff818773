/*
 * Parses a comma-separated list of directives into a Filter and decides whether a level and target
 * pass it. parse splits the text on commas, trims blanks and skips empty pieces. Each remaining
 * piece becomes a Directive, where an empty target marks a bare level. enabled picks the matching
 * directive with the longest target, and the empty target matches every target.
 */
#include "logging/filter.h"

#include <algorithm>

#include "platform/user_dirs.h"

namespace vostrel::logging {

namespace {

// Only spaces and tabs count as blanks.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Lowercases ASCII letters only and leaves other bytes as they are, so "WARN" and "Warn" both
// parse.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A level name: the level, or none for "off"; false when it is not a level.
bool parse_level(std::string_view text, std::optional<Level>& level) {
  // When the name is not a level the function returns false and leaves `level` untouched.
  std::string name = lower(text);
  if (name == "off") {
    level.reset();
  } else if (name == "trace") {
    level = Level::Trace;
  } else if (name == "debug") {
    level = Level::Debug;
  } else if (name == "info") {
    level = Level::Info;
  } else if (name == "warn") {
    level = Level::Warn;
  } else if (name == "error") {
    level = Level::Error;
  } else {
    return false;
  }
  return true;
}

// A target must be non-empty and hold no blank, bracket, brace, '=' or double quote.
bool valid_target(std::string_view target) {
  return !target.empty() && target.find_first_of(" \t[]{}=\"") == std::string_view::npos;
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  std::size_t start = 0;
  // The `<=` lets the piece after the last comma be read. After that piece start becomes size+1
  // and the loop ends. "info," yields "info" and then an empty piece, which is skipped.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = trim_blanks(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    Directive directive;
    std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      // A piece that is not a level name is taken as a target that passes every level, so
      // "vostrel::index" acts as "vostrel::index=trace".
      if (!parse_level(piece, directive.level)) {
        if (!valid_target(piece)) return std::nullopt;
        directive.target = std::string(piece);
        directive.level = Level::Trace;
      }
    } else {
      std::string_view target = piece.substr(0, equals);
      // Both sides must be valid. "=debug" fails on its empty target and "x=loud" fails on its
      // level.
      if (!valid_target(target) || !parse_level(piece.substr(equals + 1), directive.level))
        return std::nullopt;
      directive.target = std::string(target);
    }
    filter.directives_.push_back(std::move(directive));
  }
  // Text made only of commas and blanks yields no directive and fails.
  if (filter.directives_.empty()) return std::nullopt;
  return filter;
}

Filter Filter::from_environment() {
  if (auto text = platform::env_text("VOSTREL_LOG")) {
    if (auto filter = parse(*text)) return *filter;
  }
  // The fallback text always parses, so the dereference has a value.
  return *parse("info,vostrel=debug");
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* decisive = nullptr;
  for (const auto& directive : directives_) {
    // The match is a plain byte prefix, so "vostrel" matches both "vostrel::index" and "vostrelx".
    if (!target.starts_with(directive.target)) continue;
    // Later directives of equal specificity override earlier ones.
    if (decisive == nullptr || directive.target.size() >= decisive->target.size()) decisive = &directive;
  }
  // When no directive matched, or the deciding one is "off", the event is dropped. With
  // "info,vostrel=debug", Debug at "vostrel::index" is decided by "vostrel" (length 7 beats 0) and
  // passes. Debug at "other" falls to "info" and is dropped.
  if (decisive == nullptr || !decisive->level) return false;
  // The comparison uses enumerator order, Trace lowest and Error highest.
  return level >= *decisive->level;
}

}  // namespace vostrel::logging
