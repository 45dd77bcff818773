#include "mcp/context.h"

#include "cli/context.h"
#include "index/schema.h"

namespace vostrel::mcp::context {

std::expected<ops::context::OperationContext, cli::error::CliError> load_for_mcp(
    const std::optional<std::filesystem::path>& project, std::string client_name) {
  auto opened = cli::context::load_project(project);
  if (!opened) return std::unexpected(opened.error());
  // The server answers request after request from the same pages.
  if (auto st = cli::context::set_page_cache(opened->indexer, index::schema::kLongLivedCacheKib);
      !st) {
    return std::unexpected(cli::error::CliError::core(st.error()));
  }
  return ops::context::OperationContext{ops::actor::Actor::mcp(std::move(client_name)),
                                        std::move(opened->project), std::move(opened->indexer)};
}

}  // namespace vostrel::mcp::context
