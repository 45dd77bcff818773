// git keeps no empty folder: a clone made before the first task or document
// has no tasks/ or docs/. Whatever writes into one of the project's folders
// makes it when missing, that one folder and never through a link or a file
// standing at its name; whatever reads them finds a missing one empty.
#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ops/ops_fixture.h"
#include "support/files.h"

namespace vostrel::ops {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

// The folders init makes that the operations write entity files into.
constexpr const char* kKindFolders[] = {"tasks", "docs", "epics", "sprints", "milestones"};

// One operation that writes into one of them.
struct Write {
  std::string op;
  json input;
  std::string folder;  // the folder it writes into
  std::string made;    // what it makes there, relative to the root
  // What the refusal names when a link leading out stands at `folder`: the
  // kind folder itself where an id is numbered first, else the guarded path.
  std::string link_refused_at;
};

const std::vector<Write>& writes() {
  static const std::vector<Write> rows = {
      {"task.create", {{"title", "First task"}}, "tasks", "tasks/T-001.md", "tasks"},
      {"template.instantiate_task",
       {{"template_id", "bug-report"}, {"title", "Crash"}},
       "tasks",
       "tasks/T-001.md",
       "tasks"},
      {"doc.create", {{"rel_path", "notes/intro.md"}}, "docs", "docs/notes/intro.md", "docs/notes/intro.md"},
      {"folder.create", {{"rel_path", "guides/api"}}, "docs", "docs/guides/api", "docs/guides/api"},
      {"template.instantiate_doc",
       {{"template_id", "readme"}, {"rel_path", "README.md"}, {"title", "Readme"}},
       "docs",
       "docs/README.md",
       "docs/README.md"},
      // These already made their folder; they share the one way of making it.
      {"epic.create", {{"name", "Launch"}}, "epics", "epics/EPIC-001.md", "epics"},
      {"sprint.create",
       {{"name", "S1"}, {"start_date", "2026-03-02"}, {"end_date", "2026-03-13"}},
       "sprints",
       "sprints/SP-001.md",
       "sprints"},
      {"milestone.create",
       {{"name", "Beta"}, {"date", "2026-04-01"}},
       "milestones",
       "milestones/MS-001.md",
       "milestones"},
  };
  return rows;
}

// What stands at the folder's name when the operation runs.
enum class Standing { Nothing, File, LinkOut, DanglingLink };

class WriteIntoAMissingFolder : public testing::ProjectOpsFixture,
                                public ::testing::WithParamInterface<std::tuple<std::size_t, Standing>> {
 protected:
  void SetUp() override {
    ProjectOpsFixture::SetUp();
    for (const char* folder : kKindFolders) fsys::remove_all(root() / folder);
  }
  const Write& row() const { return writes()[std::get<0>(GetParam())]; }
  Standing standing() const { return std::get<1>(GetParam()); }
  fsys::path outside() const { return dir_.path() / "outside"; }

  // The kind folders that are there.
  std::vector<std::string> kind_folders() const {
    std::vector<std::string> present;
    for (const char* folder : kKindFolders) {
      if (fsys::exists(fsys::symlink_status(root() / folder))) present.push_back(folder);
    }
    return present;
  }

  Result<preview::OperationPreview> preview(const Write& write) {
    auto result = runner::execute_op(ctx(), registry_, write.op, write.input, {std::nullopt, true});
    if (!result) return fail(result.error());
    return std::get<preview::OperationPreview>(*result);
  }
};

TEST_P(WriteIntoAMissingFolder, MakesExactlyItsFolderAndNeverGoesThroughWhatStandsThere) {
  const Write& write = row();
  const fsys::path folder = root() / write.folder;
  switch (standing()) {
    case Standing::Nothing:
      break;
    case Standing::File:
      write_file(folder, "a file where the folder belongs\n");
      break;
    case Standing::LinkOut:
      fsys::create_directories(outside());
      fsys::create_directory_symlink(outside(), folder);
      break;
    case Standing::DanglingLink:
      fsys::create_directory_symlink(outside(), folder);
      break;
  }
  const std::vector<std::string> before = kind_folders();

  // A preview writes nothing, so it makes no folder either.
  auto shown = preview(write);
  if (standing() == Standing::Nothing) {
    ASSERT_TRUE(shown) << shown.error().message();
    EXPECT_EQ(kind_folders(), std::vector<std::string>{});
  }

  auto out = run(write.op, write.input);
  const fsys::path made = root() / write.made;
  if (standing() == Standing::Nothing) {
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(kind_folders(), std::vector<std::string>{write.folder});
    EXPECT_TRUE(fsys::is_directory(fsys::symlink_status(folder)));
    if (write.op == "folder.create") {
      EXPECT_TRUE(fsys::is_directory(made));
    } else {
      EXPECT_TRUE(fsys::is_regular_file(made));
      EXPECT_EQ((*out)["path"], made.string());
      EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE path = ?", made.string()), 1);
    }
    return;
  }

  ASSERT_FALSE(out) << out->dump();
  const std::string refusal = [&] {
    switch (standing()) {
      case Standing::File:
        return "filesystem error at " + folder.string() + ": not a folder";
      case Standing::LinkOut:
        return "filesystem error at " + (root() / write.link_refused_at).string() +
               ": path escapes project root";
      default:
        return "filesystem error at " + folder.string() + ": No such file or directory (os error 2)";
    }
  }();
  EXPECT_EQ(out.error().message(), refusal);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(kind_folders(), before);
  if (standing() == Standing::File) {
    EXPECT_EQ(read_file(folder), "a file where the folder belongs\n");
  } else {
    EXPECT_TRUE(fsys::is_symlink(folder));
    // Nothing made where the link leads.
    EXPECT_EQ(fsys::exists(outside()), standing() == Standing::LinkOut);
    if (fsys::exists(outside())) {
      EXPECT_TRUE(fsys::is_empty(outside()));
    }
  }
}

std::string write_name(const ::testing::TestParamInfo<std::tuple<std::size_t, Standing>>& info) {
  static const char* const standings[] = {"Missing", "FileThere", "LinkOutThere", "DanglingLinkThere"};
  std::string op = writes()[std::get<0>(info.param)].op;
  std::replace(op.begin(), op.end(), '.', '_');
  return op + "_" + standings[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryWriteAndWhatStandsThere, WriteIntoAMissingFolder,
                         ::testing::Combine(::testing::Range<std::size_t>(0, writes().size()),
                                            ::testing::Values(Standing::Nothing, Standing::File,
                                                              Standing::LinkOut, Standing::DanglingLink)),
                         write_name);

class MissingFolders : public testing::ProjectOpsFixture {};

// The undo of a delete writes the file back even when its folder went with
// it (a checkout of a commit from before the file), making that folder again.
TEST_F(MissingFolders, UndoOfADeleteMakesTheFolderAgain) {
  const struct {
    const char* create;
    json create_input;
    const char* remove;
    const char* id_member;  // the member of the create's output the delete takes
    const char* remove_member;
    const char* folder;
  } rows[] = {
      {"task.create", {{"title", "First task"}}, "task.delete", "id", "id", "tasks"},
      {"doc.create", {{"rel_path", "intro.md"}}, "doc.delete", "rel_path", "path", "docs"},
      {"epic.create", {{"name", "Launch"}}, "epic.delete", "id", "id", "epics"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.remove);
    auto created = run(row.create, row.create_input);
    ASSERT_TRUE(created) << created.error().message();
    const fsys::path path = (*created)["path"].get<std::string>();
    const std::string text = read_file(path);
    auto removed = execute(row.remove, json{{row.remove_member, (*created)[row.id_member]}}, entry_);
    ASSERT_TRUE(removed) << removed.error().message();
    fsys::remove_all(root() / row.folder);

    auto undone = op(row.remove).undo(ctx(), undo_bytes());
    EXPECT_TRUE(undone) << undone.error().message();
    EXPECT_EQ(read_file(path), text);
  }
}

// An undo record is input: one naming a file outside the operation's folder
// is refused while that folder is missing, as while it is there.
TEST_F(MissingFolders, AnUndoRecordNamingAFileOutsideTheMissingFolderIsRefused) {
  fsys::remove(root() / "tasks");
  fsys::remove(root() / "docs");
  const fsys::path record = root() / "project.json";
  const std::string before = read_file(record);
  const json names_record{{"path", record.string()}};
  const json restores_record{{"path", record.string()}, {"before", "{}"}};
  const std::pair<const char*, json> undos[] = {
      {"task.create", names_record},
      {"template.instantiate_task", names_record},
      {"task.delete", restores_record},
      {"doc.create", names_record},
      {"template.instantiate_doc", names_record},
      {"doc.delete", restores_record},
  };
  for (const auto& [name, undo] : undos) {
    auto undone = op(name).undo(ctx(), undo.dump());
    ASSERT_FALSE(undone) << name;
    EXPECT_EQ(undone.error().message(),
              "filesystem error at " + record.string() + ": path escapes project root")
        << name;
    EXPECT_EQ(read_file(record), before) << name;
  }
  EXPECT_FALSE(fsys::exists(root() / "tasks"));
  EXPECT_FALSE(fsys::exists(root() / "docs"));
}

// Every read answers a project missing both folders as it answers the same
// project with both folders empty, and makes neither.
TEST_F(MissingFolders, ReadsAnswerAsForEmptyFolders) {
  const std::vector<std::pair<std::string, json>> reads = {
      {"project.export", json::object()},
      {"project.export", {{"format", "ndjson"}}},
      {"project.export", {{"include_docs", false}}},
      {"explorer.tree", json::object()},
      {"docs.tree", json::object()},
      {"docs.tree", {{"root_rel", "notes"}}},
      {"docs.tree", {{"root_rel", "../tasks"}}},
      {"doc.read", {{"path", "notes/intro.md"}}},
      {"search", {{"query", "intro"}}},
      {"doc.read", {{"path", "../tasks/T-001.md"}}},
      {"index.reconcile", json::object()},
  };
  // The output, or the error's message.
  const auto answers = [&] {
    std::vector<std::string> out;
    for (const auto& [name, input] : reads) {
      auto answer = run(name, input);
      out.push_back(answer ? answer->dump(2) : "error: " + answer.error().message());
    }
    return out;
  };
  const std::vector<std::string> with_empty_folders = answers();
  ASSERT_TRUE(fsys::is_empty(root() / "tasks"));
  ASSERT_TRUE(fsys::is_empty(root() / "docs"));
  fsys::remove(root() / "tasks");
  fsys::remove(root() / "docs");

  const std::vector<std::string> with_missing_folders = answers();
  for (std::size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(with_missing_folders[i], with_empty_folders[i]) << reads[i].first << " " << reads[i].second;
  }
  EXPECT_FALSE(fsys::exists(root() / "tasks"));
  EXPECT_FALSE(fsys::exists(root() / "docs"));
}

}  // namespace
}  // namespace vostrel::ops
