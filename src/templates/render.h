// Placeholders in template text: "{{name}}", where the name starts with an
// ASCII letter or "_" and goes on with ASCII letters, digits and "_", with
// nothing else between the braces. Anything else is plain text.
//
// A render is held to a bound on its output, by default the bound the
// project reads a Markdown file within (fs::read::kMarkdownLimit): it counts
// its output as it goes, first without keeping it, and gives nothing as
// soon as the next piece would pass the bound; only an output within the
// bound is then written, into a buffer of its exact size. So no template and
// no value can make it take more time or memory than the bound.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/read.h"

namespace vostrel::templates::render {

// The distinct placeholder names of `text`, in ascending byte order.
std::vector<std::string> discover_variables(std::string_view text);

// `text` with each placeholder, found left to right without overlap, replaced
// by its value in `vars` (nothing when the name is missing). Values go in as
// given: not escaped, not trimmed, not searched for placeholders again.
// Nothing when the result would take more than `limit` bytes.
std::optional<std::string> render(std::string_view text, const std::map<std::string, std::string>& vars,
                                  std::size_t limit = vostrel::fs::read::kMarkdownLimit);

// render() for a task template, so that a value stays a value: in the
// front-matter block, a placeholder that forms the whole value of a key
// ("title: {{title}}", "- id: {{x}}") or of a list item ("- {{tag}}"),
// blanks and a comment after it allowed, becomes its value as the task
// writer writes a text (parser::task::yaml_scalar: plain where that reads
// back as the same text, else quoted with line breaks escaped; under a key
// at the top of the block, parser::task::yaml_value_of_key, so a number
// stays a number for "story_points" and unknown keys). Any other
// placeholder, those inside block scalars ("description: |") and in the body
// included, is filled as render() fills it; a missing name still gives
// nothing. Nothing when the result would take more than `limit` bytes, a
// value counted as written, quotes and escapes included.
std::optional<std::string> render_task(std::string_view text, const std::map<std::string, std::string>& vars,
                                       std::size_t limit = vostrel::fs::read::kMarkdownLimit);

}  // namespace vostrel::templates::render
