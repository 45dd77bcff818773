// `serve`: the tool server over standard input and output.
#include <optional>
#include <string>

#include "cli/argparse.h"
#include "cli/tree.h"
#include "mcp/server.h"

namespace vostrel::cli::commands::serve {

// Serves until the input ends. Any failure of the server, a project that
// cannot be opened included, is the plain message "mcp server error: {}".
error::CliResult run(const std::optional<std::filesystem::path>& project, const args::ServeArgs& args) {
  auto served = mcp::server::run(project, args.client_name);
  if (!served) return error::fail(error::CliError::other("mcp server error: " + served.error().message()));
  return {};
}

namespace {

struct Options {
  std::optional<std::string> client_name;
};

const tree::Registration kRegistration({
    .path = {"serve"},
    .order = 11,
    .about = "Run an MCP server over stdio. Bridges the ops layer to any MCP client (Claude Desktop, Claude "
             "Code, Cursor, Zed, Continue)",
    .setup =
        [](tree::Command& command) {
          auto& o = command.args<Options>();
          argparse::add_text(command.app(), "--client-name", o.client_name, "CLIENT_NAME",
                             "Identifier recorded as the actor on every audit row. Overridden by the "
                             "`clientInfo.name` field of the MCP `initialize` request when the client "
                             "supplies one");
          command.on_run([p = &o](const tree::Invocation& inv) {
            args::ServeArgs args;
            if (p->client_name) args.client_name = *p->client_name;
            return run(inv.project, args);
          });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::serve
