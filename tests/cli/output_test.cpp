// The printers: JSON emitter, shortener, tables, task view, preview diff and
// the output mode.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/output/diff.h"
#include "cli/output/format.h"
#include "cli/output/json.h"
#include "cli/output/stderr.h"
#include "cli/output/table.h"
#include "cli/output/tables.h"
#include "cli/output/task_view.h"
#include "cli/output/text.h"
#include "support/temp_dir.h"

namespace vostrel::cli::output {
namespace {

// Points descriptor `target` (1 or 2) at `fd` for the object's lifetime.
class DescriptorTo {
 public:
  // The saved copy is taken before dup2 replaces `target`, because after dup2 the original
  // descriptor would be lost.
  DescriptorTo(int target, int fd) : target_(target), saved_(::dup(target)) { ::dup2(fd, target); }
  // Restoring and closing the saved copy leaves `fd` open, so the caller closes it afterwards.
  ~DescriptorTo() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  int target_;
  int saved_;
};

// What `write` wrote on descriptor `target`, read back from the file that
// stood in for it.
std::string captured(int target, const std::function<void()>& write) {
  test::TempDir dir;
  auto path = dir.path() / "out";
  // The file is new in its own temporary folder, so it needs no O_TRUNC.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  {
    // The inner scope ends the redirect before the file is read back, so the writes go to the file
    // and later output goes to the real descriptor.
    DescriptorTo redirect(target, fd);
    write();
  }
  ::close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string captured_json(const nlohmann::json& value) {
  // The check that emit_json succeeded runs while output is redirected, so a failure is still
  // reported by the test.
  return captured(1, [&] { EXPECT_TRUE(emit_json(value).has_value()); });
}

// Keys are sorted at every depth, empty containers print as `{}` and `[]`, "é" is written as is
// rather than escaped, and one newline ends the text.
TEST(EmitJsonTest, PrettyWithSortedKeysAndOneNewline) {
  auto value = nlohmann::json::parse(R"({"z":1,"a":{"b":[],"a":{}},"list":[1,"é",null,true],"f":1.5})");
  EXPECT_EQ(captured_json(value), R"x({
  "a": {
    "a": {},
    "b": []
  },
  "f": 1.5,
  "list": [
    1,
    "é",
    null,
    true
  ],
  "z": 1
}
)x");
  EXPECT_EQ(captured_json(nlohmann::json::array()), "[]\n");
  // A tab and double quotes inside a string are escaped, and the string itself is quoted.
  EXPECT_EQ(captured_json("tab\there \"q\""), "\"tab\\there \\\"q\\\"\"\n");
}

TEST(EmitJsonTest, AClosedStandardOutputIsTheIoError) {
  // With SIGPIPE ignored, writing to a pipe that has lost its reader fails with EPIPE rather than
  // ending the test process.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  error::CliResult result;
  {
    DescriptorTo redirect(1, fds[1]);
    result = emit_json(nlohmann::json{{"a", 1}});
  }
  ::close(fds[1]);
  ASSERT_FALSE(result.has_value());
  // A write failure on standard output maps to exit status 4, and the message carries the system's
  // error text and its number.
  EXPECT_EQ(result.error().exit_status(), 4);
  EXPECT_EQ(result.error().message(), "io error: Broken pipe (os error 32)");
}

// `detect_format(flag)` gives JSON when the flag is set or when standard output is not a terminal,
// such as a file; a pseudo-terminal's slave end stands in for a terminal.
TEST(DetectFormatTest, JsonUnlessStandardOutputIsATerminal) {
  EXPECT_TRUE(detect_format(true));
  test::TempDir dir;
  int file = ::open((dir.path() / "out").c_str(), O_WRONLY | O_CREAT, 0644);
  {
    DescriptorTo redirect(1, file);
    EXPECT_TRUE(detect_format(false));
  }
  ::close(file);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    DescriptorTo redirect(1, slave);
    EXPECT_FALSE(detect_format(false));
    EXPECT_TRUE(detect_format(true));
  }
  ::close(slave);
  ::close(master);
}

