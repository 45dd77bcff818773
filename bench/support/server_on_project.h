// A tool server on a project in a fresh temporary folder, for the benchmarks
// that feed it request lines.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "mcp/server.h"
#include "support/generate_project.h"

namespace vostrel::bench {

class ServerOnProject {
 public:
  // Makes a temporary folder whose name starts with `name`, lays out a
  // project in its sub-folder "proj" (the files of `shape` generated first
  // when given), indexes it whole and opens a server on it. Ends the program
  // with a message on standard error when a step fails.
  ServerOnProject(std::string_view name, const std::optional<ProjectShape>& shape);
  // Closes the server and removes the folder.
  ~ServerOnProject();
  ServerOnProject(const ServerOnProject&) = delete;
  ServerOnProject& operator=(const ServerOnProject&) = delete;

  // The temporary folder, for the benchmark's own files beside the project.
  const std::filesystem::path& dir() const { return dir_; }
  mcp::server::Server& server() { return *server_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<mcp::server::Server> server_;
};

}  // namespace vostrel::bench
