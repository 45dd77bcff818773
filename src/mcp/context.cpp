/*
 * Opens the project for the tool server and wraps it, with its indexer, in an operation context
 * whose actor names the MCP client.
 */
#include "mcp/context.h"

#include "fs/write_lock.h"
#include "index/schema.h"
#include "workspace/open.h"

namespace vostrel::mcp::context {

std::expected<ops::context::OperationContext, workspace::OpenError> load_for_mcp(
    const std::optional<std::filesystem::path>& project, std::string client_name) {
  // The server answers request after request from the same pages.
  auto opened = workspace::open_project(project, index::schema::kLongLivedCacheKib, fs::write_lock::Wait{});
  // The workspace error is passed on unchanged.
  if (!opened) return std::unexpected(opened.error());
  // The project and indexer are moved out of the opened result into the context.
  return ops::context::OperationContext{ops::actor::Actor::mcp(std::move(client_name)),
                                        std::move(opened->project), std::move(opened->indexer)};
}

}  // namespace vostrel::mcp::context
