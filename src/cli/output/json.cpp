#include "cli/output/json.h"

#include "cli/output/stdout.h"

namespace vostrel::cli::output {

std::expected<void, std::error_code> write_json(const nlohmann::json& value) {
  LockedStdout out;
  // Streamed through the serializer rather than built as one text first;
  // invalid UTF-8 in a string is written as U+FFFD instead of failing.
  nlohmann::detail::serializer<nlohmann::json> serializer(
      nlohmann::detail::output_adapter<char>(out.stream()), ' ', nlohmann::json::error_handler_t::replace);
  serializer.dump(value, true, false, 2);
  out.stream().put('\n');
  return out.finish();
}

error::CliResult emit_json(const nlohmann::json& value) {
  auto written = write_json(value);
  if (!written) return error::fail(error::CliError::io(written.error()));
  return {};
}

}  // namespace vostrel::cli::output
