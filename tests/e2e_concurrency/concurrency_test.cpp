// Many real processes writing one project at once: no id is handed out
// twice, no file is torn, the counter and the index keep up.
#include <map>

#include "e2e_concurrency/support.h"

namespace vostrel::e2e {
namespace {

// Sixteen processes start together in each of three rounds, so the first test makes 48 creations
// in all and expects the highest id number to be exactly 48.
constexpr int kWriters = 16;
constexpr int kRounds = 3;

// Each test starts from a freshly initialised project, so the counter and the index start empty.
class ConcurrentWriters : public FleetTest {
 protected:
  void SetUp() override { init_project(); }
};

// Every title is unique, such as "round 1 writer 5", so a task file's title shows which process
// wrote it.
TEST_F(ConcurrentWriters, SixteenCreatorsPerRoundGetDistinctIdsAndWholeFiles) {
  std::map<std::string, std::string> title_of;  // id -> title its creator gave
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::vector<std::string>> runs;
    for (int w = 0; w < kWriters; ++w) {
      runs.push_back(
          {"task", "create", "--title", "round " + std::to_string(round) + " writer " + std::to_string(w)});
    }
    // Results come back in the order of `runs`, which lets results[w] be matched with runs[w]
    // below.
    auto results = run_together(runs);
    for (int w = 0; w < kWriters; ++w) {
      ASSERT_EQ(results[w].status, 0) << results[w].err;
      // Parsing with exceptions off gives a discarded value on bad output, so the next assertion
      // prints the raw text instead of throwing.
      auto out = nlohmann::json::parse(results[w].out, nullptr, false);
      ASSERT_TRUE(out.is_object()) << results[w].out;
      const std::string id = out["output"]["id"];
      // emplace returns false when the id is already a key, which flags an id given to two
      // creators; runs[w].back() is the title argument.
      EXPECT_TRUE(title_of.emplace(id, runs[w].back()).second) << id << " handed out twice";
    }
  }
  // The map can only reach 48 entries if every creation got its own id.
  ASSERT_EQ(title_of.size(), std::size_t{kWriters * kRounds});

  std::set<std::string> expected_ids;
  std::uint64_t highest = 0;
  for (const auto& [id, title] : title_of) {
    expected_ids.insert(id);
    highest = std::max(highest, id_number(id));
    // Each file must parse and hold the title its own creator gave, so two writers' bytes are
    // never mixed.
    auto file = vostrel::fs::read_task(task(id));
    ASSERT_TRUE(file.has_value()) << id;
    EXPECT_EQ(file->metadata.title, title) << id;
  }
  // The whole task files must be exactly the ids handed out, with no extra file and none missing.
  EXPECT_EQ(task_files_read_whole(), expected_ids);
  // The counter must equal the highest id, and that highest must be 48, so the counter advanced
  // once for each creation.
  EXPECT_EQ(task_counter(), highest);
  EXPECT_EQ(highest, std::uint64_t{kWriters * kRounds});
  // The index must list the same ids as the files.
  EXPECT_EQ(indexed_ids(), expected_ids);
}

TEST_F(ConcurrentWriters, UpdatesOfOneTaskLeaveOneWritersWholeResult) {
  // In a fresh project this is the first creation, and the updates below address it as T-001.
  cli_json({"task", "create", "--title", "shared"});
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::vector<std::string>> runs;
    for (int w = 0; w < kWriters; ++w) {
      // Title, description and body from one writer belong together.
      const std::string mark = "writer " + std::to_string(w) + " round " + std::to_string(round);
      // A 2000-character body makes each write large, and the exact comparison below would show a
      // file holding parts from two writers.
      runs.push_back({"task", "update", "T-001", "--title", mark, "--description", "description of " + mark,
                      "--body", std::string(2000, 'x') + mark + "\n"});
    }
    // Every update must succeed, so none is silently dropped.
    for (const auto& result : run_together(runs)) ASSERT_EQ(result.status, 0) << result.err;

    auto file = vostrel::fs::read_task(task("T-001"));
    ASSERT_TRUE(file.has_value()) << read_file(task("T-001"));
    // Which writer wins is unknown, so its mark is taken from the title and the description and
    // body must belong to that same writer.
    const std::string mark = file->metadata.title;
    // A mark such as "writer 7 round 2" must come from this round, so a write from an earlier
    // round never outlives the round's updates.
    EXPECT_TRUE(mark.ends_with(" round " + std::to_string(round))) << mark;
    EXPECT_EQ(file->metadata.description, "description of " + mark);
    EXPECT_EQ(file->body, std::string(2000, 'x') + mark + "\n");
    EXPECT_EQ(task_files_read_whole(), std::set<std::string>{"T-001"});
    // The index holds what the file holds.
    auto rows = cli_json({"task", "list"});
    // Only one task exists, so the listing must have exactly one row, and its title must match the
    // file.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], mark);
  }
}

// One serve process answers 24 task.create requests read from a file while 16 command-line
// creations run next to it.
TEST_F(ConcurrentWriters, ServeAndCommandLineCreateInOneProjectAtOnce) {
  constexpr int kServed = 24;
  std::string input;
  for (int i = 0; i < kServed; ++i) {
    nlohmann::json request{
        {"jsonrpc", "2.0"},
        {"id", i},
        {"method", "tools/call"},
        {"params", {{"name", "task.create"}, {"arguments", {{"title", "served " + std::to_string(i)}}}}}};
    // Requests are separated by newlines, one JSON-RPC message per line.
    input += request.dump() + "\n";
  }
  const auto in = dir_.path() / "serve-input";
  write_file(in, input);
  // children[0] is the server and every later child is a command-line creation.
  std::vector<Child> children{start({"serve"}, in)};
  for (int w = 0; w < kWriters; ++w)
    children.push_back(start({"task", "create", "--title", "cli " + std::to_string(w)}));

  std::set<std::string> ids;
  auto served = finish(children[0]);
  ASSERT_EQ(served.status, 0) << served.err;
  std::size_t replies = 0;
  // The output is split at each newline; text after the last newline is never parsed.
  for (std::size_t start = 0, end; (end = served.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    auto reply = nlohmann::json::parse(served.out.substr(start, end - start), nullptr, false);
    // get<bool> throws if the flag is missing, so a reply without isError also fails the test.
    ASSERT_FALSE(reply["result"]["isError"].get<bool>()) << reply.dump();
    // The tool's text content is itself JSON with the same output.id shape as the command line
    // prints.
    auto text = nlohmann::json::parse(reply["result"]["content"][0]["text"].get<std::string>());
    EXPECT_TRUE(ids.insert(text["output"]["id"].get<std::string>()).second) << text.dump();
    ++replies;
  }
  EXPECT_EQ(replies, std::size_t{kServed});
  for (std::size_t c = 1; c < children.size(); ++c) {
    auto result = finish(children[c]);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(ids.insert(nlohmann::json::parse(result.out)["output"]["id"].get<std::string>()).second);
  }
  // 24 served and 16 command-line creations make 40 ids, and the counter must also stand at 40.
  ASSERT_EQ(ids.size(), std::size_t{kServed + kWriters});
  EXPECT_EQ(task_files_read_whole(), ids);
  EXPECT_EQ(task_counter(), std::uint64_t{kServed + kWriters});
  EXPECT_EQ(indexed_ids(), ids);
}

}  // namespace
}  // namespace vostrel::e2e
