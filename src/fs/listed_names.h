// Which names a listing of a project folder shows: one rule for the index's
// walks and every other listing that must agree with them, and for the
// operations that must not make what the listings would not show.
#pragma once

#include <filesystem>
#include <string_view>

namespace vostrel::fs {

// True when `name` (one name, no separator) is hidden: valid UTF-8 that
// starts with "." (".git", an editor's ".#T-001.md" lock or swap file,
// macOS's "._T-002.md" companions). Listings skip such entries.
bool is_hidden_name(std::string_view name);

// True when `name` names a Markdown file that listings show: valid UTF-8,
// not hidden, extension exactly "md" (case-sensitive).
bool is_listed_markdown_name(std::string_view name);

// True when listings enter the folder at `rel`, its names below a listed
// folder ("." and ".." count as hidden names: resolve them first): none of
// them is hidden. The empty path, the listed folder itself, is entered.
bool is_listed_folder_path(const std::filesystem::path& rel);

// True when listings show the file at `rel` (as above): it lies in a folder
// they enter and its own name is a listed Markdown name. The empty path
// names no file.
bool is_listed_markdown_path(const std::filesystem::path& rel);

}  // namespace vostrel::fs
