/*
 * Sets up a benchmark fixture in order: a unique temporary folder, optionally a generated project
 * in its "proj" sub-folder, project initialisation, a full index and finally a server on the
 * result. The destructor undoes it by closing the server and then deleting the folder.
 */
#include "support/server_on_project.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "index/indexer.h"
#include "mcp/context.h"
#include "project/project.h"

namespace vostrel::bench {

namespace {

// Exits with status 1 at once, so no destructor runs and the temporary folder is left behind.
[[noreturn]] void fail(const char* step, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", step, message.c_str());
  std::exit(1);
}

}  // namespace

ServerOnProject::ServerOnProject(std::string_view name, const std::optional<ProjectShape>& shape) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  // mkdtemp creates the folder and overwrites the XXXXXX in the buffer with the unique suffix,
  // which is why pattern is read back next.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  dir_ = pattern;
  const auto root = dir_ / "proj";
  // The files are generated before init, so init and the reindex run over them.
  if (shape) generate_project(root, *shape);
  auto project = project::Project::init(root, "Bench");
  if (!project) fail("init", project.error().message());
  auto indexer = index::indexer::Indexer::open(project->root);
  if (!indexer) fail("index", indexer.error().message());
  if (auto stats = indexer->full_reindex(*project); !stats) fail("reindex", stats.error().message());
  auto ctx = mcp::context::load_for_mcp(project->root, "bench");
  if (!ctx) fail("open", ctx.error().message());
  server_ = std::make_unique<mcp::server::Server>(std::move(*ctx));
}

ServerOnProject::~ServerOnProject() {
  // The server goes first so it no longer uses the files when they are removed. The error code
  // keeps a failed removal from throwing out of the destructor.
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace vostrel::bench
