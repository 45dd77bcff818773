/*
 * Builds the named string type "EntityId" with its description once, on the first call, and hands
 * back that same instance every time after.
 */
#include "parser/id.h"

namespace vostrel::parser::id {

const json::StringType& entity_id_type() {
  static const json::StringType type(
      "EntityId",
      "A task / epic / sprint / milestone identifier.\n\n"
      "Serialised as a bare string, byte-identical to the older UUID-string form, and\n"
      "displayed as that same bare string, so file names built from identifiers\n"
      "(`{id}.md`) keep their form.");
  return type;
}

}  // namespace vostrel::parser::id
