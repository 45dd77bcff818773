// New task ids and the ids already in use: whatever still holds T-025 (a
// file anywhere in the tasks folder, comments, attachments, or anything at
// all standing where they would be kept), every creator of task ids passes
// it over without touching it, and a preview shows the id execute takes.
#include <filesystem>
#include <string>
#include <tuple>

#include "extras_fixture.h"
#include "ops/runner.h"
#include "project/project.h"

namespace vostrel::ops::tasks::testing {
namespace {

namespace fsys = std::filesystem;

const std::string kHandMade = "---\nid: T-025\ntitle: By hand\n---\nmine\n";

// What holds T-025 while the task counter stands at 24. At the sidecar's and
// the attachment folder's places, anything counts, looked at without
// following it: a link leading out of the project or to nothing, a file
// where a folder belongs, a folder where a file belongs.
enum class Holder {
  CanonicalFile,
  IndexedHandMadeFile,
  FileInSubFolder,
  CommentSidecar,
  SidecarLinkOut,
  SidecarDanglingLink,
  SidecarFolder,
  AttachmentFolder,
  AttachmentLinkOut,
  AttachmentDanglingLink,
  AttachmentFile,
};

// What stands at `path`, without following a link: "nothing", "link to
// {target}", "folder" or "file: {bytes}".
std::string what_stands_at(const fsys::path& path) {
  const auto status = fsys::symlink_status(path);
  if (!fsys::exists(status)) return "nothing";
  if (fsys::is_symlink(status)) return "link to " + fsys::read_symlink(path).string();
  if (fsys::is_directory(status)) return "folder";
  return "file: " + read_file(path);
}

// The operations that take the next task id.
enum class Creator { TaskCreate, TaskFromTemplate, DocFromTemplate };

class IdsInUse : public ExtrasTest, public ::testing::WithParamInterface<std::tuple<Holder, Creator>> {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    set_task_counter(24);
    write_file(root() / ".vostrel" / "templates" / "doc" / "ids.md", "{{id}}");
  }

  void set_task_counter(std::uint64_t value) {
    auto project = project::Project::load(root());
    ASSERT_TRUE(project);
    project->record.counters.task = value;
    ASSERT_TRUE(project->save());
  }
  std::uint64_t task_counter() const {
    auto project = project::Project::load(root());
    EXPECT_TRUE(project);
    return project ? project->record.counters.task : 0;
  }

