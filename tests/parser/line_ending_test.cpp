// The line endings an entity file keeps when it is written back.
#include "parser/line_ending.h"

#include <string>

#include <gtest/gtest.h>

#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/reader.h"
#include "parser/sprint.h"
#include "parser/task_writer.h"

namespace vostrel::parser {
namespace {

TEST(LineEnding, TheFirstLineTellsIt) {
  const struct {
    std::string text;
    LineEnding ending;
  } cases[] = {
      {"---\r\nid: x\n", LineEnding::CrLf},
      {"\xEF\xBB\xBF---\r\n", LineEnding::CrLf},
      {"\r\n", LineEnding::CrLf},
      {"---\nid: x\r\n", LineEnding::Lf},
      {"---\r", LineEnding::Lf},
      {"one line", LineEnding::Lf},
      {"", LineEnding::Lf},
  };
  for (const auto& c : cases) EXPECT_EQ(line_ending_of(c.text), c.ending) << c.text;
}

TEST(LineEnding, CrLfEndsEveryLineOnceAndLfChangesNothing) {
  const struct {
    std::string text;
    std::string crlf;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\r\nb", "a\r\r\nb"},
      {"a\rb", "a\rb"},
      {"no break", "no break"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_line_ending(c.text, LineEnding::CrLf), c.crlf) << c.text;
    EXPECT_EQ(with_line_ending(c.text, LineEnding::Lf), c.text) << c.text;
  }
}

// Reading a CR LF file and writing it again gives it back byte for byte, for
// every entity kind; an LF file stays LF.
TEST(LineEnding, EntityFilesAreWrittenWithTheEndingTheyWereReadWith) {
  const std::string task =
      "---\r\nid: T-001\r\ntitle: A\r\ndescription: |\r\n  one\r\n  two\r\nstatus: todo\r\npriority: "
      "medium\r\n"
      "---\r\nBody\r\n";
  const std::string epic = "---\r\nid: EPIC-001\r\nname: E\r\n---\r\nBody\r\n";
  const std::string sprint =
      "---\r\nid: SP-001\r\nname: S\r\nstart_date: 2026-03-02\r\nend_date: 2026-03-13\r\n---\r\nBody\r\n";
  const std::string milestone = "---\r\nid: MS-001\r\nname: M\r\ndate: 2026-04-01\r\n---\r\nBody\r\n";

  auto t = parse_str(task, "t.md");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->metadata.description, "one\ntwo\n");
  EXPECT_EQ(task::serialize_taskfile(*t), task);
  auto e = parse_epic_str(epic, "e.md");
  ASSERT_TRUE(e);
  EXPECT_EQ(epic::serialize_epicfile(*e), epic);
  auto s = parse_sprint_str(sprint, "s.md");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(sprint::serialize_sprintfile(*s), sprint);
  auto m = parse_milestone_str(milestone, "m.md");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(milestone::serialize_milestonefile(*m), milestone);

  // A new body with LF is written with CR LF into a CR LF file.
  t->body = "New\nbody\n";
  EXPECT_TRUE(task::serialize_taskfile(*t).ends_with("---\r\nNew\r\nbody\r\n"));

  std::string lf = task;
  std::erase(lf, '\r');
  auto plain = parse_str(lf, "t.md");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->line_ending, LineEnding::Lf);
  EXPECT_EQ(task::serialize_taskfile(*plain), lf);
}

}  // namespace
}  // namespace vostrel::parser
