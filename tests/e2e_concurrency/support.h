// Runs many real vostrel-cli processes on one project at once, and reads
// back what they left on disk.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A started program; its output goes to files, read when it has ended.
struct Child {
  pid_t pid = -1;
  std::filesystem::path out;
  std::filesystem::path err;
};

class FleetTest : public CliTest {
 protected:
  // Starts vostrel-cli on root() with `args` in the test folder's
  // environment; standard input is `stdin_file`, else /dev/null.
  Child start(std::vector<std::string> args, std::optional<std::filesystem::path> stdin_file = std::nullopt) {
    args.insert(args.begin(), {"--project", root().string()});
    const auto n = std::to_string(++started_);
    Child child{-1, dir_.path() / ("out-" + n), dir_.path() / ("err-" + n)};
    const std::string home = (dir_.path() / "home").string(), config = (dir_.path() / "config").string(),
                      state = (dir_.path() / "state").string(), settings = settings_path().string(),
                      plugins = (dir_.path() / "plugins").string(), logs = (dir_.path() / "logs").string();
    std::vector<std::string> argv_text{VOSTREL_CLI_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    child.pid = ::fork();
    if (child.pid == 0) {
      ::unsetenv("NO_COLOR");
      ::unsetenv("VOSTREL_LOG");
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      ::setenv("XDG_STATE_HOME", state.c_str(), 1);
      ::setenv("VOSTREL_SETTINGS_PATH", settings.c_str(), 1);
      ::setenv("VOSTREL_PLUGINS_DIR", plugins.c_str(), 1);
      ::setenv("VOSTREL_LOG_DIR", logs.c_str(), 1);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
      ::dup2(::open(stdin_file ? stdin_file->c_str() : "/dev/null", O_RDONLY), 0);
      ::dup2(::open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(::open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      std::vector<char*> argv;
      for (auto& arg : argv_text) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return child;
  }

  // Waits for `child` and gives what it printed and its status.
  test::ProgramResult finish(const Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(child.out),
            read_file(child.err)};
  }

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
    nlohmann::json request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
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
    for (const auto& row : cli_json({"task", "list", "--limit", "100000"})) ids.insert(row["id"].get<std::string>());
    return ids;
  }

  int started_ = 0;
};

// The number of a "T-042" id.
inline std::uint64_t id_number(const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); }

}  // namespace vostrel::e2e
