// Every command the README shows is run, in order, against the sample starter
// it uses, so the README cannot drift from the program.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vostrel::e2e {
namespace {

// The project folder the README's examples are written for.
constexpr std::string_view kReadmeProject = "/home/maya/lanternfish";

// The "$ " lines of the README's console blocks, without the prompt.
std::vector<std::string> console_commands(const std::string& readme) {
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  std::string line;
  bool in_console = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      in_console = !in_console && line == "```console";
      continue;
    }
    if (in_console && line.starts_with("$ ")) commands.push_back(line.substr(2));
  }
  return commands;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

TEST(Readme, EveryShownCommandSucceedsOnTheSampleStarter) {
  std::ifstream file(std::filesystem::path(VOSTREL_SOURCE_DIR) / "README.md");
  std::stringstream readme;
  readme << file.rdbuf();
  const auto commands = console_commands(readme.str());
  ASSERT_GE(commands.size(), 15u);

  test::TempDir dir;
  auto cwd = dir.path();
  const auto project = dir.path() / "lanternfish";
  for (auto command : commands) {
    if (command.starts_with("cd ")) {
      cwd /= command.substr(3);
      continue;
    }
    ASSERT_TRUE(command.starts_with("vostrel-cli ")) << command;
    replace_all(command, kReadmeProject, project.string());
    command.replace(0, std::string_view("vostrel-cli").size(), VOSTREL_CLI_PATH);
    test::ProgramRun run;
    run.args = {"-c", command};
    run.cwd = cwd;
    run.env = {{"HOME", (dir.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
               {"XDG_STATE_HOME", (dir.path() / "state").string()},
               {"VOSTREL_SETTINGS_PATH", (dir.path() / "settings.json").string()},
               {"VOSTREL_PLUGINS_DIR", (dir.path() / "plugins").string()},
               {"VOSTREL_LOG_DIR", (dir.path() / "logs").string()}};
    auto result = test::run_program("/bin/sh", run);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
  }
}

}  // namespace
}  // namespace vostrel::e2e