// The limit is 60 characters: 61 "a" become 59 "a" plus "…", so the result is again 60 characters
// long.
TEST(TruncateTest, CountsCharactersNotBytes) {
  std::string sixty(60, 'a');
  EXPECT_EQ(truncate(sixty), sixty);
  EXPECT_EQ(truncate(sixty + "b"), std::string(59, 'a') + "…");
  std::string accented;
  // Each "é" is two bytes, so 61 of them are 122 bytes; the cut falls on character boundaries, and
  // 60 of them (120 bytes) pass unchanged.
  for (int i = 0; i < 61; ++i) accented += "é";
  std::string expected;
  for (int i = 0; i < 59; ++i) expected += "é";
  EXPECT_EQ(truncate(accented), expected + "…");
  EXPECT_EQ(truncate(accented.substr(0, 120)), accented.substr(0, 120));
  EXPECT_EQ(truncate(""), "");
}

TEST(TerminalSafeTest, ControlsOtherThanLineFeedAndTabAreReplaced) {
  EXPECT_EQ(terminal_safe("a\tb\nc"), "a\tb\nc");
  // Only the ESC byte is replaced by U+FFFD (bytes EF BF BD), and the rest of the escape sequence
  // stays as plain text.
  EXPECT_EQ(terminal_safe("x\x1b[31my"), "x\xEF\xBF\xBD[31my");
  EXPECT_EQ(terminal_safe("bell\a del\x7f"), "bell\xEF\xBF\xBD del\xEF\xBF\xBD");
  // "\xC2\x9B" is the two-byte UTF-8 form of the C1 control U+009B, and it is replaced like the
  // one-byte controls.
  EXPECT_EQ(terminal_safe("c1:\xC2\x9B"), "c1:\xEF\xBF\xBD");
  // A carriage return is kept only when a line feed follows it; a lone one, which would move the
  // cursor back over the line, is replaced.
  EXPECT_EQ(terminal_safe("line\r\nnext\rover"), "line\r\nnext\xEF\xBF\xBDover");
  // A byte that is not valid UTF-8, such as 0xFF, becomes one replacement character.
  EXPECT_EQ(terminal_safe("bad\xff"), "bad\xEF\xBF\xBD");
}

