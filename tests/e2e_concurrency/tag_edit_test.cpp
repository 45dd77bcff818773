// Tag edits of one task from many processes at once: `--tag-add` and
// `--tag-remove` change the tags the task holds when they run, so none of
// them undoes another writer's change, from the command line or a server.
#include "e2e_concurrency/support.h"

namespace vostrel::e2e {
namespace {

// kEditors sets both how many processes each test starts and the range numbered() yields, so the
// expected sets stay in step with the runs: 25 editors expect "tag0" through "tag24".
constexpr int kEditors = 25;

// SetUp gives each test a fresh project holding one task, T-001, so every run in a test edits that
// same file.
class ConcurrentTagEdits : public FleetTest {
 protected:
  void SetUp() override {
    init_project();
    cli_json({"task", "create", "--title", "tagged"});
  }

  // The tags of T-001's file, as a set.
  std::set<std::string> tags_in_file() {
    auto file = vostrel::fs::read_task(task("T-001"));
    EXPECT_TRUE(file.has_value()) << read_file(task("T-001"));
    if (!file) return {};
    // The set built from the tags is compared with the raw list, so a tag held twice shrinks the
    // set and fails here; the set returned below would hide the duplicate.
    EXPECT_EQ(std::set<std::string>(file->metadata.tags.begin(), file->metadata.tags.end()).size(),
              file->metadata.tags.size())
        << "a tag held twice";
    return {file->metadata.tags.begin(), file->metadata.tags.end()};
  }

  // The tags the index lists for T-001.
  std::set<std::string> tags_indexed() {
    const nlohmann::json rows = cli_json({"task", "list"});
    // Only T-001 exists, so the listing must hold exactly one row; otherwise an empty set is
    // returned and the caller's comparison fails instead of reading a missing row.
    EXPECT_EQ(rows.size(), 1u) << rows.dump();
    std::set<std::string> tags;
    if (rows.size() != 1) return tags;
    for (const auto& tag : rows[0]["tags"]) tags.insert(tag.get<std::string>());
    return tags;
  }

  // `prefix`0 … `prefix`24.
  static std::set<std::string> numbered(const std::string& prefix) {
    std::set<std::string> out;
    for (int n = 0; n < kEditors; ++n) out.insert(prefix + std::to_string(n));
    return out;
  }
};

// All 25 adds race on one file; a writer that read the tags before another saved would write back
// a set missing that tag, leaving fewer than 25.
TEST_F(ConcurrentTagEdits, TwentyFiveTagAddsAtOnceLeaveAllTwentyFiveTags) {
  std::vector<std::vector<std::string>> runs;
  for (int n = 0; n < kEditors; ++n)
    runs.push_back({"task", "update", "T-001", "--tag-add", "tag" + std::to_string(n)});
  // A writer kept waiting past a second says so; nothing else is printed.
  const std::string waited =
      "waiting for another writer of this project (" + (root() / ".vostrel" / "write.lock").string() + ")\n";
  for (const auto& result : run_together(runs)) {
    EXPECT_EQ(result.status, 0) << result.err;
    // Standard error may be empty or exactly the waiting notice; any other text fails.
    EXPECT_TRUE(result.err.empty() || result.err == waited) << result.err;
  }
  EXPECT_EQ(tags_in_file(), numbered("tag"));
  EXPECT_EQ(tags_indexed(), numbered("tag"));
}

TEST_F(ConcurrentTagEdits, TwentyFiveSwapsAtOnceEachRemoveTheirTagAndAddTheirOwn) {
  std::vector<std::string> seed{"task", "update", "T-001"};
  // One process adds old0 … old24 before the race, so each swap below has its own tag to remove.
  for (const auto& tag : numbered("old")) seed.insert(seed.end(), {"--tag-add", tag});
  cli_json(seed);
  ASSERT_EQ(tags_in_file(), numbered("old"));

  std::vector<std::vector<std::string>> runs;
  for (int n = 0; n < kEditors; ++n) {
    const std::string number = std::to_string(n);
    runs.push_back({"task", "update", "T-001", "--tag-remove", "old" + number, "--tag-add", "new" + number});
  }
  for (const auto& result : run_together(runs)) EXPECT_EQ(result.status, 0) << result.err;
  // Every oldN must be gone and every newN present; a swap working from stale tags would bring
  // back an old tag or lose another's new one.
  EXPECT_EQ(tags_in_file(), numbered("new"));
  EXPECT_EQ(tags_indexed(), numbered("new"));
}

TEST_F(ConcurrentTagEdits, TagAddsAndAServerUpdatingTheSameTaskAllLand) {
  std::string input;
  for (int n = 0; n < kEditors; ++n) {
    // Request n asks the server to set the extra key "servedN" to n on T-001, so each of the 25
    // requests leaves a distinct key to look for.
    nlohmann::json request{
        {"jsonrpc", "2.0"},
        {"id", n},
        {"method", "tools/call"},
        {"params",
         {{"name", "task.update"},
          {"arguments", {{"id", "T-001"}, {"extra", {{"served" + std::to_string(n), n}}}}}}}};
    input += request.dump() + "\n";
  }
  const auto in = dir_.path() / "serve-input";
  write_file(in, input);
  // The server is children[0] and is started first, so its 25 updates overlap the 25 CLI tag adds
  // started right after it.
  std::vector<Child> children{start({"serve"}, in)};
  for (int n = 0; n < kEditors; ++n)
    children.push_back(start({"task", "update", "T-001", "--tag-add", "tag" + std::to_string(n)}));

  auto served = finish(children[0]);
  ASSERT_EQ(served.status, 0) << served.err;
  std::size_t replies = 0;
  // The server prints one JSON reply per line; the loop parses each newline-ended line and counts
  // it.
  for (std::size_t begin = 0, end; (end = served.out.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    auto reply = nlohmann::json::parse(served.out.substr(begin, end - begin), nullptr, false);
    // value("isError", true) counts a result without that key as an error, so only an explicit
    // false passes.
    EXPECT_FALSE(reply["result"].value("isError", true)) << reply.dump();
    ++replies;
  }
  EXPECT_EQ(replies, std::size_t{kEditors});
  for (std::size_t c = 1; c < children.size(); ++c) {
    auto result = finish(children[c]);
    EXPECT_EQ(result.status, 0) << result.err;
  }

  EXPECT_EQ(tags_in_file(), numbered("tag"));
  auto file = vostrel::fs::read_task(task("T-001"));
  ASSERT_TRUE(file.has_value());
  std::set<std::string> extra_keys;
  for (const auto& [key, value] : file->metadata.extra) extra_keys.insert(key);
  // The extra keys must be exactly served0 … served24: no tag edit dropped a server write, just as
  // the tag check above shows no server write dropped a tag.
  EXPECT_EQ(extra_keys, numbered("served"));
}

}  // namespace
}  // namespace vostrel::e2e
