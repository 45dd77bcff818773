// Listing and reading epics, sprints and milestones: the views, the epic task
// progress, the sprint calendar progress, the filters and the refusals.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/planning/planning_support.h"

namespace vostrel::ops::planning::testing {
namespace {

// The "id" of each item, in order.
std::vector<std::string> ids(const json& items) {
  std::vector<std::string> out;
  // Collects the ids in the order the items came, so comparing against an Ids vector checks the
  // listing order as well as which entries are present.
  for (const auto& item : items) out.push_back(item["id"]);
  return out;
}

using Ids = std::vector<std::string>;

// Helpers shared by the epic, sprint and milestone fixtures, and used directly by the tests that
// need no planning files of their own.
class PlanningReads : public PlanningOps {
 protected:
  // `text` with every "{root}" replaced by the project root.
  std::string rooted(std::string text) const {
    // Expected views and error messages name paths through this placeholder, so they do not depend
    // on where the fixture puts the project root.
    const std::string marker = "{root}";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      text.replace(at, marker.size(), root().string());
    }
    return text;
  }
  // Writes tasks/<id>.md with front matter only. The `epic` value is free text; the epic tests
  // expect progress to count it only when it equals an epic's name exactly.
  void task(const char* id, const char* status, const char* epic) {
    put(std::string("tasks/") + id + ".md", std::string("---\nid: ") + id + "\ntitle: Task " + id +
                                                "\nstatus: " + status + "\nepic: " + epic + "\n---\n");
  }
  // Epic progress is expected to come from the index, so tasks written with put or removed from
  // disk count only after a full reindex.
  void reindex() { ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project)); }
  // Throws while the index connection guard is held and swallows the exception.
  // APoisonedIndexGivesZeroProgress then expects reads to still succeed, with every progress count
  // at zero.
  void poison() {
    try {
      // The guard must stay alive when the throw happens, so it lives inside the try block.
      auto conn = ctx().indexer.lock();
      ASSERT_TRUE(conn);
      throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
  }
};

class EpicReads : public PlanningReads {
 protected:
  void SetUp() override {
    PlanningReads::SetUp();
    put("epics/EPIC-001.md",
        "---\nid: EPIC-001\nname: Content\ncode: CNT\ndescription: Words\nstatus: active\n"
        "color: var(--blue)\ncreated_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-02T03:04:05Z\n"
        "priority: high\n---\nBody text\n");
    put("epics/EPIC-002.md", "---\nid: EPIC-002\nname: Empty\n---\n");
    put("epics/EPIC-003.md", "---\nid: EPIC-003\nname: Finished\nstatus: done\n---\n");
    put("epics/EPIC-010.md", "---\nid: EPIC-010\nname: Content\nstatus: Active\n---\n");
    put("epics/alpha.md", "---\nid: EPIC-007\nname: Alpha\n---\n");
    put("epics/broken.md", "no front matter\n");
    put("epics/EPIC-004.MD", "---\nid: EPIC-004\nname: Upper\n---\n");
    put("epics/sub/EPIC-005.md", "---\nid: EPIC-005\nname: Nested\n---\n");
    put("epics/EPIC-006.txt", "---\nid: EPIC-006\nname: Text\n---\n");
    task("T-001", "done", "Content");
    task("T-002", "in-progress", "Content");
    task("T-003", "todo", "Content");
    task("T-004", "blocked", "Content");
    task("T-005", "review", "Content");
    // Neither T-006 nor T-007 is counted for EPIC-001, because the match is on the exact name.
    task("T-006", "done", "EPIC-001");  // the id, not the name
    task("T-007", "done", "content");   // other case
    // Two done tasks give Finished (EPIC-003) 2 of 2, which is 100.0.
    task("T-008", "done", "Finished");
    task("T-009", "done", "Finished");
    // Runs after every file is written, so the index sees all tasks at once.
    reindex();
  }
};