// Both forms replace one set of characters (controls, the line and paragraph
// separators, the bidirectional controls); only the line breaks tell them
// apart. Their neighbours in Unicode, and the bidirectional marks that only
// weigh a character's direction, pass.
TEST(TerminalSafeTest, BothFormsReplaceTheSameCharactersButLineBreaks) {
  struct Case {
    std::string in;
    std::string terminal;     // terminal_safe
    std::string single_line;  // single_line_safe
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // U+202A–U+202E and U+2066–U+2069 are the embeddings, overrides and isolates, and U+2028/U+2029
  // are the separators; the case of untouched neighbours includes LRM and RLM (U+200E, U+200F).
  const Case cases[] = {
      {"a\u202Ab", "a" + r + "b", "a" + r + "b"},
      {"a\u202Bb", "a" + r + "b", "a" + r + "b"},
      {"a\u202Cb", "a" + r + "b", "a" + r + "b"},
      {"a\u202Db", "a" + r + "b", "a" + r + "b"},
      {"evil\u202Efdp.exe", "evil" + r + "fdp.exe", "evil" + r + "fdp.exe"},
      {"a\u2066b\u2067c\u2068d\u2069e", "a" + r + "b" + r + "c" + r + "d" + r + "e",
       "a" + r + "b" + r + "c" + r + "d" + r + "e"},
      {"line\u2028para\u2029", "line" + r + "para" + r, "line" + r + "para" + r},
      {"\u2027\u202F\u2065\u206A\u200E\u200F", "\u2027\u202F\u2065\u206A\u200E\u200F",
       "\u2027\u202F\u2065\u206A\u200E\u200F"},
      {"x\x1b[31my\xC2\x9B", "x" + r + "[31my" + r, "x" + r + "[31my" + r},
      {"a\tb\r\nc\nd\re", "a\tb\r\nc\nd" + r + "e", "a" + r + "b" + r + r + "c" + r + "d" + r + "e"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE shows the input of whichever case fails.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(terminal_safe(c.in), c.terminal);
    EXPECT_EQ(single_line_safe(c.in), c.single_line);
  }
}

// Whatever standard error is given, no text can drive the terminal: a line
// stays one line whatever its text holds (a forged "error:" line cannot
// start), the program's own lead and styles stand, and a text of several
// lines (the parser's usage) keeps its line breaks and tabs only.
TEST(StderrTest, WhatReachesStandardErrorCannotDriveTheTerminal) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string name;
    std::function<void()> write;
    std::string written;
  };
  // write_stderr_line writes the lead untouched, applies the single-line rules to the text and
  // adds one newline; write_stderr keeps line feeds, tabs and CR LF but replaces other controls.
  const Case cases[] = {
      {"the issue's error line",
       [] { write_stderr_line("error: ", "unknown priority: hi\x1b]0;pwned\a\u202Egh \u2028ok"); },
       "error: unknown priority: hi" + r + "]0;pwned" + r + r + "gh " + r + "ok\n"},
      {"a forged line", [] { write_stderr_line("error: ", "a\nerror: b\r\n\tc\xC2\x9B\xff"); },
       "error: a" + r + "error: b" + r + r + r + "c" + r + r + "\n"},
      {"plain text as it stands",
       [] { write_stderr_line("error: ", "unexpected argument '--limt' found (é, …)"); },
       "error: unexpected argument '--limt' found (é, …)\n"},
      {"a styled lead", [] { write_stderr_line("\x1b[1m\x1b[31merror\x1b[39m\x1b[0m ", "x\x1b[2J"); },
       "\x1b[1m\x1b[31merror\x1b[39m\x1b[0m x" + r + "[2J\n"},
      {"an empty lead", [] { write_stderr_line({}, "waiting (/p\u2066/.vostrel/write.lock)"); },
       "waiting (/p" + r + "/.vostrel/write.lock)\n"},
      {"lines of their own", [] { write_stderr("error: bad\n\nUsage: p\x1b[2J [OPTIONS]\n\t--x\u202E\r\n"); },
       "error: bad\n\nUsage: p" + r + "[2J [OPTIONS]\n\t--x" + r + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is written with descriptor 2 pointed at a file, so only the bytes that reached
    // standard error are compared.
    EXPECT_EQ(captured(2, c.write), c.written);
  }
}

// No width limit, no bold header and no colours, so rendered tables hold only text and box
// characters.
TableStyle plain() { return TableStyle{std::nullopt, false, false}; }

// "日本語" takes six columns, so the Title column's content width is 6 instead of 5 for "Title", and
// with one space on each side its border is eight "─" wide.
TEST(TableTest, WideCharactersTakeTwoColumns) {
  Table table({"ID", "Title"});
  table.add_row({Cell{"T-1"}, Cell{"日本語"}});
  EXPECT_EQ(table.render(plain()), R"x(┌─────┬────────┐
│ ID  ┆ Title  │
╞═════╪════════╡
│ T-1 ┆ 日本語 │
└─────┴────────┘
)x");
}

TEST(TableTest, ColumnsWrapToFitTheTerminal) {
  Table words({"ID", "Title"});
  words.add_row({Cell{"T-1"}, Cell{"alpha beta gamma"}});
  // A total width of 20 leaves 20 − (1+5+1+1) = 12 for the Title column, so 10 columns of content:
  // "alpha beta gamma" wraps at the space after "beta".
  EXPECT_EQ(words.render(TableStyle{20, false, false}), R"x(┌─────┬────────────┐
│ ID  ┆ Title      │
╞═════╪════════════╡
│ T-1 ┆ alpha beta │
│     ┆ gamma      │
└─────┴────────────┘
)x");
  Table wide({"ID", "Title"});
  wide.add_row({Cell{"T-1"}, Cell{"日本語テキスト"}});
  // At a width of 16 the Title column keeps 6 content columns, and text without spaces is broken
  // inside the word every three wide characters: 3, 3, then 1.
  EXPECT_EQ(wide.render(TableStyle{16, false, false}), R"x(┌─────┬────────┐
│ ID  ┆ Title  │
╞═════╪════════╡
│ T-1 ┆ 日本語 │
│     ┆ テキス │
│     ┆ ト     │
└─────┴────────┘
)x");
  // Wide enough: nothing wraps.
  EXPECT_EQ(words.render(TableStyle{80, false, false}), words.render(plain()));
}

TEST(TableTest, MultiLineCellsAndControlCharacters) {
  Table table({"A", "B"});
  // A line feed in a cell makes the row two lines tall, and ESC is shown as a replacement
  // character one column wide.
  table.add_row({Cell{"one\ntwo"}, Cell{"x\x1b"}});
  EXPECT_EQ(table.render(plain()), R"x(┌─────┬────┐
│ A   ┆ B  │
╞═════╪════╡
│ one ┆ x� │
│ two ┆    │
└─────┴────┘
)x");
}

TEST(TaskTableTest, EmptyResultShowsCentredPlaceholders) {
  // An empty result still draws one row with a centred "—" in each of the five columns, so the
  // table is never headerless and empty.
  EXPECT_EQ(render_task_table(nlohmann::json::array()).render(plain()),
            R"x(┌────┬───────┬────────┬──────────┬─────┐
│ ID ┆ Title ┆ Status ┆ Priority ┆ Due │
╞════╪═══════╪════════╪══════════╪═════╡
│ —  ┆   —   ┆   —    ┆    —     ┆  —  │
└────┴───────┴────────┴──────────┴─────┘
)x");
  // Input that is not an array renders as if it were an empty array.
  EXPECT_EQ(render_task_table(nlohmann::json::object()).render(plain()),
            render_task_table(nlohmann::json::array()).render(plain()));
}

TEST(TaskTableTest, ColoursByStatusAndPriority) {
  auto hits = nlohmann::json::parse(R"([
    {"id":"T-1","title":"A","status":"review","priority":"critical"},
    {"id":"T-2","title":"B","status":"in-progress","priority":"low","due":"2025-01-02"},
    {"title":5}
  ])");
  // The 256-colour codes differ by value: grey (8) for ids, low priority and dates, others for
  // each status and priority; the header is bold.
  std::string styled = render_task_table(hits).render(TableStyle{std::nullopt, true, true});
  auto has = [&](const std::string& piece) { return styled.find(piece) != std::string::npos; };
  EXPECT_TRUE(has("\x1b[1mID\x1b[0m"));
  EXPECT_TRUE(has("\x1b[38;5;8mT-1\x1b[0m"));
  EXPECT_TRUE(has("\x1b[38;5;15mreview\x1b[0m"));
  EXPECT_TRUE(has("\x1b[38;5;9mcritical\x1b[0m"));
  EXPECT_TRUE(has("\x1b[38;5;12min-progress\x1b[0m"));
  EXPECT_TRUE(has("\x1b[38;5;8mlow\x1b[0m"));
  EXPECT_TRUE(has("\x1b[38;5;8m2025-01-02\x1b[0m"));
  // The third entry has no id and a non-string title: a missing id shows a grey "?", and a missing
  // due shows a grey "—".
  EXPECT_TRUE(has("\x1b[38;5;8m—\x1b[0m"));  // missing due: grey placeholder
  EXPECT_TRUE(has("\x1b[38;5;8m?\x1b[0m"));  // missing id
  EXPECT_TRUE(has("┆ A "));                  // the title has no colour

  // With colours off but styling on, the bold header stays and every `38;5;` foreground code is
  // gone.
  std::string no_colour = render_task_table(hits).render(TableStyle{std::nullopt, true, false});
  EXPECT_EQ(no_colour.find("\x1b[38;5;"), std::string::npos);
  EXPECT_NE(no_colour.find("\x1b[1mID\x1b[0m"), std::string::npos);
}

