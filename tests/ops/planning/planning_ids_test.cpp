// Epics, sprints and milestones keep their ids apart: a create never takes an
// id that a file of its kind holds, and a call given an id never reads,
// writes or deletes a file named for that id that holds another.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/env.h"
#include "ops/planning/planning_support.h"
#include "support/faulty_file_system.h"

namespace vostrel::ops::planning::testing {
namespace {

using project::EntityKind;

struct Kind {
  std::string name;    // "epic", the operations' prefix
  std::string folder;  // "epics", also the index table
  std::string prefix;  // "EPIC", the ids' prefix
  EntityKind kind;
  json create;           // a valid create input
  std::string after_id;  // what follows the id line in a valid file
  std::string id(int n) const { return prefix + (n < 10 ? "-00" : "-0") + std::to_string(n); }
  std::string rel(const std::string& file) const { return folder + "/" + file; }
  std::string text(const std::string& id) const { return "---\nid: " + id + "\n" + after_id; }
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"epic", "epics", "EPIC", EntityKind::Epic, json{{"name", "New"}}, "name: Platform\n---\n"},
      {"sprint", "sprints", "SP", EntityKind::Sprint,
       json{{"name", "New"}, {"start_date", "2026-03-02"}, {"end_date", "2026-03-13"}},
       "name: Platform\nstart_date: 2026-01-05\nend_date: 2026-01-16\n---\n"},
      {"milestone", "milestones", "MS", EntityKind::Milestone, json{{"name", "New"}, {"date", "2026-04-01"}},
       "name: Platform\ndate: 2026-02-01\n---\n"},
  };
  return all;
}

// The "id" of each listed item, in order.
std::vector<std::string> listed_ids(const json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["id"]);
  return out;
}

// A file named by hand and a file in a sub-folder hold the next two ids; a
// file that does not parse holds none. The preview and the create both pass
// over the held ids, and the listing then shows each id once.
TEST_F(PlanningOps, CreateSkipsEveryIdAFileOfItsKindHolds) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    set_counter(k.kind, 3);
    put(k.rel("platform.md"), k.text(k.id(4)));
    put(k.rel("archive/old.md"), k.text(k.id(5)));
    put(k.rel("broken.md"), "no front matter\n");

    auto shown = preview(k.name + ".create", k.create);
    ASSERT_TRUE(shown) << shown.error().message();
    ASSERT_EQ(shown->changes.size(), 1u);
    EXPECT_EQ(shown->changes[0].path, abs(k.rel(k.id(6) + ".md")));
    EXPECT_TRUE(shown->changes[0].after->starts_with("---\nid: " + k.id(6) + "\n"));
    EXPECT_EQ(counter(k.kind), 3u);

    const json out = run_ok(k.name + ".create", k.create);
    EXPECT_EQ(out.dump(), json({{"id", k.id(6)}, {"path", abs(k.rel(k.id(6) + ".md"))}}).dump());
    EXPECT_TRUE(file(k.rel(k.id(6) + ".md")).starts_with("---\nid: " + k.id(6) + "\nname: New\n"));
    EXPECT_EQ(counter(k.kind), 6u);
    EXPECT_EQ(file(k.rel("platform.md")), k.text(k.id(4)));
    EXPECT_EQ(file(k.rel("archive/old.md")), k.text(k.id(5)));
    EXPECT_EQ(listed_ids(run_ok(k.name + ".list", json::object())),
              (std::vector<std::string>{k.id(6), k.id(4)}));
  }
}

// Only files of the kind's own folder count: another kind's file holding the
// id, or a file of the kind holding another kind's id, leaves it free.
TEST_F(PlanningOps, CreateCountsOnlyTheFilesOfItsOwnKind) {
  put("sprints/EPIC-001.md", kinds()[1].text("EPIC-001"));
  put("milestones/holder.md", kinds()[2].text("SP-001"));
  put("epics/holder.md", kinds()[0].text("MS-001"));
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(run_ok(k.name + ".create", k.create)["id"], k.id(1));
  }
}

