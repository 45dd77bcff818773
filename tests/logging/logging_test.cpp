// Logging: the line format, the filter, and the set-up (once per process, so
// every set-up runs in a child process).
#include "logging/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "logging/daily_file.h"
#include "logging/filter.h"
#include "logging/queue.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "timestamp/timestamp.h"

namespace vostrel::logging {
namespace {

namespace fs = std::filesystem;

using vostrel::test::read_file;

// status is the child's exit code, or -1 when it did not exit normally.
struct ChildOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `body` in a child process with standard output and error captured.
ChildOutput in_child(const fs::path& scratch, const std::function<void()>& body) {
  fs::path out = scratch / "child.out", err = scratch / "child.err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // body runs with descriptors 1 and 2 on the capture files; _exit then skips atexit handlers
    // and stdio flushing and reports 1 if any assertion in the child failed.
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The files are read only after waitpid returns, so they hold everything the child wrote.
  return ChildOutput{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

fs::path todays_file(const fs::path& folder) {
  // The current day is taken from timestamp::now() floored to whole days, and daily_file_name
  // turns it into the name set-up is expected to create.
  return folder / daily_file_name(
                      std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(timestamp::now())});
}

// Sets both access and modification times to now minus age, without following a symlink, so the
// set-up's cleanup and current_log_file see the file as that old.
void set_age(const fs::path& path, std::chrono::hours age) {
  auto when = std::chrono::system_clock::now() - age;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class LoggingTest : public ::testing::Test {
 protected:
  // Points home, state and log folders into the temporary directory and clears VOSTREL_LOG, so the
  // default filter applies unless a test sets one.
  void SetUp() override {
    ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_.path() / "state").c_str(), 1);
    ::setenv("VOSTREL_LOG_DIR", logs_.c_str(), 1);
    ::unsetenv("VOSTREL_LOG");
  }
  void TearDown() override {
    ::unsetenv("VOSTREL_LOG_DIR");
    ::unsetenv("VOSTREL_LOG");
  }

  test::TempDir dir_;
  // Declared after dir_, so dir_ is already constructed when this initialiser reads its path.
  fs::path logs_ = dir_.path() / "logs";
};

TEST(LineTest, ShapeAndMemberOrder) {
  auto time = timestamp::Timestamp(std::chrono::sys_days(std::chrono::year{2024} / 3 / 9)) +
              std::chrono::hours(14) + std::chrono::minutes(5) + std::chrono::nanoseconds(123456789);
  // Members come in the order timestamp, level, fields, target, with message first in fields;
  // 123456789 ns prints as .123456, keeping microseconds only.
  EXPECT_EQ(
      format_line(time, Level::Warn, "vostrel::themes", "bad theme \"x\"", {{"path", "/a/b.json"}}),
      R"x({"timestamp":"2024-03-09T14:05:00.123456Z","level":"WARN","fields":{"message":"bad theme \"x\"","path":"/a/b.json"},"target":"vostrel::themes"})x"
      "\n");
  auto whole = timestamp::Timestamp(std::chrono::sys_days(std::chrono::year{2025} / 12 / 31));
  EXPECT_EQ(
      format_line(whole, Level::Info, "vostrel", "m", {}),
      R"x({"timestamp":"2025-12-31T00:00:00.000000Z","level":"INFO","fields":{"message":"m"},"target":"vostrel"})x"
      "\n");
  // Invalid UTF-8 in a message never reaches the line as a raw byte.
  EXPECT_EQ(format_line(whole, Level::Trace, "t", "bad\xff", {}).find("\xff"), std::string::npos);
}