TEST(TaskTableTest, NoColorSetAndNotEmptyTurnsColoursOff) {
  ::setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(stdout_table_style().colors);
  ::setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(stdout_table_style().colors);
  ::unsetenv("NO_COLOR");
  EXPECT_TRUE(stdout_table_style().colors);
}

TEST(ThemeAndTemplateTablesTest, Placeholders) {
  auto themes =
      nlohmann::json::parse(R"([{"id":"dark","name":"Dark","base":"dark","builtin":true},{"id":"x"}])");
  // A true "builtin" shows a coloured "yes", and a missing one shows "no"; the base is coloured
  // too.
  std::string theme_text = render_theme_table(themes).render(TableStyle{std::nullopt, true, true});
  EXPECT_NE(theme_text.find("\x1b[38;5;10myes\x1b[0m"), std::string::npos);
  EXPECT_NE(theme_text.find("\x1b[38;5;11mno\x1b[0m"), std::string::npos);
  EXPECT_NE(theme_text.find("\x1b[38;5;14mdark\x1b[0m"), std::string::npos);
  // Unlike the task table, an empty theme list yields no rows at all, not a placeholder row.
  EXPECT_EQ(render_theme_table(nlohmann::json::array()).rows().size(), 0u);

  auto templates = nlohmann::json::parse(
      R"([{"id":"bug","label":"Bug","variables":[]},{"id":"x","label":"X","variables":["a",1,"b"]},{"id":"y"}])");
  auto table = render_template_table(templates);
  ASSERT_EQ(table.rows().size(), 3u);
  // An empty variables list gives an empty cell, a missing member gives "—", and non-string
  // variables such as 1 are dropped before joining with ", ".
  EXPECT_EQ(table.rows()[0][3].text, "");
  EXPECT_EQ(table.rows()[0][2].text, "—");
  EXPECT_EQ(table.rows()[1][3].text, "a, b");
  EXPECT_EQ(table.rows()[2][3].text, "—");
  EXPECT_EQ(table.rows()[2][1].text, "—");
}