// A sub-folder that is there but cannot be listed may hold any id: the
// create and its preview refuse naming it rather than take an id a file in
// it may hold, and the counter stays where it was.
TEST_F(PlanningOps, CreateRefusesWhileASubFolderOfItsKindCannotBeListed) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    set_counter(k.kind, 3);
    put(k.rel("archive/old.md"), k.text(k.id(4)));
    const std::string message =
        "filesystem error at " + abs(k.rel("archive")) + ": Permission denied (os error 13)";
    test::FaultyFileSystem faulty;
    faulty.fail_reads_of(root() / k.folder / "archive", EACCES);
    const vostrel::fs::env::ScopedFileSystem in_force(faulty);
    auto shown = preview(k.name + ".create", k.create);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().message(), message);
    auto created = run(k.name + ".create", k.create);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), message);
    EXPECT_EQ(counter(k.kind), 3u);
    EXPECT_FALSE(std::filesystem::exists(root() / k.rel(k.id(4) + ".md")));
  }
}

class HeldIds : public PlanningOps {
 protected:
  // In each folder, <P>-001.md holds <P>-001 and <P>-009.md, its front
  // matter edited by hand, holds <P>-001 too; an update of <P>-001 leaves
  // the index holding it at its own file.
  void SetUp() override {
    PlanningOps::SetUp();
    for (const Kind& k : kinds()) {
      put(k.rel(k.id(1) + ".md"), k.text(k.id(1)));
      put(k.rel(k.id(9) + ".md"), k.text(k.id(1)));
    }
    ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project));
    for (const Kind& k : kinds()) ASSERT_TRUE(run(k.name + ".update", json{{"id", k.id(1)}}));
  }

  // The path the index holds for an id of a kind.
  std::string indexed_path(const Kind& k, const std::string& id) {
    auto conn = ctx().indexer.lock();
    auto stmt = conn->db().prepare("SELECT path FROM " + k.folder + " WHERE id = '" + id + "'");
    return *stmt->step() ? stmt->column_text(0) : std::string("<none>");
  }
};

// Every operation given <P>-009 refuses its file, as for an entity that does
// not exist, naming the file and the id it holds; nothing is written,
// deleted or re-indexed, and <P>-001 stays indexed at its own file.
TEST_F(HeldIds, ACallGivenAnIdRefusesItsFileWhenItHoldsAnother) {
  const std::string before = snapshot();
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    const std::string message =
        "filesystem error at " + abs(k.rel(k.id(9) + ".md")) + ": holds id " + k.id(1) + ", not " + k.id(9);
    const json given{{"id", k.id(9)}};
    const json renamed{{"id", k.id(9)}, {"name", "Changed"}};
    struct Call {
      std::string op;
      json input;
      bool previewed;
    };
    std::vector<Call> calls = {{k.name + ".read", given, false},
                               {k.name + ".update", renamed, true},
                               {k.name + ".delete", given, true}};
    if (k.name == "epic") calls.push_back({"epic.activity", json{{"epic_id", k.id(9)}}, false});
    for (const Call& c : calls) {
      SCOPED_TRACE(c.op);
      auto out = run(c.op, c.input);
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), message);
      EXPECT_EQ(out.error().code(), "FS");
      if (c.previewed) {
        auto shown = preview(c.op, c.input);
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.error().message(), message);
      }
    }
    EXPECT_EQ(indexed_path(k, k.id(1)), abs(k.rel(k.id(1) + ".md")));
    EXPECT_EQ(indexed_path(k, k.id(9)), "<none>");
  }
  EXPECT_EQ(snapshot(), before);
}

// The file that holds its own id is read, updated and deleted as before.
TEST_F(HeldIds, TheFileHoldingItsOwnIdIsStillServed) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    const std::string path = abs(k.rel(k.id(1) + ".md"));
    EXPECT_EQ(run_ok(k.name + ".read", json{{"id", k.id(1)}})["path"], path);
    EXPECT_EQ(run_ok(k.name + ".update", json{{"id", k.id(1)}, {"name", "Changed"}})["path"], path);
    EXPECT_EQ(run_ok(k.name + ".delete", json{{"id", k.id(1)}})["path"], path);
    EXPECT_FALSE(fsys::exists(path));
    EXPECT_EQ(file(k.rel(k.id(9) + ".md")), k.text(k.id(1)));
  }
}

}  // namespace
}  // namespace vostrel::ops::planning::testing
