// Which names a listing of a project folder shows: one rule for the index's
// walks and every other listing that must agree with them.
#pragma once

#include <string_view>

namespace vostrel::fs {

// True when `name` (one name, no separator) is hidden: valid UTF-8 that
// starts with "." (".git", an editor's ".#T-001.md" lock or swap file,
// macOS's "._T-002.md" companions). Listings skip such entries.
bool is_hidden_name(std::string_view name);

// True when `name` names a Markdown file that listings show: valid UTF-8,
// not hidden, extension exactly "md" (case-sensitive).
bool is_listed_markdown_name(std::string_view name);

}  // namespace vostrel::fs