// The console's copy of a line is the same JSON value, with every character
// that could drive the terminal or turn the line around escaped; the rest
// (other non-ASCII text included) and the line's own end stay as they are.
TEST(LineTest, TheConsoleEscapesWhatCouldDriveTheTerminal) {
  auto whole = timestamp::Timestamp(std::chrono::sys_days(std::chrono::year{2025} / 12 / 31));
  struct Case {
    std::string path;     // a field's text
    std::string console;  // how the console writes it between the quotes
  };
  const Case cases[] = {
      {"tasks/T-1.md", "tasks/T-1.md"},
      {"t\x1b]0;pwned\a.md", "t\\u001b]0;pwned\\u0007.md"},
      {"evil\u202Efdp.md", "evil\\u202efdp.md"},
      {"a\u202A\u202B\u202C\u202Db", "a\\u202a\\u202b\\u202c\\u202db"},
      {"a\u2066\u2067\u2068\u2069b", "a\\u2066\\u2067\\u2068\\u2069b"},
      {"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {"del\x7f c1\xC2\x80\xC2\x9B\xC2\x9F", "del\\u007f c1\\u0080\\u009b\\u009f"},
      {"\u00A0\u2027\u202F\u2065\u206A é …", "\u00A0\u2027\u202F\u2065\u206A é …"},
      {"new\nline\ttab", "new\\nline\\ttab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string line = format_line(whole, Level::Warn, "vostrel::index", "m", {{"path", c.path}});
    const std::string console = console_line(line);
    EXPECT_EQ(
        console,
        R"x({"timestamp":"2025-12-31T00:00:00.000000Z","level":"WARN","fields":{"message":"m","path":")x" +
            c.console + R"x("},"target":"vostrel::index"})x" + "\n");
    // Escaping changes only the text: both lines parse to the same JSON value.
    EXPECT_EQ(nlohmann::json::parse(console), nlohmann::json::parse(line));
  }
}

TEST(FilterTest, DirectivesDecideByTheLongestMatchingTarget) {
  // A bare level sets the default, target=level covers that target and its :: children, and the
  // longest matching target decides.
  auto standard = Filter::parse("info,vostrel=debug");
  ASSERT_TRUE(standard);
  EXPECT_TRUE(standard->enabled(Level::Info, "rusqlite"));
  EXPECT_FALSE(standard->enabled(Level::Debug, "other"));
  EXPECT_TRUE(standard->enabled(Level::Debug, "vostrel::index"));
  EXPECT_FALSE(standard->enabled(Level::Trace, "vostrel::index"));
  EXPECT_TRUE(standard->enabled(Level::Error, "x"));

  auto warn = Filter::parse("WARN");
  ASSERT_TRUE(warn);
  EXPECT_FALSE(warn->enabled(Level::Info, "vostrel"));
  EXPECT_TRUE(warn->enabled(Level::Warn, "vostrel"));

  auto nested = Filter::parse(" vostrel=off , vostrel::index=trace ");
  ASSERT_TRUE(nested);
  EXPECT_FALSE(nested->enabled(Level::Error, "vostrel::themes"));
  EXPECT_TRUE(nested->enabled(Level::Trace, "vostrel::index"));
  // With no bare level directive, a target outside every directive gets nothing, even at error.
  EXPECT_FALSE(nested->enabled(Level::Error, "other"));  // no directive matches

  auto target_only = Filter::parse("vostrel");
  ASSERT_TRUE(target_only);
  // A bare target enables every level for that target.
  EXPECT_TRUE(target_only->enabled(Level::Trace, "vostrel::x"));

  // Empty input, an unknown level, a missing target or level, a space inside a target and
  // bracketed span syntax all make parse fail.
  for (const char* bad : {"", " , ", "vostrel=loud", "=info", "info,vostrel=", "a b=info", "[span]=info"}) {
    EXPECT_FALSE(Filter::parse(bad)) << bad;
  }
}

TEST_F(LoggingTest, TheFilterComesFromVostrelLogElseTheDefault) {
  ::setenv("VOSTREL_LOG", "warn", 1);
  EXPECT_FALSE(Filter::from_environment().enabled(Level::Info, "vostrel"));
  ::setenv("VOSTREL_LOG", "not a filter", 1);
  EXPECT_TRUE(Filter::from_environment().enabled(Level::Debug, "vostrel::cli"));
  EXPECT_FALSE(Filter::from_environment().enabled(Level::Debug, "other"));
  ::unsetenv("VOSTREL_LOG");
  // With VOSTREL_LOG unset, info passes for any target.
  EXPECT_TRUE(Filter::from_environment().enabled(Level::Info, "other"));
}

TEST(QueueTest, AFullQueueDropsInsteadOfWaiting) {
  // With capacity 2, try_push returns false rather than blocking once two lines wait; a pop frees
  // a slot, and order stays first in, first out.
  LineQueue queue(2);
  EXPECT_TRUE(queue.try_push("a"));
  EXPECT_TRUE(queue.try_push("b"));
  EXPECT_FALSE(queue.try_push("c"));
  EXPECT_EQ(queue.pop(), "a");
  EXPECT_TRUE(queue.try_push("d"));
  EXPECT_EQ(queue.pop(), "b");
  EXPECT_EQ(queue.pop(), "d");
}

