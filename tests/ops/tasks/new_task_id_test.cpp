// New task ids and the ids already in use: whatever still holds T-025 (a
// file anywhere in the tasks folder, comments, attachments), every creator
// of task ids passes it over, and a preview shows the id execute takes.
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

// What holds T-025 while the task counter stands at 24.
enum class Holder { CanonicalFile, IndexedHandMadeFile, FileInSubFolder, CommentSidecar, AttachmentFolder };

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

  void hold_t025(Holder holder) {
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
      case Holder::AttachmentFolder:
        return write_file(root() / "attachments" / "T-025" / "0190a6b2-7c00-7000-8000-00000000000a__a.txt",
                          "kept");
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

  EXPECT_EQ(take_id(creator), "T-026");
  // A document only shows the id: the counter moves with tasks alone.
  EXPECT_EQ(task_counter(), creator == Creator::DocFromTemplate ? 24u : 26u);
  EXPECT_EQ(read_file(task("T-025")), before);
  auto thread = run("comment.list", {{"task_id", "T-026"}});
  ASSERT_TRUE(thread) << thread.error().message();
  EXPECT_EQ(*thread, json::array());
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Holder, Creator>>& info) {
  static const char* const holders[] = {"CanonicalFile", "IndexedHandMadeFile", "FileInSubFolder",
                                        "CommentSidecar", "AttachmentFolder"};
  static const char* const creators[] = {"TaskCreate", "TaskFromTemplate", "DocFromTemplate"};
  return std::string(holders[static_cast<int>(std::get<0>(info.param))]) + "_" +
         creators[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryHolderAndCreator, IdsInUse,
                         ::testing::Combine(::testing::Values(Holder::CanonicalFile,
                                                              Holder::IndexedHandMadeFile,
                                                              Holder::FileInSubFolder, Holder::CommentSidecar,
                                                              Holder::AttachmentFolder),
                                            ::testing::Values(Creator::TaskCreate, Creator::TaskFromTemplate,
                                                              Creator::DocFromTemplate)),
                         case_name);

}  // namespace
}  // namespace vostrel::ops::tasks::testing