// Worked numbers: five Content tasks, one done, so progress_pct is 1/5 = 20.0. The Z timestamps
// come back as +00:00, and keys appear in sorted order because nlohmann::json stores objects in a
// sorted map by default.
TEST_F(EpicReads, ReadShowsTheViewBodyPathAndProgress) {
  EXPECT_EQ(
      run_ok("epic.read", {{"id", "EPIC-001"}}).dump(),
      rooted(
          R"x({"body":"Body text\n","kind":"epic","metadata":{"code":"CNT","color":"var(--blue)",)x"
          R"("created_at":"2026-01-01T00:00:00+00:00","description":"Words","extra":{"priority":"high"},)"
          R"("id":"EPIC-001","name":"Content","status":"active","updated_at":"2026-01-02T03:04:05+00:00"},)"
          R"("path":"{root}/epics/EPIC-001.md","progress":{"blocked":1,"done_tasks":1,"in_progress":1,)"
          R"("progress_pct":20.0,"total_tasks":5}})"));
}

// The order is byte-wise by file name, so EPIC-010.md comes before alpha.md because uppercase
// letters sort first. EPIC-004.MD, sub/EPIC-005.md, EPIC-006.txt and broken.md are expected to be
// absent.
TEST_F(EpicReads, ListsEveryParsableEpicInFileNameOrder) {
  const json items = run_ok("epic.list", json::object());
  EXPECT_EQ(ids(items), (Ids{"EPIC-001", "EPIC-002", "EPIC-003", "EPIC-010", "EPIC-007"}));
  // An epic without tasks and without optional fields: nulls, {} and zeros.
  EXPECT_EQ(
      items[1].dump(),
      rooted(R"({"code":null,"color":null,"created_at":null,"description":null,"extra":{},)"
             R"("id":"EPIC-002","name":"Empty","path":"{root}/epics/EPIC-002.md",)"
             R"("progress":{"blocked":0,"done_tasks":0,"in_progress":0,"progress_pct":0.0,"total_tasks":0},)"
             R"("status":null,"updated_at":null})"));
  // The file name gives the path, the front matter the id.
  EXPECT_EQ(items[4]["path"], abs("epics/alpha.md"));
}

// Matching is by exact epic name, so EPIC-010 shares Content's five tasks even though its status
// is "Active".
TEST_F(EpicReads, ProgressCountsTasksNamingTheEpicExactly) {
  struct Case {
    const char* id;
    const char* progress;
  };
  const Case cases[] = {
      {"EPIC-001", R"({"blocked":1,"done_tasks":1,"in_progress":1,"progress_pct":20.0,"total_tasks":5})"},
      {"EPIC-002", R"({"blocked":0,"done_tasks":0,"in_progress":0,"progress_pct":0.0,"total_tasks":0})"},
      {"EPIC-003", R"({"blocked":0,"done_tasks":2,"in_progress":0,"progress_pct":100.0,"total_tasks":2})"},
      // Same name, same counts.
      {"EPIC-010", R"({"blocked":1,"done_tasks":1,"in_progress":1,"progress_pct":20.0,"total_tasks":5})"},
  };
  // Listed once before the loop, so each case also checks that the list entry shows the same
  // progress as the read.
  const json items = run_ok("epic.list", json::object());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(run_ok("epic.read", {{"id", c.id}})["progress"].dump(), c.progress);
    for (const auto& item : items) {
      if (item["id"] == c.id) {
        EXPECT_EQ(item["progress"].dump(), c.progress);
      }
    }
  }
  // Three of Content's tasks leave: 1 done of 3 (the Part's example).
  for (const char* gone : {"tasks/T-004.md", "tasks/T-005.md"}) fsys::remove(root() / gone);
  reindex();
  // 33.33… is reported rounded to one decimal place.
  EXPECT_EQ(run_ok("epic.read", {{"id", "EPIC-001"}})["progress"].dump(),
            R"({"blocked":0,"done_tasks":1,"in_progress":1,"progress_pct":33.3,"total_tasks":3})");
}