TEST(QueueTest, EmptyOnlyOnceTheLastLineTakenIsHandled) {
  LineQueue queue(4);
  // A zero timeout on an empty queue succeeds at once.
  EXPECT_TRUE(queue.wait_until_empty(std::chrono::milliseconds(0)));
  queue.try_push("a");
  EXPECT_FALSE(queue.wait_until_empty(std::chrono::milliseconds(1)));
  EXPECT_EQ(queue.pop(), "a");
  // Popping alone does not count: the queue is empty again only after done() marks the taken line
  // handled.
  EXPECT_FALSE(queue.wait_until_empty(std::chrono::milliseconds(1)));
  // done() runs on another thread so it can wake the blocked wait_until_empty.
  std::thread taker([&] { queue.done(); });
  EXPECT_TRUE(queue.wait_until_empty(std::chrono::seconds(30)));
  taker.join();
}

TEST_F(LoggingTest, EventsGoToStandardErrorAndTheDailyFileNeverToStandardOutput) {
  // The event before init and the trace event are expected to leave no output, so only two lines
  // reach standard error.
  auto child = in_child(dir_.path(), [&] {
    event(Level::Info, "vostrel::test", "before set-up");
    init();
    event(Level::Info, "vostrel::test", "hello", {{"path", "a.md"}});
    event(Level::Trace, "vostrel::test", "filtered out");
    warn("vostrel::index", "task parse failed", {{"path", "b.md"}, {"error", "bad"}});
    // The background writer is not waited for at exit.
    ASSERT_TRUE(flush(std::chrono::seconds(30))) << "the lines never reached the file";
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
  std::istringstream lines(child.err);
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(line);
  ASSERT_EQ(seen.size(), 2u) << child.err;
  auto first = nlohmann::ordered_json::parse(seen[0]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "fields", "target"}));
  std::string time = first["timestamp"];
  // 27 characters: 19 for date and time, a dot, six digits and Z.
  ASSERT_EQ(time.size(), 27u) << time;
  EXPECT_EQ(time[19], '.');
  EXPECT_EQ(time.substr(20, 6).find_first_not_of("0123456789"), std::string::npos) << time;
  EXPECT_EQ(time.back(), 'Z');
  EXPECT_EQ(first["level"], "INFO");
  EXPECT_EQ(first["fields"].dump(), R"({"message":"hello","path":"a.md"})");
  EXPECT_EQ(first["target"], "vostrel::test");
  EXPECT_NE(
      seen[1].find(R"("level":"WARN","fields":{"message":"task parse failed","path":"b.md","error":"bad"})"),
      std::string::npos);
  // The file equals standard error byte for byte because these lines hold nothing the console
  // escapes.
  EXPECT_EQ(read_file(todays_file(logs_)), child.err);
}

// The daily file keeps an event's text as stored; only the console's copy
// escapes what could drive the terminal.
TEST_F(LoggingTest, TheFileKeepsTheTextTheConsoleEscapes) {
  // The file keeps the raw override character, standard error shows it escaped, and the console
  // text equals console_line applied to the file.
  auto child = in_child(dir_.path(), [&] {
    init();
    warn("vostrel::index", "task parse failed", {{"path", "tasks/evil\u202Efdp.md"}});
    ASSERT_TRUE(flush(std::chrono::seconds(30))) << "the line never reached the file";
  });
  EXPECT_EQ(child.status, 0);
  const std::string file = read_file(todays_file(logs_));
  EXPECT_NE(file.find(R"("path":"tasks/evil)"
                      "\u202E"
                      R"(fdp.md")"),
            std::string::npos)
      << file;
  EXPECT_EQ(child.err, console_line(file));
  EXPECT_NE(child.err.find(R"("path":"tasks/evil\u202efdp.md")"), std::string::npos) << child.err;
}

TEST_F(LoggingTest, AnUnusableFolderDisablesOnlyTheFile) {
  // A regular file where a folder is expected makes creating the log folder fail.
  std::ofstream(dir_.path() / "plain-file") << "x";
  ::setenv("VOSTREL_LOG_DIR", (dir_.path() / "plain-file" / "logs").c_str(), 1);
  auto child = in_child(dir_.path(), [] {
    init();
    init();
    event(Level::Warn, "vostrel::test", "still on the console");
  });
  EXPECT_EQ(child.out, "");
  // The warning is printed once, with the operating system's message, and logging continues on the
  // console.
  EXPECT_TRUE(child.err.starts_with("vostrel: file logging disabled (Not a directory (os error 20))\n"))
      << child.err;
  // Searching from offset 10 skips the warning at the start, so a second warning from the repeated
  // init would be found.
  EXPECT_EQ(child.err.find("file logging disabled", 10), std::string::npos);
  EXPECT_NE(child.err.find("still on the console"), std::string::npos);
}

