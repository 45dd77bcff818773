// The id an entity file's front matter gives, read on its own: a file whose
// record does not parse (a field of the wrong type, a repeated key, an id
// that is no valid identifier) still tells whose file it is, so that it is
// never taken for another id's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vostrel::parser {

// The first text other than `wanted` that the top-level `id` key of the
// front matter of `text` gives, whatever else in the front matter is wrong
// (a key given twice gives each of its texts). A scalar counts with its text
// as read (quoted or plain, any tag), so a look-alike of `wanted` is another
// id. Nothing when `text` has no complete front-matter block, when its YAML
// cannot be read (a syntax error anywhere, a root that is not a mapping), or
// when no `id` key gives such a text: the key is missing, or its value is
// null, empty, a collection or an alias. Reads no more than the front
// matter's first yaml::kNodeBudget nodes, as the full reader does.
std::optional<std::string> other_id_in_front_matter(std::string_view text, std::string_view wanted);

}  // namespace vostrel::parser
