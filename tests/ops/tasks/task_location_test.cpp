// Tasks whose file is not tasks/<id>.md: renamed by hand or moved into a
// sub-folder, they are read, changed and deleted where the index has them;
// an index path that leads nowhere useful is "not found" exactly as a task
// that never was, and one through a link is refused. A tasks/<id>.md that
// holds another id is never taken for the task.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "extras_fixture.h"

namespace vostrel::ops::tasks::testing {
namespace {

namespace fsys = std::filesystem;

const std::string kTask =
    "---\nid: T-001\ntitle: Login\nstatus: todo\npriority: medium\n"
    "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-01T10:00:00Z\n---\nBody\n";
const std::string kOtherTask = "---\nid: T-009\ntitle: Another\n---\n";

// Where the index holds T-001, and what stands there now.
enum class Place {
  RenamedFile,         // tasks/T-001-login.md
  FileInArchive,       // tasks/archive/T-001.md
  FileGone,            // tasks/T-001-login.md, removed since
  FileHoldsAnotherId,  // tasks/T-001-login.md, now holding T-009
  PathThroughLink,     // tasks/archive/T-001.md, archive now a link to tasks/old
  PathThroughLinkOut,  // tasks/archive/T-001.md, archive now a link out of the project
};

// The operations that find a task by its id.
enum class Action { Read, Update, Delete, ChecklistAdd };

class TaskLocation : public ExtrasTest, public ::testing::WithParamInterface<std::tuple<Place, Action>> {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    place(std::get<0>(GetParam()));
  }

  // Writes kTask at `rel` below the root and indexes it.
  void indexed_file(const fsys::path& rel) {
    write_file(root() / rel, kTask);
    auto indexed = ctx().indexer.upsert_task_path(ctx().project, root() / rel);
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  // Moves tasks/archive to `target` and leaves a link to it in its place.
  void archive_behind_link(const fsys::path& target) {
    indexed_file("tasks/archive/T-001.md");
    fsys::create_directories(target.parent_path());
    fsys::rename(root() / "tasks" / "archive", target);
    fsys::create_directory_symlink(target, root() / "tasks" / "archive");
  }

  void place(Place where) {
    switch (where) {
      case Place::RenamedFile:
        return indexed_file("tasks/T-001-login.md");
      case Place::FileInArchive:
        return indexed_file("tasks/archive/T-001.md");
      case Place::FileGone:
        indexed_file("tasks/T-001-login.md");
        fsys::remove(root() / "tasks" / "T-001-login.md");
        return;
      case Place::FileHoldsAnotherId:
        indexed_file("tasks/T-001-login.md");
        write_file(root() / "tasks" / "T-001-login.md", kOtherTask);
        return;
      case Place::PathThroughLink:
        return archive_behind_link(root() / "tasks" / "old");
      case Place::PathThroughLinkOut:
        return archive_behind_link(dir_.path() / "outside" / "archive");
    }
  }

  // The file the operations must find, when there is one.
  std::optional<fsys::path> found() const {
    switch (std::get<0>(GetParam())) {
      case Place::RenamedFile:
        return root() / "tasks" / "T-001-login.md";
      case Place::FileInArchive:
        return root() / "tasks" / "archive" / "T-001.md";
      default:
        return std::nullopt;
    }
  }

  // The refusal's text, for an index path the guard refuses.
  std::optional<std::string> refusal() const {
    switch (std::get<0>(GetParam())) {
      case Place::PathThroughLink:
        return "path goes through a symbolic link";
      case Place::PathThroughLinkOut:
        return "path escapes project root";
      default:
        return std::nullopt;
    }
  }

  Result<json> act(Action action) {
    switch (action) {
      case Action::Read:
        return execute(op("task.read"), {{"id", "T-001"}});
      case Action::Update:
        return execute(op("task.update"), {{"id", "T-001"}, {"title", "Fixed"}});
      case Action::Delete:
        return execute(op("task.delete"), {{"id", "T-001"}});
      case Action::ChecklistAdd:
        return execute(op("checklist.add"), {{"task_id", "T-001"}, {"text", "first"}});
    }
    return json();
  }

  // Every file below the root with its bytes, links not followed.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fsys::recursive_directory_iterator(dir_.path())) {
      if (entry.is_regular_file() && !entry.path().string().ends_with("index.db") &&
          entry.path().string().find("index.db-") == std::string::npos) {
        out[entry.path().string()] = read_file(entry.path());
      }
    }
    return out;
  }
};