// The second init sees a new folder and an off filter, yet neither applies: other-logs is never
// created and the info event is still written.
TEST_F(LoggingTest, ASecondInitChangesNothing) {
  fs::path other = dir_.path() / "other-logs";
  auto child = in_child(dir_.path(), [&] {
    init();
    ::setenv("VOSTREL_LOG_DIR", other.c_str(), 1);
    ::setenv("VOSTREL_LOG", "off", 1);
    init();
    event(Level::Info, "vostrel::test", "still logged");
  });
  EXPECT_TRUE(fs::exists(logs_));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_NE(child.err.find("still logged"), std::string::npos);
}

// Only vostrel.log.* files older than the 14-day retention are removed: the 15-day file goes, the
// 13-day one stays, and other.log stays despite its age; latest.log is repointed at today's file
// and the stale manifest is rewritten.
TEST_F(LoggingTest, SetUpCleansTheFolderAndRewritesLinkAndManifest) {
  fs::create_directories(logs_);
  for (const char* name : {"vostrel.log.2000-01-01", "vostrel.log.recent", "other.log"}) {
    std::ofstream(logs_ / name) << "old\n";
  }
  set_age(logs_ / "vostrel.log.2000-01-01", std::chrono::hours(24 * 15));
  set_age(logs_ / "other.log", std::chrono::hours(24 * 30));
  set_age(logs_ / "vostrel.log.recent", std::chrono::hours(24 * 13));
  fs::create_symlink("vostrel.log.2000-01-01", logs_ / "latest.log");
  std::ofstream(logs_ / "log-manifest.json") << "stale";
  set_age(logs_ / "log-manifest.json", std::chrono::hours(24 * 30));

  auto child = in_child(dir_.path(), [] { init(); });
  EXPECT_EQ(child.status, 0);
  // A successful set-up writes nothing to standard error.
  EXPECT_EQ(child.err, "");
  EXPECT_FALSE(fs::exists(logs_ / "vostrel.log.2000-01-01"));
  EXPECT_TRUE(fs::exists(logs_ / "vostrel.log.recent"));
  EXPECT_TRUE(fs::exists(logs_ / "other.log"));
  std::string today = todays_file(logs_).filename().string();
  EXPECT_EQ(fs::read_symlink(logs_ / "latest.log"), fs::path(today));
  // Manifest keys keep this written order rather than sorted order, and log_dir holds the folder
  // path as given.
  EXPECT_EQ(read_file(logs_ / "log-manifest.json"), R"x({
  "log_dir": ")x" + logs_.string() + R"x(",
  "current": ")x" + today + R"x(",
  "latest_symlink": "latest.log",
  "rotation": "daily",
  "retention_days": 14,
  "app_version": "0.5.0",
  "platform": "linux"
})x");
}

// Without VOSTREL_LOG_DIR, the log folder is vostrel/logs under XDG_STATE_HOME.
TEST_F(LoggingTest, TheDefaultFolderIsUnderTheStateFolder) {
  ::unsetenv("VOSTREL_LOG_DIR");
  auto child = in_child(dir_.path(), [] { init(); });
  EXPECT_EQ(child.err, "");
  EXPECT_TRUE(fs::exists(todays_file(dir_.path() / "state" / "vostrel" / "logs")));
}

// A missing folder gives no value, a folder with no vostrel.log.* file gives an empty optional,
// and otherwise the most recently modified matching file wins, other names being ignored even when
// newer.
TEST_F(LoggingTest, CurrentLogFileIsTheNewestLogFile) {
  EXPECT_FALSE(current_log_file(logs_).has_value());  // missing folder
  fs::create_directories(logs_);
  EXPECT_EQ(current_log_file(logs_).value(), std::nullopt);
  std::ofstream(logs_ / "vostrel.log.a") << "";
  std::ofstream(logs_ / "vostrel.log.b") << "";
  std::ofstream(logs_ / "newer-but-other") << "";
  set_age(logs_ / "vostrel.log.a", std::chrono::hours(1));
  set_age(logs_ / "vostrel.log.b", std::chrono::hours(2));
  EXPECT_EQ(current_log_file(logs_).value(), logs_ / "vostrel.log.a");
}

}  // namespace
}  // namespace vostrel::logging
