// Every command the README's console blocks show is run, in order, against
// the sample starter they use, with standard output on a terminal as a
// reader's would be: each must succeed, and the output lines shown must be
// the lines the program prints. The README's test command must be the one
// CI runs.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

// The project folder the README's examples are written for.
constexpr std::string_view kReadmeProject = "/home/maya/lanternfish";
// A shown output line that stands for lines left out (spaces around it
// allowed, to keep it in line with the lines it stands for).
bool is_left_out(std::string_view line) {
  const auto first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line.substr(first, line.find_last_not_of(' ') + 1 - first) == "…";
}

// One "$ " line of a console block and the output lines below it.
struct Shown {
  std::string command;
  std::vector<std::string> output;
};

std::vector<Shown> console_commands(const std::string& readme) {
  std::vector<Shown> commands;
  std::istringstream lines(readme);
  std::string line;
  bool in_console = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      in_console = !in_console && line == "```console";
    } else if (in_console && line.starts_with("$ ")) {
      commands.push_back({line.substr(2), {}});
    } else if (in_console && !commands.empty()) {
      commands.back().output.push_back(line);
    }
  }
  return commands;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// `text` without terminal styling, and with what differs from run to run
// (UUIDs, times, dates, durations) replaced by placeholders; those of UUIDs
// and dates keep the width, which tables depend on.
std::string normalised(std::string text) {
  static const std::regex styling("\x1b\\[[0-9;]*m");
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2})");
  static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
  static const std::regex duration(R"((duration_ms\\?": )[0-9]+)");
  text = std::regex_replace(text, styling, "");
  text = std::regex_replace(text, uuid, "UUUUUUUU-UUUU-UUUU-UUUU-UUUUUUUUUUUU");
  text = std::regex_replace(text, time, "<time>");
  text = std::regex_replace(text, date, "YYYY-MM-DD");
  return std::regex_replace(text, duration, "$1<ms>");
}

// The lines of `text`, trailing empty lines left out.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Whether the printed lines match the shown ones: the shown lines, split at
// each line left out, appear in the printed ones as runs of consecutive
// lines, in order; the first run starts the output unless a line left out
// comes first, and the last run ends it unless one comes last. Nothing
// shown matches any output.
bool matches(const std::vector<std::string>& shown, const std::vector<std::string>& printed) {
  if (shown.empty()) return true;
  std::vector<std::vector<std::string>> runs(1);
  for (const auto& line : shown) {
    if (is_left_out(line)) {
      runs.emplace_back();
    } else {
      runs.back().push_back(line);
    }
  }
  const bool anchored_start = !runs.front().empty();
  const bool anchored_end = !runs.back().empty();
  std::size_t at = 0;  // where the next run may start
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    if (run.empty()) continue;
    if (run.size() > printed.size()) return false;
    // The positions the run may start at.
    std::size_t from = at;
    std::size_t to = printed.size() - run.size();
    if (r == 0 && anchored_start) to = 0;
    if (r + 1 == runs.size() && anchored_end) from = std::max(from, printed.size() - run.size());
    bool found = false;
    for (std::size_t start = from; start <= to && !found; ++start) {
      found = std::equal(run.begin(), run.end(), printed.begin() + static_cast<std::ptrdiff_t>(start));
      if (found) at = start + run.size();
    }
    if (!found) return false;
  }
  return true;
}

TEST(Readme, ShownOutputMatchesWhenEachRunOfLinesIsFoundInOrder) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines shown;
    Lines printed;
    bool matched;
  };
  const std::vector<Case> cases = {
      {{}, {"a"}, true},
      {{"a", "b"}, {"a", "b"}, true},
      {{"a"}, {"a", "b"}, false},
      {{"b"}, {"a", "b"}, false},
      {{"a", "…"}, {"a", "b"}, true},
      {{"…", "b"}, {"a", "b"}, true},
      {{"…", "b", "…"}, {"a", "b", "c"}, true},
      {{"a", "…", "c"}, {"a", "b", "c"}, true},
      {{"a", "c"}, {"a", "b", "c"}, false},
      {{"…", "c", "…", "a"}, {"a", "b", "c"}, false},
      {{"a", "…", "b", "…"}, {"a"}, false},
      {{"…", "x", "…"}, {"a", "b", "c"}, false},
      {{"a", "  … ", "c"}, {"a", "b", "c"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.shown, c.printed), c.matched)
        << ::testing::PrintToString(c.shown) << " against " << ::testing::PrintToString(c.printed);
  }
}

class ReadmeTour : public CliTest {};

TEST_F(ReadmeTour, EveryShownCommandSucceedsAndPrintsTheShownOutput) {
  const auto commands =
      console_commands(test::read_file(std::filesystem::path(VOSTREL_SOURCE_DIR) / "README.md"));
  ASSERT_GE(commands.size(), 15u);

  auto cwd = dir_.path();
  const auto project = dir_.path() / "lanternfish";
  for (const auto& [shown_command, shown_output] : commands) {
    if (shown_command.starts_with("cd ")) {
      cwd /= shown_command.substr(3);
      continue;
    }
    std::string command = shown_command;
    replace_all(command, kReadmeProject, project.string());
    replace_all(command, "vostrel-cli ", std::string(VOSTREL_CLI_PATH) + " ");
    auto run = cli_run({"-c", command});
    run.cwd = cwd;
    run.stdout_on_terminal = true;
    auto result = test::run_program("/bin/sh", run);
    EXPECT_EQ(result.status, 0) << shown_command << "\n" << result.err;

    std::string printed = result.out;
    if (std::filesystem::exists(project)) {
      replace_all(printed, std::filesystem::canonical(project).string(), kReadmeProject);
    }
    std::string shown;
    for (const auto& line : shown_output) shown += line + "\n";
    EXPECT_TRUE(matches(lines_of(normalised(shown)), lines_of(normalised(printed))))
        << "$ " << shown_command << "\nshown:\n"
        << shown << "printed:\n"
        << printed;
  }
}

// CI runs the README's test command (its one indented line that runs
// scripts/test.sh), word for word.
TEST(Readme, CiRunsTheTestCommand) {
  const std::filesystem::path source(VOSTREL_SOURCE_DIR);
  std::vector<std::string> test_commands;
  for (const auto& line : lines_of(test::read_file(source / "README.md"))) {
    if (line.starts_with("    ") && line.find("scripts/test.sh") != std::string::npos) {
      test_commands.push_back(line.substr(4));
    }
  }
  ASSERT_EQ(test_commands.size(), 1u) << ::testing::PrintToString(test_commands);
  const auto ci = lines_of(test::read_file(source / ".ci" / "run"));
  ASSERT_FALSE(ci.empty());
  EXPECT_EQ(ci.back(), test_commands.front());
}

}  // namespace
}  // namespace vostrel::e2e
