// Every operation that rewrites a task, epic, sprint, milestone or document
// file keeps the file's line endings: a CR LF file is written with CR LF
// throughout, an LF file with LF, and a preview shows exactly what is written.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ops/ops_fixture.h"
#include "support/files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops {
namespace {

using nlohmann::json;
using vostrel::test::read_file;
using vostrel::test::write_file;

std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Why `text` is not CR LF throughout: a lone LF, a lone CR or a doubled CR;
// empty when it is.
std::string crlf_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool cr_before = i > 0 && text[i - 1] == '\r';
    if (text[i] == '\n' && !cr_before) return "lone LF at byte " + std::to_string(i);
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      return "lone CR at byte " + std::to_string(i);
    }
  }
  return {};
}

const char* const kTask =
    "---\nid: T-001\ntitle: Crash\ndescription: |\n  line one\n  line two\nstatus: todo\npriority: high\n"
    "tags:\n  - bug\ncreated_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-01T00:00:00Z\n---\n"
    "Body line\n\nSecond\n";
const char* const kEpic =
    "---\nid: EPIC-001\nname: Launch\ndescription: Old\nstatus: active\n"
    "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-01T00:00:00Z\nowner: me\n---\nBody\n";
const char* const kSprint =
    "---\nid: SP-001\nname: Sprint 1\nstart_date: 2026-03-02\nend_date: 2026-03-13\nstatus: active\n"
    "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-01T00:00:00Z\n---\nBody\n";
const char* const kMilestone =
    "---\nid: MS-001\nname: Beta\ndate: 2026-04-01\nstatus: planned\n"
    "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-01T00:00:00Z\n---\nBody\n";
const char* const kDoc = "---\ntitle: Guide\ntags: [a]\n---\n# Guide\n\nOld text\n";

struct Rewrite {
  const char* op;
  const char* rel;   // the file, under the project root
  const char* text;  // its LF form
  json input;
  bool previewed;   // the operation previews the text it writes
  bool repeatable;  // two runs write the same bytes (no new random ids)
};

class LineEndings : public testing::ProjectOpsFixture {
 protected:
  // Writes `text` to `rel`, runs the case and returns what it wrote; the
  // preview, when there is one, must show exactly that.
  std::string rewrite(const Rewrite& c, const std::string& text) {
    const auto path = root() / c.rel;
    write_file(path, text);
    std::string previewed;
    if (c.previewed) {
      auto preview = op(c.op).preview(ctx(), c.input);
      EXPECT_TRUE(preview) << c.op << ": " << preview.error().message();
      if (preview && preview->changes.size() == 1) previewed = preview->changes[0].after.value_or("");
    }
    auto out = run(c.op, c.input);
    EXPECT_TRUE(out) << c.op << ": " << out.error().message();
    const std::string written = read_file(path);
    if (c.previewed) {
      EXPECT_EQ(previewed, written) << c.op;
    }
    return written;
  }
};

TEST_F(LineEndings, ARewriteKeepsTheFilesLineEndings) {
  const auto now = *timestamp::parse_rfc3339("2026-03-05T08:30:00Z");
  timestamp::ScopedClock clock([now] { return now; });
  const Rewrite cases[] = {
      {"task.update", "tasks/T-001.md", kTask,
       json{{"id", "T-001"}, {"status", "in-progress"}, {"body", "New\nbody\n"}}, true, true},
      {"task.update", "tasks/T-001.md", kTask, json{{"id", "T-001"}, {"description", "two\nlines"}}, true,
       true},
      {"checklist.add", "tasks/T-001.md", kTask, json{{"task_id", "T-001"}, {"text", "step"}}, false, false},
      {"task.attachment.add", "tasks/T-001.md", kTask,
       json{{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "aGk="}}, false, false},
      {"epic.update", "epics/EPIC-001.md", kEpic, json{{"id", "EPIC-001"}, {"name", "Launch 2"}}, true, true},
      {"sprint.update", "sprints/SP-001.md", kSprint, json{{"id", "SP-001"}, {"body", "New\n"}}, true, true},
      {"milestone.update", "milestones/MS-001.md", kMilestone, json{{"id", "MS-001"}, {"status", "done"}},
       true, true},
      {"doc.update", "docs/guide.md", kDoc, json{{"path", "guide.md"}, {"body", "# Guide\n\nNew\ntext\n"}},
       true, true},
      {"doc.update", "docs/plain.md", "Plain\ntext\n", json{{"path", "plain.md"}, {"body", "New\ntext\n"}},
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.input.dump());
    const std::string lf = rewrite(c, c.text);
    EXPECT_EQ(lf.find('\r'), std::string::npos) << lf;
    const std::string crlf = rewrite(c, with_crlf(c.text));
    EXPECT_EQ(crlf_fault(crlf), "") << crlf;
    if (c.repeatable) {
      EXPECT_EQ(crlf, with_crlf(lf));
    }
  }
}

// CR LF is told by the first line; a file whose first line ends in LF keeps
// its bytes as before, a CR LF body included.
TEST_F(LineEndings, TheFirstLineTellsTheEnding) {
  const Rewrite update{"task.update", "tasks/T-001.md", kTask, json{{"id", "T-001"}, {"title", "New"}}, true,
                       true};
  std::string mixed = kTask;
  mixed.replace(mixed.find("Body line\n"), 10, "Body line\r\n");
  EXPECT_NE(rewrite(update, mixed).find("Body line\r\n\nSecond\n"), std::string::npos);

  std::string crlf_first = std::string("---\r\n") + (kTask + 4);
  EXPECT_EQ(crlf_fault(rewrite(update, crlf_first)), "");
}

}  // namespace
}  // namespace vostrel::ops
