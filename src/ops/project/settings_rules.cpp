/*
 * Checks a proposed custom-field list and a proposed status workflow before they are saved. Each
 * check returns the first broken rule as an INTERNAL error, or an empty Status when every rule
 * passes. Both validators walk their list in order and stop at the first failure, so a message
 * names only one problem. They share the helpers in the anonymous namespace: refuse builds the
 * error, is_blank trims before testing, and seen_before scans earlier entries for a repeated id.
 */
#include "ops/project/settings_rules.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "unicode/unicode.h"

namespace vostrel::ops::project_settings {

namespace {

// Task keys a custom field id may not reuse. The comparison is exact, so a variant such as "Title"
// is not caught here.
constexpr std::array<std::string_view, 12> kReservedKeys = {
    "id",      "due",      "tags",       "title",      "order",      "status",
    "project", "priority", "depends_on", "created_at", "updated_at", "assigned_to"};

Status refuse(std::string message) { return fail(VostrelError::internal(std::move(message))); }

bool is_blank(std::string_view text) { return unicode::trim(text).empty(); }

bool is_kebab_slug(std::string_view id) {
  // Only the ASCII bytes a–z, 0–9 and '-' are accepted, so any uppercase letter or non-ASCII byte
  // fails. Leading, trailing or repeated hyphens are not refused: "-a--b-" passes.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

template <class T>
bool seen_before(const std::vector<T>& items, std::size_t i) {
  // Each entry is compared with every entry before it, so the later of two equal ids is the one
  // reported.
  return std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                     [&](const T& earlier) { return earlier.id == items[i].id; });
}

}  // namespace

Status validate_custom_fields(const std::vector<project::schema::CustomField>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    // The id is not trimmed, so " " passes this check, while a label of " " fails the blank-label
    // check below.
    if (f.id.empty()) return refuse("custom field id must not be empty");
    if (std::find(kReservedKeys.begin(), kReservedKeys.end(), f.id) != kReservedKeys.end()) {
      return refuse("custom field id `" + f.id + "` collides with a reserved key");
    }
    if (is_blank(f.label)) return refuse("custom field `" + f.id + "` must have a non-empty label");
    if (seen_before(fields, i)) return refuse("duplicate custom field id: " + f.id);
    if (f.kind == project::schema::CustomFieldKind::Select && f.options.empty()) {
      return refuse("select custom field `" + f.id + "` must have at least one option");
    }
  }
  return {};
}

Status validate_statuses(const std::vector<project::schema::StatusDef>& statuses) {
  const std::size_t n = statuses.size();
  if (n == 0) return refuse("the status workflow must not be empty");
  // With a single status, front and back are the same element, so a one-entry list can never pass
  // both anchor checks.
  if (statuses.front().id != "todo") {
    return refuse("the first status must keep id `todo` (the not-started anchor)");
  }
  if (statuses.back().id != "done") {
    return refuse("the last status must keep id `done` (the done anchor)");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto& s = statuses[i];
    if (!is_kebab_slug(s.id)) {
      return refuse("status id `" + s.id +
                    "` must be a kebab-case slug (lowercase letters, digits, hyphens)");
    }
    if (i > 0 && s.id == "todo") return refuse("`todo` is reserved for the first status");
    if (i + 1 < n && s.id == "done") return refuse("`done` is reserved for the last status");
    // A missing label is allowed; only a present label that trims to nothing is refused.
    if (s.label && is_blank(*s.label)) {
      return refuse("status `" + s.id + "` must have a non-empty label");
    }
    if (seen_before(statuses, i)) return refuse("duplicate status id: " + s.id);
  }
  return {};
}

}  // namespace vostrel::ops::project_settings