// Input may be an object or a positional array. A null status behaves like an absent one, and an
// unknown key such as "limit" is ignored.
TEST_F(EpicReads, StatusFilterAndInputForms) {
  struct Case {
    json input;
    Ids ids;
  };
  // Nothing here writes or reindexes, so the list is the same five parsable epics as in the
  // listing test.
  const Ids all{"EPIC-001", "EPIC-002", "EPIC-003", "EPIC-010", "EPIC-007"};
  // The status match is case-sensitive: "active" selects EPIC-001 only and "Active" selects
  // EPIC-010 only; epics without a status never match.
  const std::vector<Case> cases = {
      {json::object(), all},
      {json::array(), all},
      {{{"status", nullptr}}, all},
      {json::array({nullptr}), all},
      {{{"limit", 5}}, all},
      {{{"status", "active"}}, {"EPIC-001"}},
      {json::array({"active"}), {"EPIC-001"}},
      {{{"status", "Active"}}, {"EPIC-010"}},
      {{{"status", "missing"}}, {}},
  };
  // Streaming c.input prints the JSON of the failing case.
  for (const auto& c : cases) EXPECT_EQ(ids(run_ok("epic.list", c.input)), c.ids) << c.input;
}

// Errors come from three stages: decoding the input (serialization), validating the id (internal),
// and finding or parsing the file (filesystem, parse). A bad id is refused before any file is
// touched.
TEST_F(EpicReads, Refusals) {
  struct Case {
    const char* op;
    json input;
    const char* message;
  };
  // A read looks only for <id>.md, so EPIC-007, which lives in alpha.md, is not found. Asking for
  // "broken" opens broken.md and fails on its front matter.
  const std::vector<Case> cases = {
      {"epic.list", {{"status", 5}}, "serialization error: invalid type: integer `5`, expected a string"},
      {"epic.list", json::array({"a", "b"}),
       "serialization error: invalid length 2, expected fewer elements in array"},
      {"epic.list", nullptr, "serialization error: invalid type: null, expected struct EpicListInput"},
      {"epic.read", json::array(),
       "serialization error: invalid length 0, expected struct EpicReadInput with 1 element"},
      {"epic.read", json::object(), "serialization error: missing field `id`"},
      {"epic.read", {{"id", ""}}, "internal error: invalid id: id must not be empty"},
      {"epic.read", {{"id", "../x"}}, "internal error: invalid id: id must not start with '.'"},
      {"epic.read",
       {{"id", "a/b"}},
       "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      // Found by file name only: alpha.md holds EPIC-007.
      {"epic.read",
       {{"id", "EPIC-007"}},
       "filesystem error at {root}/epics/EPIC-007.md: No such file or directory (os error 2)"},
      {"epic.read", {{"id", "broken"}}, "parse error in {root}/epics/broken.md: missing frontmatter"},
  };
  for (const auto& c : cases) {
    auto out = run(c.op, c.input);
    // ASSERT, not EXPECT, so that a case that unexpectedly succeeds stops here before out.error()
    // is read from a successful result.
    ASSERT_FALSE(out) << c.op << " " << c.input;
    EXPECT_EQ(out.error().message(), rooted(c.message)) << c.op << " " << c.input;
  }
}

// Reads and lists must still succeed after the poison. All five epics are listed, but each
// progress falls back to zeros instead of the counts from setup.
TEST_F(EpicReads, APoisonedIndexGivesZeroProgress) {
  poison();
  const char* zero = R"({"blocked":0,"done_tasks":0,"in_progress":0,"progress_pct":0.0,"total_tasks":0})";
  EXPECT_EQ(run_ok("epic.read", {{"id", "EPIC-001"}})["progress"].dump(), zero);
  const json items = run_ok("epic.list", json::object());
  ASSERT_EQ(items.size(), 5u);
  for (const auto& item : items) EXPECT_EQ(item["progress"].dump(), zero);
}

// The folders are removed first, so the case holds whatever the base fixture created. The second
// pass recreates them empty, and the filtered inputs must also give [].
TEST_F(PlanningReads, MissingOrEmptyFoldersListNothing) {
  const std::vector<std::pair<const char*, json>> cases = {
      {"epic.list", json::object()},      {"epic.list", {{"status", "active"}}},
      {"sprint.list", json::object()},    {"sprint.list", {{"active_only", true}}},
      {"milestone.list", json::object()}, {"milestone.list", {{"after", "2024-01-01"}}},
  };
  for (const char* folder : {"epics", "sprints", "milestones"}) fsys::remove_all(root() / folder);
  for (const auto& [op, input] : cases) EXPECT_EQ(run_ok(op, input), json::array()) << op;
  for (const char* folder : {"epics", "sprints", "milestones"}) fsys::create_directories(root() / folder);
  for (const auto& [op, input] : cases) EXPECT_EQ(run_ok(op, input), json::array()) << op;
}

// A regular file sits where the kind folder belongs, so listing it is expected to fail with a
// not-a-directory error that names the path.
TEST_F(PlanningReads, AKindFolderThatCannotBeListedIsAnError) {
  for (const auto& [op, folder] : {std::pair{"epic.list", "epics"}, std::pair{"sprint.list", "sprints"},
                                   std::pair{"milestone.list", "milestones"}}) {
    // Clears any existing folder first so that put can create a file at that path.
    fsys::remove_all(root() / folder);
    put(folder, "a file where the folder belongs\n");
    auto out = run(op, json::object());
    ASSERT_FALSE(out) << op;
    EXPECT_EQ(out.error().message(), rooted(std::string("filesystem error at {root}/") + folder +
                                            ": Not a directory (os error 20)"));
  }
}

// No reindex: sprint progress is expected to depend only on the dates and the clock in now_.
// SP-010 spans the whole of February 2024, which has 29 days. alpha.md holds a one-day sprint, and
// undated.md has no dates.
class SprintReads : public PlanningReads {
 protected:
  void SetUp() override {
    PlanningReads::SetUp();
    put("sprints/SP-001.md",
        "---\nid: SP-001\nname: Sprint 1\ndescription: First\nstart_date: 2024-03-01\n"
        "end_date: 2024-03-14\nstatus: active\ncreated_at: 2024-02-01T09:00:00Z\n"
        "updated_at: 2024-02-02T09:00:00Z\nowner: me\n---\nGoals\n");
    put("sprints/SP-002.md",
        "---\nid: SP-002\nname: Sprint 2\nstart_date: 2024-03-15\nend_date: 2024-03-28\n---\n");
    put("sprints/SP-010.md",
        "---\nid: SP-010\nname: Sprint 0\nstart_date: 2024-02-01\nend_date: 2024-02-29\n---\n");
    put("sprints/alpha.md",
        "---\nid: SP-007\nname: One day\nstart_date: 2024-03-01\nend_date: 2024-03-01\n---\n");
    put("sprints/undated.md", "---\nid: SP-008\nname: No dates\n---\n");
    put("sprints/SP-004.MD",
        "---\nid: SP-004\nname: Upper\nstart_date: 2024-03-01\nend_date: 2024-03-14\n---\n");
    put("sprints/sub/SP-005.md",
        "---\nid: SP-005\nname: Nested\nstart_date: 2024-03-01\nend_date: 2024-03-14\n---\n");
  }
};

TEST_F(SprintReads, ReadShowsTheViewBodyPathAndCalendarProgress) {
  // Worked numbers: SP-001 runs Mar 1–14 inclusive, 14 days. Mar 8 is day 8, and 8/14 = 57.14,
  // shown as 57.1.
  now_ = at("2024-03-08T12:00:00Z");
  EXPECT_EQ(
      run_ok("sprint.read", {{"id", "SP-001"}}).dump(),
      rooted(R"({"body":"Goals\n","kind":"sprint","metadata":{"created_at":"2024-02-01T09:00:00+00:00",)"
             R"("description":"First","end_date":"2024-03-14","extra":{"owner":"me"},"id":"SP-001",)"
             R"("name":"Sprint 1","start_date":"2024-03-01","status":"active",)"
             R"("updated_at":"2024-02-02T09:00:00+00:00"},"path":"{root}/sprints/SP-001.md",)"
             R"("progress":{"day":8,"is_active":true,"is_overdue":false,"not_started":false,)"
             R"("progress_pct":57.1,"total_days":14}})"));
}

// Before the start the day stays 1 and not_started is set, giving 1/14 = 7.1. On the last day it
// reaches 100.0 and is still active. After the end the day is capped at 14 and is_overdue is set.
TEST_F(SprintReads, ProgressFollowsTheClock) {
  struct Case {
    const char* now;
    const char* progress;
  };
  const Case cases[] = {
      {"2024-02-25T12:00:00Z",
       R"({"day":1,"is_active":false,"is_overdue":false,"not_started":true,"progress_pct":7.1,"total_days":14})"},
      // The UTC date counts: late on the 29th west of UTC is already the 1st.
      {"2024-02-29T23:30:00-05:00",
       R"({"day":1,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":7.1,"total_days":14})"},
      {"2024-02-29T23:59:59Z",
       R"({"day":1,"is_active":false,"is_overdue":false,"not_started":true,"progress_pct":7.1,"total_days":14})"},
      {"2024-03-08T00:00:00Z",
       R"({"day":8,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":57.1,"total_days":14})"},
      {"2024-03-14T23:59:59Z",
       R"({"day":14,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":100.0,"total_days":14})"},
      {"2024-03-20T08:00:00Z",
       R"({"day":14,"is_active":false,"is_overdue":true,"not_started":false,"progress_pct":100.0,"total_days":14})"},
  };
  for (const auto& c : cases) {
    // Assigning now_ changes what the ScopedClock returns for every operation that runs after it.
    now_ = at(c.now);
    EXPECT_EQ(run_ok("sprint.read", {{"id", "SP-001"}})["progress"].dump(), c.progress) << c.now;
    const json items = run_ok("sprint.list", json::object());
    ASSERT_FALSE(items.empty());
    // items[0] is SP-001 because SP-001.md sorts first by file name.
    EXPECT_EQ(items[0]["progress"].dump(), c.progress) << c.now;
  }
}

