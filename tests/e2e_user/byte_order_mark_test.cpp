// JSON records saved with a UTF-8 byte-order mark (Notepad writes one) read
// as without it, through the real program (JSON mode: stdout is a pipe).
#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";

class ByteOrderMarks : public CliTest {
 protected:
  void SetUp() override {
    init_project();
    auto created = cli({"--project", root().string(), "task", "create", "--title", "First"});
    ASSERT_EQ(created.status, 0) << created.err;
  }
  fsys::path record() const { return root() / "project.json"; }
};

TEST_F(ByteOrderMarks, EveryRecordFileReadsAsWithoutOne) {
  const struct {
    const char* kind;
    fsys::path path;
    std::string text;
    std::vector<std::string> args;
    std::string shown;  // a part of the output that only the record gives
  } cases[] = {
      {"settings",
       settings_path(),
       R"({"me":{"id":"ada","display_name":"Ada","avatar_tone":"blue"}})",
       {"me", "show"},
       "\"id\": \"ada\""},
      {"theme",
       root() / ".vostrel" / "themes" / "paper.json",
       R"({"id":"paper","name":"Zz Paper","version":"1","base":"dark","tokens":{}})",
       {"theme", "list"},
       "\"name\": \"Zz Paper\""},
      {"plugin manifest",
       dir_.path() / "plugins" / "good" / "plugin.json",
       R"({"id":"good","name":"Good","version":"1.2.0","manifest_version":1})",
       {"plugin", "list"},
       "\"valid\": true"},
      {"comment sidecar",
       root() / ".vostrel" / "comments" / "T-001.jsonl",
       R"({"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"a","body":"marked",)"
       R"("created_at":"2024-03-09T14:05:00Z"})"
       "\r\n",
       {"task", "comment", "list", "T-001"},
       "\"body\": \"marked\""},
      // Last: every command reads it.
      {"project record", record(), read_file(record()), {"status"}, "\"name\": \"Demo\""},
  };
  for (const auto& c : cases) {
    write_file(c.path, kBom + c.text);
    std::vector<std::string> args{"--project", root().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = cli(args);
    EXPECT_EQ(result.status, 0) << c.kind << ": " << result.err;
    EXPECT_EQ(result.err, "") << c.kind;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.kind << ": " << result.out;
  }
}

// A command that saves the record (here a counter raise) writes it back as
// plain JSON without the mark, holding the same record.
TEST_F(ByteOrderMarks, ACommandOnAMarkedProjectRecordSavesItWithoutTheMark) {
  const std::string before = read_file(record());
  write_file(record(), kBom + before);
  auto created = cli({"--project", root().string(), "task", "create", "--title", "Second"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(nlohmann::json::parse(created.out)["output"]["id"], "T-002") << created.out;

  const std::string after = read_file(record());
  ASSERT_TRUE(after.starts_with("{\n")) << after;
  auto expected = nlohmann::json::parse(before);
  expected["counters"]["task"] = 2;
  EXPECT_EQ(nlohmann::json::parse(after), expected);
}

}  // namespace
}  // namespace vostrel::e2e
