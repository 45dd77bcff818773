// A fixture that runs the real vostrel-cli in a fresh folder, with every
// per-user folder pointed inside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vostrel::e2e {

using vostrel::test::read_file;
using vostrel::test::write_file;

class CliTest : public ::testing::Test {
 protected:
  // A run of the program with `args` in the test folder, every per-user
  // folder pointed inside it and the file size limit in force; stdout is a
  // pipe, so JSON mode.
  test::ProgramRun cli_run(std::vector<std::string> args) const {
    test::ProgramRun run;
    run.args = std::move(args);
    run.env = {{"HOME", (dir_.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
               {"XDG_STATE_HOME", (dir_.path() / "state").string()},
               {"VOSTREL_SETTINGS_PATH", settings_path().string()},
               {"VOSTREL_PLUGINS_DIR", (dir_.path() / "plugins").string()},
               {"VOSTREL_LOG_DIR", (dir_.path() / "logs").string()}};
    run.unset_env = {"NO_COLOR", "VOSTREL_LOG"};
    run.cwd = dir_.path();
    run.file_size_limit = file_size_limit_;
    run.address_space_limit = address_space_limit_;
    return run;
  }

  // Runs cli_run(args) to its end. Standard input is `stdin_file` when
  // given, else empty.
  test::ProgramResult cli(std::vector<std::string> args,
                          std::optional<std::filesystem::path> stdin_file = std::nullopt) {
    auto run = cli_run(std::move(args));
    run.stdin_file = std::move(stdin_file);
    return test::run_program(VOSTREL_CLI_PATH, run);
  }

  // Runs a command against the project and parses its JSON output; the run
  // must succeed.
  nlohmann::json cli_json(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    auto result = cli(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return nlohmann::json::parse(result.out, nullptr, false);
  }

  // `init` of root() with the name Demo (and a starter); must succeed.
  void init_project(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"init", root().string(), "--name", "Demo"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto result = cli(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  std::filesystem::path root() const { return dir_.path() / "proj"; }
  std::filesystem::path task(std::string_view id) const {
    return root() / "tasks" / (std::string(id) + ".md");
  }
  std::filesystem::path settings_path() const { return dir_.path() / "settings.json"; }

  test::TempDir dir_;
  // The largest file every run may write (RLIMIT_FSIZE), while set.
  std::optional<std::uint64_t> file_size_limit_;
  // The address space every run may take (RLIMIT_AS), while set.
  std::optional<std::uint64_t> address_space_limit_;
};

}  // namespace vostrel::e2e
