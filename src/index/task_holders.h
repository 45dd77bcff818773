// Two task files may hold one id (a copied file, a sync tool's conflicted
// copy). The index lists one of them, the same one whatever order the files
// were indexed in, and records the other as not indexed, naming the id.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::index::indexer {

// The row key of the file an id names in the tasks folder of the project
// whose root is keyed `root` (see path_text): "{root}/tasks/{id}.md".
std::string own_file_key(std::string_view root, std::string_view id);

// True when the task file keyed `candidate` is listed rather than the one
// keyed `holder`, both holding the id whose own file is keyed `own_file`:
// the own file first, then the file first in listing order (component by
// component, as bytes).
bool listed_before(std::string_view own_file, std::string_view candidate, std::string_view holder);

// The parse_error recorded for a task file holding `id` that is not listed
// because the file keyed `listed` is, naming that file relative to the
// project root keyed `root` (see relative_key).
std::string duplicate_message(std::string_view id, std::string_view listed, std::string_view root);

}  // namespace vostrel::index::indexer