TEST(TaskViewTest, TitlePathMetadataAndBody) {
  auto read = nlohmann::json::parse(R"({"kind":"task","path":"/p/tasks/T-001.md","body":"Body\n",
    "metadata":{"title":"Fix it","status":"todo","tags":["a","b"],"due":null,"assignees":[]}})");
  // The title is printed bold and the path dim; metadata follows sorted by name, without "title"
  // and without null members, each value as compact JSON; a dim "---" then sets off the body.
  EXPECT_EQ(format_task_show(read),
            "\x1b[1mFix it\x1b[0m\n"
            "\x1b[2m/p/tasks/T-001.md\x1b[0m\n"
            "\n"
            "\x1b[36m  assignees     \x1b[39m []\n"
            "\x1b[36m  status        \x1b[39m \"todo\"\n"
            "\x1b[36m  tags          \x1b[39m [\"a\",\"b\"]\n"
            "\n"
            "\x1b[2m---\x1b[0m\n"
            "Body\n"
            "\n");
  auto bare = nlohmann::json::parse(R"({"metadata":{"estimated_completion":"2025-01-01"}})");
  // A missing title prints "—", a missing path an empty dim line, and without a body no separator
  // follows; names longer than 14 characters are neither padded nor cut.
  EXPECT_EQ(format_task_show(bare),
            "\x1b[1m—\x1b[0m\n"
            "\x1b[2m\x1b[0m\n"
            "\n"
            "\x1b[36m  estimated_completion\x1b[39m \"2025-01-01\"\n");
}