TEST_F(SprintReads, ListsInFileNameOrderAndFiltersActiveSprints) {
  struct Case {
    const char* now;
    json input;
    Ids ids;
  };
  // SP-008 (no dates), SP-004.MD and sub/SP-005.md are left out. alpha.md's SP-007 comes last by
  // file name.
  const Ids all{"SP-001", "SP-002", "SP-010", "SP-007"};
  // active_only keeps sprints whose dates include the current UTC date. On Mar 1 both SP-001
  // (first day) and the one-day SP-007 match. On Feb 29 only SP-010 matches, on its last day.
  const std::vector<Case> cases = {
      {"2024-03-01T10:00:00Z", json::object(), all},
      {"2024-03-01T10:00:00Z", json::array(), all},
      {"2024-03-01T10:00:00Z", {{"limit", 5}}, all},
      {"2024-03-01T10:00:00Z", {{"active_only", false}}, all},
      // Both bounds inclusive.
      {"2024-03-01T10:00:00Z", {{"active_only", true}}, {"SP-001", "SP-007"}},
      {"2024-03-01T10:00:00Z", json::array({true}), {"SP-001", "SP-007"}},
      {"2024-03-14T10:00:00Z", {{"active_only", true}}, {"SP-001"}},
      {"2024-03-15T10:00:00Z", {{"active_only", true}}, {"SP-002"}},
      {"2024-02-29T10:00:00Z", {{"active_only", true}}, {"SP-010"}},
      {"2024-05-01T10:00:00Z", {{"active_only", true}}, {}},
  };
  for (const auto& c : cases) {
    now_ = at(c.now);
    EXPECT_EQ(ids(run_ok("sprint.list", c.input)), c.ids) << c.now << " " << c.input;
  }
  now_ = at("2024-03-01T10:00:00Z");
  // items[3] is SP-007: a one-day sprint has total_days 1, and on that day it is at day 1 and
  // 100.0.
  const json items = run_ok("sprint.list", json::object());
  EXPECT_EQ(
      items[3].dump(),
      rooted(R"({"created_at":null,"description":null,"end_date":"2024-03-01","extra":{},"id":"SP-007",)"
             R"("name":"One day","path":"{root}/sprints/alpha.md","progress":{"day":1,"is_active":true,)"
             R"("is_overdue":false,"not_started":false,"progress_pct":100.0,"total_days":1},)"
             R"("start_date":"2024-03-01","status":null,"updated_at":null})"));
}

