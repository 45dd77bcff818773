// Runs many real vostrel-cli processes on one project at once, and reads
// back what they left on disk.
#pragma once

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_tasks/support.h"
#include "fs/store.h"
#include "parser/reader.h"

namespace vostrel::e2e {

// A started program; its output goes to files, read when it has ended, so
// many can run at once without anyone reading their pipes.
using Child = test::StartedProgram;

class FleetTest : public CliTest {
 protected:
  // Starts vostrel-cli on root() with `args` in the test folder's
  // environment; standard input is `stdin_file`, else /dev/null.
  Child start(std::vector<std::string> args, std::optional<std::filesystem::path> stdin_file = std::nullopt) {
    args.insert(args.begin(), {"--project", root().string()});
    const auto n = std::to_string(++started_);
    auto spec = cli_run(std::move(args));
    spec.stdin_file = std::move(stdin_file);
    spec.stdout_file = dir_.path() / ("out-" + n);
    spec.stderr_file = dir_.path() / ("err-" + n);
    return test::start_program(VOSTREL_CLI_PATH, spec);
  }

  // Waits for `child` and gives what it printed and its status.
  test::ProgramResult finish(const Child& child) { return test::finish_program(child); }

  // Runs every argument list at once and waits for all of them.
  std::vector<test::ProgramResult> run_together(const std::vector<std::vector<std::string>>& runs) {
    std::vector<Child> children;
    for (const auto& args : runs) children.push_back(start(args));
    std::vector<test::ProgramResult> results;
    for (const auto& child : children) results.push_back(finish(child));
    return results;
  }

  // The ids of the task files on disk, each of which must read as a task
  // whose id is its file name. A temporary file a killed writer left behind
  // is allowed when `killed_writers`; any other file is not.
  std::set<std::string> task_files_read_whole(bool killed_writers = false) {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "tasks")) {
      const auto name = entry.path().filename().string();
      if (killed_writers && name.find(".md.vostrel-tmp-") != std::string::npos) continue;
      EXPECT_TRUE(name.ends_with(".md")) << "stray file in tasks/: " << name;
      if (!name.ends_with(".md")) continue;
      auto file = vostrel::fs::read_task(entry.path());
      EXPECT_TRUE(file.has_value()) << name << ": " << (file ? "" : file.error().message()) << "\n"
                                    << read_file(entry.path());
      if (file) {
        EXPECT_EQ(file->metadata.id.str() + ".md", name);
      }
      ids.insert(entry.path().stem().string());
    }
    return ids;
  }

  // The task counter in project.json (0 before the first task).
  std::uint64_t task_counter() {
    const std::string text = read_file(root() / "project.json");
    auto project = nlohmann::json::parse(text, nullptr, false);
    if (!project.is_object()) {
      ADD_FAILURE() << "project.json does not read:\n" << text;
      return 0;
    }
    return project.value("counters", nlohmann::json::object()).value("task", std::uint64_t{0});
  }

  // The result of one tool called through `serve` on `project`.
  nlohmann::json call_tool(const std::filesystem::path& project, const std::string& tool) {
    const auto in = dir_.path() / "tool-input";
    nlohmann::json request{{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", nlohmann::json::object()}}}};
    write_file(in, request.dump() + "\n");
    auto run = cli({"--project", project.string(), "serve"}, in);
    EXPECT_EQ(run.status, 0) << run.err;
    auto reply = nlohmann::json::parse(run.out, nullptr, false);
    if (!reply.is_object() || !reply["result"].is_object()) {
      ADD_FAILURE() << "no result from " << tool << ": " << run.out;
      return nullptr;
    }
    EXPECT_FALSE(reply["result"].value("isError", true)) << run.out;
    return reply["result"];
  }

  // Reconciles the index of root(), then rebuilds from scratch the index of a
  // copy of the project, so the two can be compared; returns the copy.
  std::filesystem::path reconcile_and_rebuild_a_copy() {
    call_tool(root(), "index.reconcile");
    const auto copy = dir_.path() / "copy";
    std::filesystem::copy(root(), copy, std::filesystem::copy_options::recursive);
    call_tool(copy, "index.rebuild");
    return copy;
  }

  // The ids the index lists.
  std::set<std::string> indexed_ids() {
    std::set<std::string> ids;
    for (const auto& row : cli_json({"task", "list", "--limit", "100000"}))
      ids.insert(row["id"].get<std::string>());
    return ids;
  }

  int started_ = 0;
};

// The number of a "T-042" id.
inline std::uint64_t id_number(const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); }

}  // namespace vostrel::e2e