TEST_P(TaskLocation, FoundWhereTheIndexHoldsItOrNotFoundAsBefore) {
  const Action action = std::get<1>(GetParam());
  const auto before = files();
  auto out = act(action);

  if (auto refused = refusal()) {
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), vostrel::error::ErrorKind::Fs);
    EXPECT_EQ(out.error().text(), *refused);
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(entry_);
    return;
  }
  const auto path = found();
  if (!path) {
    // Exactly what a task that was never there gives.
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(),
              "filesystem error at " + task("T-001").string() + ": No such file or directory (os error 2)");
    EXPECT_EQ(out.error().path(), task("T-001").string());
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(entry_);
    return;
  }

  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ((*out)["path"], path->string());
  EXPECT_FALSE(fsys::exists(task("T-001")));
  const std::string now = read_file(*path);
  switch (action) {
    case Action::Read:
      EXPECT_EQ(now, kTask);
      EXPECT_EQ((*out)["metadata"]["title"], "Login");
      return;
    case Action::Update:
      EXPECT_NE(now.find("title: Fixed\n"), std::string::npos) << now;
      break;
    case Action::Delete:
      EXPECT_FALSE(fsys::exists(*path));
      EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'T-001'"), 0);
      break;
    case Action::ChecklistAdd:
      EXPECT_NE(now.find("    text: first\n"), std::string::npos) << now;
      break;
  }
  // The audit entry names the real file, and its undo puts the text back there.
  ASSERT_TRUE(entry_);
  EXPECT_EQ(entry_->files_changed, std::vector<std::string>{path->string()});
  auto undone = op(entry_->op_name).undo(ctx(), undo_bytes());
  ASSERT_TRUE(undone) << undone.error().message();
  EXPECT_EQ(read_file(*path), kTask);
  EXPECT_FALSE(fsys::exists(task("T-001")));
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Place, Action>>& info) {
  static const char* const places[] = {"RenamedFile",        "FileInArchive",   "FileGone",
                                       "FileHoldsAnotherId", "PathThroughLink", "PathThroughLinkOut"};
  static const char* const actions[] = {"Read", "Update", "Delete", "ChecklistAdd"};
  return std::string(places[static_cast<int>(std::get<0>(info.param))]) + "_" +
         actions[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlaceAndAction, TaskLocation,
    ::testing::Combine(::testing::Values(Place::RenamedFile, Place::FileInArchive, Place::FileGone,
                                         Place::FileHoldsAnotherId, Place::PathThroughLink,
                                         Place::PathThroughLinkOut),
                       ::testing::Values(Action::Read, Action::Update, Action::Delete, Action::ChecklistAdd)),
    case_name);

class MovedTask : public ExtrasTest {};

// The other operations that find a task by its id reach a moved one too.
TEST_F(MovedTask, EveryOtherOperationReachesIt) {
  const fsys::path archived = root() / "tasks" / "archive" / "T-001.md";
  write_file(archived, "---\nid: T-001\ntitle: Login\nepic: Launch\nsprint: S1\n---\n");
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, archived));

  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"status", "in-progress"}}));
  auto feed = run("task.activity", {{"task_id", "T-001"}});
  ASSERT_TRUE(feed) << feed.error().message();
  ASSERT_EQ(feed->size(), 1u);
  EXPECT_EQ((*feed)[0]["diffs"], (json{{"status", {{"from", "todo"}, {"to", "in-progress"}}}}));
  ASSERT_TRUE(run("epic.create", {{"name", "Launch"}}));
  auto epic_feed = run("epic.activity", {{"epic_id", "EPIC-001"}});
  ASSERT_TRUE(epic_feed) << epic_feed.error().message();
  std::vector<std::string> linked;
  for (const auto& item : *epic_feed) linked.push_back(item.value("task_id", ""));
  EXPECT_EQ(std::count(linked.begin(), linked.end(), "T-001"), 1) << epic_feed->dump();

  auto added =
      run("task.attachment.add", {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "aGk="}});
  ASSERT_TRUE(added) << added.error().message();
  const json attachment{{"task_id", "T-001"}, {"attachment_id", (*added)["attachment"]["id"]}};
  EXPECT_NE(read_file(archived).find("filename: a.txt"), std::string::npos);
  auto bytes = run("task.attachment.read", attachment);
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ((*bytes)["content_base64"], "aGk=");
  auto removed = run("task.attachment.remove", attachment);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(read_file(archived).find("a.txt"), std::string::npos);

  for (const auto& [name, input] :
       {std::pair<const char*, json>{"task.list_by_epic", {{"epic_name", "Launch"}}},
        {"task.list_by_sprint", {{"sprint_name", "S1"}}}}) {
    auto rows = run(name, input);
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u) << name;
    EXPECT_EQ((*rows)[0]["path"], archived.string()) << name;
  }
  EXPECT_FALSE(fsys::exists(task("T-001")));
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing

namespace vostrel::ops::tasks::testing {
namespace {

// tasks/<id>.md holding another task's id: it is not that task's file.
enum class Holder {
  HandEdited,     // tasks/T-003.md whose front matter now says T-777
  LinkToAnother,  // tasks/T-030.md, a link to tasks/T-001.md
};

class AnotherIdsFile : public ExtrasTest,
                       public ::testing::WithParamInterface<std::tuple<Holder, std::string>> {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    put_task("T-001", "---\nid: T-001\ntitle: First\n---\n");
    switch (std::get<0>(GetParam())) {
      case Holder::HandEdited:
        put_task("T-003", "---\nid: T-003\ntitle: Third\n---\n");
        write_file(task("T-003"), "---\nid: T-777\ntitle: Third\n---\n");
        wanted_ = "T-003";
        held_ = "T-777";
        break;
      case Holder::LinkToAnother:
        fsys::create_symlink("T-001.md", task("T-030"));
        wanted_ = "T-030";
        held_ = "T-001";
        break;
    }
  }

  Result<json> act(const std::string& name) {
    if (name == "task.read" || name == "task.update" || name == "task.delete") {
      json input{{"id", wanted_}};
      if (name == "task.update") input["priority"] = "low";
      return execute(op(name), input);
    }
    json input{{"task_id", wanted_}};
    if (name == "checklist.add") input["text"] = "first";
    if (name == "task.attachment.add") input.update({{"filename", "a.txt"}, {"content_base64", "aGk="}});
    return execute(op(name), input);
  }

  // Every entry below the root: a link as where it leads, a file with its bytes.
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fsys::recursive_directory_iterator(root())) {
      const std::string path = entry.path().string();
      if (path.find("index.db") != std::string::npos) continue;
      if (entry.is_symlink()) {
        out[path] = "-> " + fsys::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        out[path] = read_file(entry.path());
      } else {
        out[path] = "folder";
      }
    }
    return out;
  }

  std::string wanted_;
  std::string held_;
};

TEST_P(AnotherIdsFile, IsNotFoundNamingItAndTheIdItHoldsAndNothingChanges) {
  const auto before = entries();
  auto out = act(std::get<1>(GetParam()));
  ASSERT_FALSE(out) << out->dump();
  EXPECT_EQ(out.error().message(),
            "filesystem error at " + task(wanted_).string() + ": holds id " + held_ + ", not " + wanted_);
  EXPECT_EQ(out.error().os_error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(entries(), before);
  EXPECT_FALSE(entry_);
}

std::string another_ids_case(const ::testing::TestParamInfo<std::tuple<Holder, std::string>>& info) {
  std::string name = std::get<0>(info.param) == Holder::HandEdited ? "HandEdited_" : "LinkToAnother_";
  for (char c : std::get<1>(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryOperationGivenTheId, AnotherIdsFile,
                         ::testing::Combine(::testing::Values(Holder::HandEdited, Holder::LinkToAnother),
                                            ::testing::Values("task.read", "task.update", "task.delete",
                                                              "checklist.add", "task.attachment.add",
                                                              "task.activity")),
                         another_ids_case);

class OwnFileOfAnotherId : public ExtrasTest {};

// tasks/T-003.md holds T-777 while the index has T-003 in the archive: the
// task is found there, and tasks/T-003.md is left as it is.
TEST_F(OwnFileOfAnotherId, IsPassedOverForTheFileTheIndexHolds) {
  const std::string misnamed = "---\nid: T-777\ntitle: Misnamed\n---\n";
  write_file(task("T-003"), misnamed);
  const fsys::path archived = root() / "tasks" / "archive" / "T-003.md";
  write_file(archived, "---\nid: T-003\ntitle: Archived\n---\n");
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, archived));

  auto shown = run("task.read", {{"id", "T-003"}});
  ASSERT_TRUE(shown) << shown.error().message();
  EXPECT_EQ((*shown)["path"], archived.string());
  EXPECT_EQ((*shown)["metadata"]["title"], "Archived");
  auto updated = run("task.update", {{"id", "T-003"}, {"title", "Changed"}});
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ((*updated)["path"], archived.string());
  EXPECT_NE(read_file(archived).find("title: Changed\n"), std::string::npos);
  auto deleted = run("task.delete", {{"id", "T-003"}});
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_FALSE(fsys::exists(archived));
  EXPECT_EQ(read_file(task("T-003")), misnamed);
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing
