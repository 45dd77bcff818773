#include "cli/commands/made_change.h"

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "cli/output/json.h"
#include "cli/output/stderr.h"
#include "cli/output/stdout.h"
#include "cli/output/text.h"
#include "error/os_error.h"
#include "interrupt/hold.h"

namespace vostrel::cli::commands::made_change {

namespace {

constexpr std::string_view kLead = "warning: ";

std::string unwritten(std::string_view made, std::string_view why) {
  return fmt::format("{}, but its output could not be written: {}", made, why);
}

std::expected<void, std::error_code> write_text(const ops::runner::MutatingResult& made) {
  std::string text = fmt::format("ok ({})\n", made.audit_id);
  if (!made.output.is_null()) {
    // Stored texts echoed here reach the terminal as any shown text does;
    // a text that is not UTF-8 is shown with U+FFFD rather than failing a
    // change that was made.
    text += output::terminal_safe(made.output.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) +
            "\n";
  }
  return output::write_stdout(text);
}

}  // namespace

void tell(std::string_view made, const std::function<std::expected<void, std::error_code>()>& write) {
  interrupt::settle(output::stderr_line(kLead, unwritten(made, "interrupted by a signal")));
  auto written = write();
  // Whatever a signal does from here, this is the one line that tells it.
  interrupt::farewell_said();
  if (!written) {
    output::write_stderr_line(kLead, unwritten(made, vostrel::error::os_error_text(written.error())));
  }
}

void print(const ops::runner::MutatingResult& made, bool json) {
  tell(fmt::format("the change was made ({})", made.audit_id), [&] {
    return json ? output::write_json(nlohmann::json{{"audit_id", made.audit_id}, {"output", made.output}})
                : write_text(made);
  });
}

}  // namespace vostrel::cli::commands::made_change