TEST_F(SprintReads, Refusals) {
  struct Case {
    const char* op;
    json input;
    const char* message;
  };
  // A null active_only is refused, while the epic list accepts a null status, because the flag is
  // a plain boolean with a default. Reading "undated" finds undated.md, but its front-matter id
  // SP-008 differs from the requested id, so it is refused.
  const std::vector<Case> cases = {
      {"sprint.list",
       {{"active_only", nullptr}},
       "serialization error: invalid type: null, expected a boolean"},
      {"sprint.list", json::array({true, true}),
       "serialization error: invalid length 2, expected fewer elements in array"},
      {"sprint.list", "x",
       R"(serialization error: invalid type: string "x", expected struct SprintListInput)"},
      {"sprint.read", json::array(),
       "serialization error: invalid length 0, expected struct SprintReadInput with 1 element"},
      {"sprint.read", {{"id", ""}}, "internal error: invalid id: id must not be empty"},
      {"sprint.read", {{"id", "../x"}}, "internal error: invalid id: id must not start with '.'"},
      {"sprint.read",
       {{"id", "a/b"}},
       "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"sprint.read",
       {{"id", "SP-007"}},
       "filesystem error at {root}/sprints/SP-007.md: No such file or directory (os error 2)"},
      // A sprint without dates is no sprint: left out of lists, refused here.
      {"sprint.read",
       {{"id", "undated"}},
       "filesystem error at {root}/sprints/undated.md: holds id SP-008, not undated"},
  };
  for (const auto& c : cases) {
    auto out = run(c.op, c.input);
    // Stops at the first case that succeeds, so error() is never read from a success.
    ASSERT_FALSE(out) << c.op << " " << c.input;
    EXPECT_EQ(out.error().message(), rooted(c.message)) << c.op << " " << c.input;
  }
}

