// A plugin's "plugin.json": any text is a manifest or an error message, and
// the input schema listed for each of its tools is always an object schema.
#include "../fuzz_check.h"
#include "plugins/types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace types = vostrel::plugins::types;
  auto manifest = types::parse_manifest(vostrel::fuzz::as_text(data, size));
  if (!manifest) return 0;
  for (const auto& tool : manifest->mcp_tools) {
    const auto schema = types::listed_input_schema(tool);
    vostrel::fuzz::check(schema.is_object() && schema.value("type", "") == "object",
                         "a listed input schema is an object schema");
  }
  return 0;
}
