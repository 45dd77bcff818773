// `serve`: the tool server over standard input and output. Registered here,
// where the program is put together, so that the command line's module does
// not depend on the server's.
#include <optional>
#include <string>

#include "cli/argparse.h"
#include "cli/tree.h"
#include "mcp/server.h"

namespace vostrel {
namespace {

using cli::error::CliError;
using cli::error::CliResult;

// The name recorded in the actor "mcp:{client_name}" until a client's
// `initialize` names itself.
struct Options {
  std::optional<std::string> client_name;
};

// Serves until the input ends. Any failure of the server, a project that
// cannot be opened included, is the plain message "mcp server error: {}".
CliResult serve(const std::optional<std::filesystem::path>& project, const Options& options) {
  auto served = mcp::server::run(project, options.client_name.value_or("unknown"));
  if (!served) return cli::error::fail(CliError::other("mcp server error: " + served.error().message()));
  return {};
}

const cli::tree::Registration kRegistration({
    .path = {"serve"},
    .order = 11,
    .about = "Run an MCP server over stdio. Bridges the ops layer to any MCP client (Claude Desktop, Claude "
             "Code, Cursor, Zed, Continue)",
    .setup =
        [](cli::tree::Command& command) {
          auto& o = command.args<Options>();
          cli::argparse::add_text(command.app(), "--client-name", o.client_name, "CLIENT_NAME",
                                  "Identifier recorded as the actor on every audit row. Overridden by the "
                                  "`clientInfo.name` field of the MCP `initialize` request when the client "
                                  "supplies one");
          command.on_run([p = &o](const cli::tree::Invocation& inv) { return serve(inv.project, *p); });
        },
});

}  // namespace
}  // namespace vostrel