// MS-002's parent is a task id, launch.md holds MS-004 with a lowercase parent, undated.md has no
// date, and MS-006.MD is expected to be skipped.
class MilestoneReads : public PlanningReads {
 protected:
  void SetUp() override {
    PlanningReads::SetUp();
    put("milestones/MS-001.md",
        "---\nid: MS-001\nname: Beta\ndescription: Ship it\ndate: 2024-03-15\nparent_id: EPIC-001\n"
        "project: web\nstatus: planned\ncreated_at: 2024-01-01T00:00:00Z\n"
        "updated_at: 2024-01-02T00:00:00Z\nowner: me\n---\nNotes\n");
    put("milestones/MS-002.md", "---\nid: MS-002\nname: Alpha\ndate: 2024-03-01\nparent_id: T-001\n---\n");
    put("milestones/MS-003.md", "---\nid: MS-003\nname: GA\ndate: 2024-04-01\n---\n");
    put("milestones/launch.md",
        "---\nid: MS-004\nname: Launch\ndate: 2024-03-01\nparent_id: epic-001\n---\n");
    put("milestones/undated.md", "---\nid: MS-005\nname: Someday\n---\n");
    put("milestones/MS-006.MD", "---\nid: MS-006\nname: Upper\ndate: 2024-03-01\n---\n");
  }
};

