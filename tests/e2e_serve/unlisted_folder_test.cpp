// A folder of the project that its owner cannot list (its permissions
// taken away) is no empty folder to the program: the server's reconcile
// keeps the index rows and the attachments of the tasks under it, and what
// must build the index whole (a rebuild, the first build of a missing
// index, `init`) fails naming it and builds nothing.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "owner_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class UnlistedFolder : public OwnerServeTest {
 protected:
  // Takes every permission on `folder` away, its owner's too.
  void lock(const fsys::path& folder) { restrict(folder, fsys::perms::none); }
};

TEST_F(UnlistedFolder, TheServersReconcileKeepsWhatItCannotListAndItsRebuildRefusesIt) {
  const std::string attachment =
      "attachments/T-001/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b__x.bin.vostrel-tmp-1-fedcba9876543210";
  write_file(task("T-001"),
             "---\nid: T-001\ntitle: One\nattachments:\n  - id: 0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b\n"
             "    filename: x.bin.vostrel-tmp-1-fedcba9876543210\n    rel_path: " +
                 attachment +
                 "\n    size_bytes: 5\n    added_by: alice\n    added_at: 2025-01-01T10:00:00Z\n---\n");
  write_file(task("T-002"), "---\nid: T-002\ntitle: Two\n---\n");
  write_file(task("T-003"), "---\nid: T-003\ntitle: Three\n---\n");
  write_file(root() / attachment, "bytes");
  fsys::last_write_time(root() / attachment, fsys::file_time_type::clock::now() - std::chrono::hours(3));
  const auto [indexed, indexing_failed] = call_as_owner("index.reconcile");
  ASSERT_FALSE(indexing_failed) << indexed;

  lock(root() / "tasks");
  const auto [reconciled, reconcile_failed] = call_as_owner("index.reconcile");
  ASSERT_FALSE(reconcile_failed) << reconciled;
  EXPECT_EQ(json::parse(reconciled)["output"], json::parse(R"({"pruned":0,"reindexed":0,"scanned":3})"));
  EXPECT_EQ(read_file(root() / attachment), "bytes");

  const auto [rebuilt, rebuild_failed] = call_as_owner("index.rebuild");
  EXPECT_TRUE(rebuild_failed);
  const std::string tasks = (root() / "tasks").string();
  EXPECT_EQ(rebuilt, "operation `index.rebuild` failed: {\"code\":\"FS\",\"context\":{\"path\":\"" + tasks +
                         "\"},\"message\":\"" + denied(root() / "tasks") + "\"}");

  fsys::permissions(root() / "tasks", fsys::perms::owner_all);
  auto listed = as_owner({"--project", root().string(), "task", "list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> ids;
  for (const auto& item : json::parse(listed.out)) ids.push_back(item["id"]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"T-001", "T-002", "T-003"}));
}

TEST_F(UnlistedFolder, InitAndTheFirstBuildOfAMissingIndexFailNamingIt) {
  write_file(root() / "docs" / "sub" / "a.md", "# A\n");
  for (const char* suffix : {"", "-wal", "-shm"})
    fsys::remove(root().string() + "/.vostrel/index.db" + suffix);
  const fsys::path fresh = dir_.path() / "fresh";
  write_file(fresh / "tasks" / "locked" / "T-001.md", "---\nid: T-001\ntitle: One\n---\n");
  give_to_owner();
  lock(root() / "docs" / "sub");
  lock(fresh / "tasks" / "locked");

  auto opened = as_owner({"--project", root().string(), "task", "list"});
  EXPECT_EQ(opened.status, 4);
  EXPECT_EQ(opened.out, "");
  EXPECT_EQ(opened.err, "error: " + denied(root() / "docs" / "sub") + "\n");
  EXPECT_FALSE(fsys::exists(root() / ".vostrel" / "index.db"));

  auto initialised = as_owner({"init", fresh.string(), "--name", "Fresh"});
  EXPECT_EQ(initialised.status, 4);
  EXPECT_EQ(initialised.out, "");
  EXPECT_EQ(initialised.err, "error: " + denied(fresh / "tasks" / "locked") + "\n");
  EXPECT_FALSE(fsys::exists(fresh / "project.json"));
  EXPECT_FALSE(fsys::exists(fresh / ".vostrel" / "index.db"));
}

}  // namespace
}  // namespace vostrel::e2e
