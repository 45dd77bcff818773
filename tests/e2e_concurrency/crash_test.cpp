// Real writers killed with SIGKILL at random moments: every task file keeps
// its old or its new text, no id is handed out twice, temporary files never
// count as tasks, and reconciling the index gives what a rebuild gives.
// The moments come from a seed (VOSTREL_CRASH_SEED replays a run).
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "e2e_concurrency/support.h"

namespace vostrel::e2e {
namespace {

constexpr int kSteps = 200;

// What a task file may hold: the title and body one writer gave it.
struct Content {
  std::string title;
  std::string body;
  bool operator==(const Content&) const = default;
};

class KilledWriters : public FleetTest {
 protected:
  void SetUp() override { init_project(); }

  Content read_content(const std::string& id) {
    auto file = vostrel::fs::read_task(task(id));
    if (!file) return {"<unreadable: " + file.error().message() + ">", read_file(task(id))};
    return {file->metadata.title, file->body};
  }

  // The indexed task rows by id, with the project folder cut out of the
  // paths, so that the rows of two copies of a project compare.
  std::map<std::string, nlohmann::json> task_rows(const std::filesystem::path& project) {
    auto run = cli({"--project", project.string(), "task", "list", "--limit", "100000"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, nlohmann::json> rows;
    for (auto& row : nlohmann::json::parse(run.out, nullptr, false)) {
      std::string path = row["path"];
      row["path"] = path.substr(project.string().size());
      rows[row["id"]] = row;
    }
    return rows;
  }
};

std::uint64_t seed() {
  if (const char* text = std::getenv("VOSTREL_CRASH_SEED")) return std::stoull(text);
  return std::random_device{}();
}

TEST_F(KilledWriters, EveryFileStaysWholeAndNoIdIsHandedOutTwice) {
  const std::uint64_t run_seed = seed();
  SCOPED_TRACE("VOSTREL_CRASH_SEED=" + std::to_string(run_seed));
  std::mt19937_64 random(run_seed);
  std::map<std::string, Content> model;  // what each task file holds
  int killed = 0;

  // How long one command takes on this machine: the kills land anywhere
  // from its start to a while after its end.
  const auto started = std::chrono::steady_clock::now();
  const std::string first = cli_json({"task", "create", "--title", "first", "--body", "first\n"})["output"]["id"];
  const auto command_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  model[first] = {"first", "first\n"};
  const auto window = static_cast<std::uint64_t>(command_time.count()) * 3 / 2 + 1;

  // Steps stop early on a slow machine; the seed still fixes their order.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int step = 0; step < kSteps && !HasFailure() && std::chrono::steady_clock::now() < deadline; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::set<std::string> before = task_files_read_whole(true);
    const Content next{"step " + std::to_string(step),
                       std::string(random() % 30000, static_cast<char>('a' + step % 26)) + "\n"};
    std::optional<std::string> updated;  // the task an update rewrites
    Child child;
    if (random() % 3 == 0) {
      child = start({"task", "create", "--title", next.title, "--body", next.body});
    } else {
      updated = std::next(model.begin(), static_cast<long>(random() % model.size()))->first;
      child = start({"task", "update", *updated, "--title", next.title, "--body", next.body});
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
    ::kill(child.pid, SIGKILL);
    auto result = finish(child);
    const bool was_killed = result.status == 128 + SIGKILL;
    killed += was_killed;
    if (!was_killed) {
      ASSERT_EQ(result.status, 0) << result.err;
    }

    const std::set<std::string> after = task_files_read_whole(true);
    if (updated) {
      ASSERT_EQ(after, before);
      const Content now = read_content(*updated);
      if (!was_killed) {
        EXPECT_EQ(now, next);
      }
      EXPECT_TRUE(now == next || now == model[*updated]) << *updated << " holds " << now.title;
      model[*updated] = now;
    } else if (!was_killed) {
      const std::string id = nlohmann::json::parse(result.out)["output"]["id"];
      EXPECT_FALSE(before.contains(id)) << id << " handed out twice";
      EXPECT_EQ(read_content(id), next);
      model[id] = next;
    }
    // A killed creation leaves its file whole or no file at all.
    for (const auto& id : after) {
      if (before.contains(id) || model.contains(id)) continue;
      EXPECT_TRUE(was_killed) << id << " appeared unannounced";
      EXPECT_EQ(read_content(id), next) << id;
      model[id] = next;
    }
    // The counter stays ahead of every file, so the next id is a new one.
    std::uint64_t highest = 0;
    for (const auto& id : after) highest = std::max(highest, id_number(id));
    EXPECT_GE(task_counter(), highest);
  }
  RecordProperty("killed", killed);
  EXPECT_GT(killed, 0) << "no writer was killed while running";

  // Reconciling the index gives what rebuilding a copy from scratch gives.
  call_tool(root(), "index.reconcile");
  const auto copy = dir_.path() / "copy";
  std::filesystem::copy(root(), copy, std::filesystem::copy_options::recursive);
  call_tool(copy, "index.rebuild");
  const auto reconciled = task_rows(root());
  const auto rebuilt = task_rows(copy);
  std::set<std::string> model_ids, reconciled_ids, rebuilt_ids;
  for (const auto& [id, content] : model) model_ids.insert(id);
  for (const auto& [id, row] : reconciled) reconciled_ids.insert(id);
  for (const auto& [id, row] : rebuilt) rebuilt_ids.insert(id);
  EXPECT_EQ(reconciled_ids, model_ids);
  EXPECT_EQ(rebuilt_ids, model_ids);
  for (const auto& [id, row] : reconciled) {
    if (rebuilt.contains(id)) {
      EXPECT_EQ(row, rebuilt.at(id)) << id;
    }
  }
  EXPECT_EQ(task_files_read_whole(true), model_ids);
}

}  // namespace
}  // namespace vostrel::e2e
