// The id an entity file's front matter gives, read on its own: a file whose
// record does not parse (a field of the wrong type, a repeated key, an id
// that is no valid identifier, a conflicted merge's markers) still tells
// whose file it is, so that it is never taken for another id's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vostrel::parser {

// The first text other than `wanted` that the top-level `id` key of the
// front matter of `text` gives, whatever else in the front matter is wrong
// (a key given twice gives each of its texts). The key and its value are
// read as the full reader reads them: a key counts when the reader reads it
// as the text "id" (so a key with a tag of its own does not), and an alias,
// as key or value, stands for the scalar its anchor last named before it.
// A value counts with its text as read (quoted or plain, any tag), so a
// look-alike of `wanted` is another id; one that reads as null, is empty,
// or is a collection or an alias of one gives no id. Where the YAML has a
// syntax error, the ids read before it count together with those the
// block's `id:` lines show: each line up to a document end ("...") that
// starts with "id:" gives its value with the spaces around it, an anchor or
// tag before it, its quotes or a trailing comment removed (an alias, an
// empty value or a flow collection gives none). Nothing when `text` has no
// complete front-matter block, when the YAML's root is not a mapping, or
// when no `id` key gives such a text. Reads no more than the front matter's
// first yaml::kNodeBudget nodes, as the full reader does.
std::optional<std::string> other_id_in_front_matter(std::string_view text, std::string_view wanted);

}  // namespace vostrel::parser