ops::preview::PreviewChange change(std::string path, ops::preview::PreviewKind kind,
                                   std::optional<std::string> before, std::optional<std::string> after) {
  return ops::preview::PreviewChange{std::move(path), kind, std::move(before), std::move(after)};
}

TEST(PreviewDiffTest, CreateUpdateDeleteAndNoChanges) {
  using ops::preview::PreviewKind;
  // A preview with no changes prints "(no changes)" instead of an empty diff.
  EXPECT_EQ(render_preview_diff({}), "(no changes)\n");
  // Changes print in the order given, not sorted by path: a create shows only "+" lines, a delete
  // only "-" lines, and an update with the same text only context.
  ops::preview::OperationPreview preview{{
      change("tasks/T-002.md", PreviewKind::Create, std::nullopt, "a\nb\n"),
      change("tasks/T-001.md", PreviewKind::Update, "a\nb", "a\nc\n"),
      change("tasks/T-003.md", PreviewKind::Delete, "x\ny\n", std::nullopt),
      change("project.json", PreviewKind::Update, "same\n", "same\n"),
  }};
  EXPECT_EQ(render_preview_diff(preview), R"x(--- a/tasks/T-002.md
+++ b/tasks/T-002.md
+a
+b
--- a/tasks/T-001.md
+++ b/tasks/T-001.md
 a
-b
+c
--- a/tasks/T-003.md
+++ b/tasks/T-003.md
-x
-y
--- a/project.json
+++ b/project.json
 same
)x");
}

TEST(PreviewDiffTest, RemovedLinesComeBeforeTheirReplacements) {
  // Within each changed run the removed lines come first, then the added ones; in the second case
  // "a" is removed, "c" is replaced by "X" and "E" is added.
  EXPECT_EQ(line_diff("x\ny\nz\n", "x\n1\n2\nz\n"), " x\n-y\n+1\n+2\n z\n");
  EXPECT_EQ(line_diff("a\nb\nc\nd\n", "b\nX\nd\nE\n"), "-a\n b\n-c\n+X\n d\n+E\n");
  EXPECT_EQ(line_diff("", ""), "");
}

// Applying the diff gives both texts back, and its number of changed lines
// equals the minimum found by plain dynamic programming.
TEST(PreviewDiffTest, RandomDiffsAreShortestAndConsistent) {
  // A fixed seed keeps the 300 rounds the same on every run; each text has 0 to 11 lines drawn
  // from four letters.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    auto make = [&] {
      std::vector<std::string> lines(random() % 12);
      for (auto& line : lines) line = std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
      return lines;
    };
    auto a = make(), b = make();
    std::string before, after;
    for (auto& l : a) before += l;
    for (auto& l : b) after += l;
    std::string diff = line_diff(before, after);
    std::string rebuilt_before, rebuilt_after;
    std::size_t changed = 0;
    std::istringstream lines(diff);
    // The first character marks the line: " " belongs to both texts, "-" only to the old one, "+"
    // only to the new one.
    for (std::string line; std::getline(lines, line);) {
      std::string text = line.substr(1) + "\n";
      if (line[0] != '+') rebuilt_before += text;
      if (line[0] != '-') rebuilt_after += text;
      if (line[0] != ' ') ++changed;
    }
    ASSERT_EQ(rebuilt_before, before);
    ASSERT_EQ(rebuilt_after, after);
    // `lcs[i][j]` is the longest common subsequence of the suffixes a[i..] and b[j..], filled from
    // the end; a shortest diff changes |a| + |b| − 2·LCS lines, e.g. "a,b" against "b" gives 2 + 1
    // − 2 = 1.
    std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
      for (std::size_t j = b.size(); j-- > 0;) {
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
      }
    }
    ASSERT_EQ(changed, a.size() + b.size() - 2 * lcs[0][0]) << before << "|" << after;
  }
}

}  // namespace
}  // namespace vostrel::cli::output
