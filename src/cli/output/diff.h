// Previews shown as line diffs.
#pragma once

#include <string>
#include <string_view>

#include "ops/preview.h"

namespace vostrel::cli::output {

// "(no changes)\n" for an empty preview; otherwise, per change in order,
// "--- a/{path}" and "+++ b/{path}" lines followed by line_diff of its
// before and after texts (an absent text counts as empty). Terminal-safe.
std::string render_preview_diff(const ops::preview::OperationPreview& preview);

// Every line of a shortest (Myers) line diff of the two texts over the whole
// files: unchanged lines prefixed with " ", removed with "-", added with "+";
// removed lines come before the added lines that replace them. Lines keep
// their own endings; a last line without one gets "\n".
std::string line_diff(std::string_view before, std::string_view after);

}  // namespace vostrel::cli::output