  // Writes the hand-made T-025 at `rel` below the root and indexes it.
  void hand_made_file(const fsys::path& rel) {
    write_file(root() / rel, kHandMade);
    auto indexed = ctx().indexer.upsert_task_path(ctx().project, root() / rel);
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  fsys::path attachments_t025() const { return root() / "attachments" / "T-025"; }
  fsys::path outside() const { return root().parent_path() / "outside"; }

  // Makes a link at `at` to `target`, the folders on the way created.
  static void link(const fsys::path& at, const fsys::path& target) {
    fsys::create_directories(at.parent_path());
    fsys::create_symlink(target, at);
  }

  void hold_t025(Holder holder) {
    write_file(outside() / "elsewhere.txt", "not the project's");
    switch (holder) {
      case Holder::CanonicalFile:
        return write_file(task("T-025"), kHandMade);
      case Holder::IndexedHandMadeFile:
        return hand_made_file("tasks/T-025-hand.md");
      case Holder::FileInSubFolder:
        return hand_made_file("tasks/archive/T-025.md");
      case Holder::CommentSidecar:
        // A deleted task's thread stays behind.
        write_file(task("T-025"), kHandMade);
        ASSERT_TRUE(run("comment.add", {{"task_id", "T-025"}, {"body", "old thread"}}));
        fsys::remove(task("T-025"));
        return;
      case Holder::SidecarLinkOut:
        return link(sidecar("T-025"), outside() / "elsewhere.txt");
      case Holder::SidecarDanglingLink:
        return link(sidecar("T-025"), root() / "gone.jsonl");
      case Holder::SidecarFolder:
        return write_file(sidecar("T-025") / "note.txt", "kept");
      case Holder::AttachmentFolder:
        return write_file(attachments_t025() / "0190a6b2-7c00-7000-8000-00000000000a__a.txt", "kept");
      case Holder::AttachmentLinkOut:
        return link(attachments_t025(), outside());
      case Holder::AttachmentDanglingLink:
        return link(attachments_t025(), outside() / "gone");
      case Holder::AttachmentFile:
        return write_file(attachments_t025(), "kept");
    }
  }

  // The id `creator` takes (or, for a document, shows) now; its preview,
  // where it has one, must show the same id.
  std::string take_id(Creator creator) {
    switch (creator) {
      case Creator::TaskCreate: {
        const json input{{"title", "next"}};
        auto shown = runner::execute_op(ctx(), registry_, "task.create", input, {std::nullopt, true});
        EXPECT_TRUE(shown) << shown.error().message();
        auto out = run("task.create", input);
        EXPECT_TRUE(out) << out.error().message();
        if (!shown || !out) return "";
        EXPECT_EQ(std::get<preview::OperationPreview>(*shown).changes.at(0).path, (*out)["path"]);
        EXPECT_EQ((*out)["path"], task((*out)["id"].get<std::string>()).string());
        return (*out)["id"];
      }
      case Creator::TaskFromTemplate: {
        auto out = run("template.instantiate_task", {{"template_id", "bug-report"}, {"title", "next"}});
        EXPECT_TRUE(out) << out.error().message();
        return out ? (*out)["id"].get<std::string>() : "";
      }
      case Creator::DocFromTemplate: {
        auto out =
            run("template.instantiate_doc", {{"template_id", "ids"}, {"rel_path", "ids.md"}, {"title", "t"}});
        EXPECT_TRUE(out) << out.error().message();
        return read_file(root() / "docs" / "ids.md");
      }
    }
    return "";
  }
};

TEST_P(IdsInUse, TheNextFreeIdIsTakenAndTheCounterSavedPastIt) {
  const auto [holder, creator] = GetParam();
  hold_t025(holder);
  const std::string before = read_file(task("T-025"));
  const std::string sidecar_before = what_stands_at(sidecar("T-025"));
  const std::string attachments_before = what_stands_at(attachments_t025());

  EXPECT_EQ(take_id(creator), "T-026");
  // A document only shows the id: the counter moves with tasks alone.
  EXPECT_EQ(task_counter(), creator == Creator::DocFromTemplate ? 24u : 26u);
  EXPECT_EQ(read_file(task("T-025")), before);
  EXPECT_EQ(what_stands_at(sidecar("T-025")), sidecar_before);
  EXPECT_EQ(what_stands_at(attachments_t025()), attachments_before);
  EXPECT_EQ(read_file(outside() / "elsewhere.txt"), "not the project's");
  auto thread = run("comment.list", {{"task_id", "T-026"}});
  ASSERT_TRUE(thread) << thread.error().message();
  EXPECT_EQ(*thread, json::array());
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Holder, Creator>>& info) {
  static const char* const holders[] = {
      "CanonicalFile",     "IndexedHandMadeFile",    "FileInSubFolder", "CommentSidecar",
      "SidecarLinkOut",    "SidecarDanglingLink",    "SidecarFolder",   "AttachmentFolder",
      "AttachmentLinkOut", "AttachmentDanglingLink", "AttachmentFile"};
  static const char* const creators[] = {"TaskCreate", "TaskFromTemplate", "DocFromTemplate"};
  return std::string(holders[static_cast<int>(std::get<0>(info.param))]) + "_" +
         creators[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    EveryHolderAndCreator, IdsInUse,
    ::testing::Combine(
        ::testing::Values(Holder::CanonicalFile, Holder::IndexedHandMadeFile, Holder::FileInSubFolder,
                          Holder::CommentSidecar, Holder::SidecarLinkOut, Holder::SidecarDanglingLink,
                          Holder::SidecarFolder, Holder::AttachmentFolder, Holder::AttachmentLinkOut,
                          Holder::AttachmentDanglingLink, Holder::AttachmentFile),
        ::testing::Values(Creator::TaskCreate, Creator::TaskFromTemplate, Creator::DocFromTemplate)),
    case_name);

// The comments or attachments folder itself leading out of the project is
// not a holder of one id but a project the creators refuse to work in: the
// create fails at that folder, changing nothing.
using FoldersLeadingOut = ExtrasTest;

TEST_F(FoldersLeadingOut, FailTaskCreateBeforeAnythingIsWritten) {
  // Each folder, and the place in it the error names.
  const std::pair<const char*, const char*> cases[] = {{"attachments", "T-001"},
                                                       {".vostrel/comments", "T-001.jsonl"}};
  for (const auto& [folder, name] : cases) {
    SCOPED_TRACE(folder);
    const fsys::path place = root() / folder / name;
    const fsys::path outside = root().parent_path() / "outside";
    fsys::create_directories(outside);
    fsys::remove_all(root() / folder);
    fsys::create_directory_symlink(outside, root() / folder);
    const std::string record = read_file(root() / "project.json");

    auto created = run("task.create", {{"title", "never"}});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code(), "FS");
    EXPECT_EQ(created.error().message(),
              "filesystem error at " + place.string() + ": path escapes project root");
    EXPECT_EQ(read_file(root() / "project.json"), record);
    EXPECT_FALSE(fsys::exists(task("T-001")));
    EXPECT_TRUE(fsys::is_empty(outside));
    fsys::remove(root() / folder);
  }
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing
