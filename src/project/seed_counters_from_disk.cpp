/*
 * Scans one kind folder for entity files named with the kind's prefix and returns the highest
 * number found. Every failure along the way gives 0 rather than an error.
 */
#include "project/seed_counters_from_disk.h"

#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "fs/paths.h"
#include "unicode/unicode.h"

namespace vostrel::project::seed_counters_from_disk {
namespace {

namespace stdfs = std::filesystem;

// Accepts only an optional '+' followed by ASCII digits. The explicit digit loop is what rejects
// "-3", " 3" and "3a", and the '+' is removed because from_chars does not take it.
std::optional<std::uint64_t> number_of(std::string_view rest) {
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // A number too large for 64 bits makes from_chars report result_out_of_range, so
  // "T-99999999999999999999.md" counts as no match.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t max_for(const stdfs::path& root, EntityKind kind, std::string_view folder) {
  // A kind folder that is a link leading out of the project seeds nothing.
  auto guarded = fs::paths::project_folder(root, folder);
  if (!guarded) return 0;
  std::error_code error;
  stdfs::directory_iterator it(*guarded, error);
  if (error) return 0;
  const std::string head = std::string(prefix(kind)) + "-";
  std::uint64_t highest = 0;
  for (const stdfs::directory_iterator end; it != end; it.increment(error)) {
    const stdfs::path name = it->path().filename();
    // The comparison is case-sensitive and on the native form, so "T-1.MD" is skipped.
    if (name.extension().native() != ".md") continue;
    const std::string stem = name.stem().native();
    // The prefix match needs the dash: with head "T-", the name "T1.md" is skipped, and for
    // "T-012" the rest "012" gives 12.
    if (!unicode::is_valid_utf8(stem) || !stem.starts_with(head)) continue;
    if (auto number = number_of(std::string_view(stem).substr(head.size()))) {
      if (*number > highest) highest = *number;
    }
  }
  return highest;
}

}  // namespace vostrel::project::seed_counters_from_disk