// A milestone view has no progress key, unlike epics and sprints. Absent optional fields in a list
// entry are expected as null, with an empty extra object.
TEST_F(MilestoneReads, ReadShowsTheViewBodyAndPathWithoutProgress) {
  EXPECT_EQ(
      run_ok("milestone.read", {{"id", "MS-001"}}).dump(),
      rooted(R"({"body":"Notes\n","kind":"milestone","metadata":{"created_at":"2024-01-01T00:00:00+00:00",)"
             R"("date":"2024-03-15","description":"Ship it","extra":{"owner":"me"},"id":"MS-001",)"
             R"("name":"Beta","parent_id":"EPIC-001","project":"web","status":"planned",)"
             R"("updated_at":"2024-01-02T00:00:00+00:00"},"path":"{root}/milestones/MS-001.md"})"));
  // List order is MS-001, MS-002, MS-003, then launch.md's MS-004, so index 2 is MS-003.
  EXPECT_EQ(run_ok("milestone.list", json::object())[2].dump(),
            rooted(R"({"created_at":null,"date":"2024-04-01","description":null,"extra":{},"id":"MS-003",)"
                   R"("name":"GA","parent_id":null,"path":"{root}/milestones/MS-003.md","project":null,)"
                   R"("status":null,"updated_at":null})"));
}

// Both bounds are inclusive. The array form is positional, in the order after, before, parent_id:
// ["2024-03-01", null, "EPIC-001"] keeps only MS-001.
TEST_F(MilestoneReads, DateWindowAndParentFilter) {
  struct Case {
    json input;
    Ids ids;
  };
  const Ids all{"MS-001", "MS-002", "MS-003", "MS-004"};
  // Window Mar 1–15 keeps MS-001 (Mar 15), MS-002 and MS-004 (Mar 1), and drops MS-003 (Apr 1). An
  // inverted window gives nothing. The parent match is exact and case-sensitive.
  const std::vector<Case> cases = {
      {json::object(), all},
      {json::array(), all},
      {{{"after", nullptr}, {"before", nullptr}, {"parent_id", nullptr}}, all},
      {{{"limit", 5}}, all},
      {{{"after", "2024-03-01"}, {"before", "2024-03-15"}}, {"MS-001", "MS-002", "MS-004"}},
      {{{"after", "2024-03-02"}}, {"MS-001", "MS-003"}},
      {{{"before", "2024-02-29"}}, {}},
      {{{"after", "2024-04-01"}, {"before", "2024-03-01"}}, {}},
      {{{"parent_id", "EPIC-001"}}, {"MS-001"}},
      {{{"parent_id", "epic-001"}}, {"MS-004"}},
      {{{"parent_id", "T-001"}, {"before", "2024-02-01"}}, {}},
      {json::array({"2024-03-01", nullptr, "EPIC-001"}), {"MS-001"}},
      {json::array({"2024-03-16"}), {"MS-003"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(run_ok("milestone.list", c.input)), c.ids) << c.input;
  // The path comes from the file name, even though the id MS-004 comes from the front matter.
  EXPECT_EQ(run_ok("milestone.list", json::object())[3]["path"], abs("milestones/launch.md"));
}

TEST_F(MilestoneReads, Refusals) {
  struct Case {
    const char* op;
    json input;
    const char* message;
  };
  // Dates are parsed strictly: Feb 30 is out of range and "March 1" is rejected outright. Four
  // array elements exceed the three list fields.
  const std::vector<Case> cases = {
      {"milestone.list", {{"after", "2024-02-30"}}, "serialization error: input is out of range"},
      {"milestone.list", {{"after", "March 1"}}, "serialization error: input contains invalid characters"},
      {"milestone.list",
       {{"before", 5}},
       "serialization error: invalid type: integer `5`, expected a formatted date string"},
      {"milestone.list", json::array({nullptr, nullptr, nullptr, nullptr}),
       "serialization error: invalid length 4, expected fewer elements in array"},
      {"milestone.read", json::array(),
       "serialization error: invalid length 0, expected struct MilestoneReadInput with 1 element"},
      {"milestone.read", {{"id", ""}}, "internal error: invalid id: id must not be empty"},
      {"milestone.read",
       {{"id", "a/b"}},
       "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"milestone.read",
       {{"id", "MS-004"}},
       "filesystem error at {root}/milestones/MS-004.md: No such file or directory (os error 2)"},
      {"milestone.read",
       {{"id", "undated"}},
       "filesystem error at {root}/milestones/undated.md: holds id MS-005, not undated"},
  };
  for (const auto& c : cases) {
    auto out = run(c.op, c.input);
    ASSERT_FALSE(out) << c.op << " " << c.input;
    EXPECT_EQ(out.error().message(), rooted(c.message)) << c.op << " " << c.input;
  }
}

// Each planning read must be classed read-only, accept any output, and publish exactly this input
// schema.
TEST_F(PlanningReads, ReadOnlyOperationsWithTheirSchemas) {
  struct Case {
    const char* op;
    const char* input_schema;
  };
  // Schema dumps use sorted keys. Only the read inputs list "id" as required, and every list field
  // carries a default.
  const Case cases[] = {
      {"epic.list",
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"status":{"default":null,)"
       R"("description":"Optional status filter — only return epics with this status value.",)"
       R"("type":["string","null"]}},"title":"EpicListInput","type":"object"})"},
      {"epic.read",
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"id":{"type":"string"}},)"
       R"("required":["id"],"title":"EpicReadInput","type":"object"})"},
      {"sprint.list",
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"active_only":{"default":false,)"
       R"("description":"When `true`, only return sprints active today (`start <= today <= end`).",)"
       R"x("type":"boolean"}},"title":"SprintListInput","type":"object"})x"},
      {"sprint.read",
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"id":{"type":"string"}},)"
       R"("required":["id"],"title":"SprintReadInput","type":"object"})"},
      {"milestone.list",
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"after":{"default":null,)"
       R"("description":"Optional inclusive lower bound on milestone `date`.","format":"date",)"
       R"("type":["string","null"]},"before":{"default":null,)"
       R"("description":"Optional inclusive upper bound on milestone `date`.","format":"date",)"
       R"("type":["string","null"]},"parent_id":{"default":null,)"
       R"x("description":"Optional parent (epic/task) filter — only milestones under this id.",)x"
       R"("type":["string","null"]}},"title":"MilestoneListInput","type":"object"})"},
      {"milestone.read",
       R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"id":{"type":"string"}},)"
       R"("required":["id"],"title":"MilestoneReadInput","type":"object"})"},
  };
  for (const auto& c : cases) {
    const Operation& operation = op(c.op);
    EXPECT_EQ(operation.side_effect_class(), runner::SideEffectClass::ReadOnly) << c.op;
    EXPECT_EQ(operation.output_schema(), any_value_schema()) << c.op;
    EXPECT_EQ(operation.input_schema().dump(), c.input_schema) << c.op;
    // A preview with an empty object is expected to succeed and to list no changes, even for the
    // read operations whose schema requires an id.
    auto shown = preview(c.op, json::object());
    ASSERT_TRUE(shown) << c.op;
    EXPECT_TRUE(shown->changes.empty()) << c.op;
  }
}

}  // namespace
}  // namespace vostrel::ops::planning::testing
