// The starter projects, once copied, are ordinary project files: every entity
// file reads with the store's readers and is already in the writers' exact
// form, names and identifiers refer to entities that exist, and the seed
// dates put the plan around the day of copying.
#include <chrono>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "parser/doc.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/reader.h"
#include "parser/sprint.h"
#include "parser/task_writer.h"
#include "support/temp_dir.h"
#include "templates/starter.h"
#include "templates/tree.h"

namespace vostrel::templates::starter {
namespace {

using namespace std::chrono;
using templates::test::files_below;

// 10:15 on the same day as kToday, so a date equal to kToday counts as the day of copying.
const timestamp::Timestamp kNow = sys_days{2024y / March / 9} + 10h + 15min;
const timestamp::Date kToday = 2024y / March / 9;

// Every file of the starter as copied at kNow; each starter is copied once
// for all the tests (a copy syncs every file it writes).
const std::map<std::string, std::string>& copied(const std::string& starter) {
  // Keyed by starter name and kept for the whole run, so the three parameterized suites copy each
  // starter only once.
  static std::map<std::string, std::map<std::string, std::string>> cache;
  auto it = cache.find(starter);
  if (it == cache.end()) {
    // files_below reads every byte into the cache before dir leaves this block, so later tests
    // never touch the folder.
    vostrel::test::TempDir dir;
    // For this block the copy takes its current time from the lambda, which makes seed dates
    // resolve against kNow.
    timestamp::ScopedClock clock([] { return kNow; });
    auto result = copy_project_starter(dir.path(), starter);
    // EXPECT rather than ASSERT, because this function returns a reference. A failed copy still
    // caches whatever files were written.
    EXPECT_TRUE(result) << result.error().message();
    it = cache.emplace(starter, files_below(dir.path())).first;
  }
  return it->second;
}

class StarterContent : public ::testing::TestWithParam<const char*> {
 protected:
  // Each test gets its own copy of the cached map for the starter named by the parameter.
  void SetUp() override { files_ = copied(GetParam()); }

  // Files of one folder ("tasks/...") with their bytes.
  std::map<std::string, std::string> in(const std::string& folder) const {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : files_) {
      // The trailing slash keeps "doc" from matching "docs/..." and matches only paths inside the
      // folder.
      if (path.starts_with(folder + "/")) out[path] = bytes;
    }
    return out;
  }

  std::map<std::string, std::string> files_;
};

// Every planning file must parse and serialize back to its exact bytes. Epics run first because
// their ids are needed later to check milestone parents.
TEST_P(StarterContent, PlanningFilesReadAndAreInWriterForm) {
  std::set<std::string> epic_ids;
  for (const auto& [path, text] : in("epics")) {
    auto epic = parser::parse_epic_str(text, path);
    ASSERT_TRUE(epic) << epic.error().message();
    EXPECT_EQ(parser::epic::serialize_epicfile(*epic), text) << path;
    // The file name must be the epic's own id, as in "epics/<id>.md".
    EXPECT_EQ(path, "epics/" + epic->metadata.id.str() + ".md");
    EXPECT_TRUE(epic->metadata.code && epic->metadata.color && epic->metadata.status) << path;
    EXPECT_TRUE(*epic->metadata.status == "active" || *epic->metadata.status == "planning") << path;
    epic_ids.insert(epic->metadata.id.str());
  }
  for (const auto& [path, text] : in("sprints")) {
    auto sprint = parser::parse_sprint_str(text, path);
    ASSERT_TRUE(sprint) << sprint.error().message();
    EXPECT_EQ(parser::sprint::serialize_sprintfile(*sprint), text) << path;
    const auto& m = sprint->metadata;
    ASSERT_TRUE(m.status) << path;
    // Sprints sit around the day of copying.
    if (*m.status == "completed") {
      EXPECT_LT(m.end_date, kToday) << path;
    } else if (*m.status == "active") {
      EXPECT_TRUE(m.start_date <= kToday && kToday <= m.end_date) << path;
    } else {
      EXPECT_EQ(*m.status, "planned") << path;
      EXPECT_GT(m.start_date, kToday) << path;
    }
  }
  for (const auto& [path, text] : in("milestones")) {
    auto milestone = parser::parse_milestone_str(text, path);
    ASSERT_TRUE(milestone) << milestone.error().message();
    EXPECT_EQ(parser::milestone::serialize_milestonefile(*milestone), text) << path;
    const auto& m = milestone->metadata;
    ASSERT_TRUE(m.parent_id) << path;
    EXPECT_TRUE(epic_ids.contains(m.parent_id->str())) << path;
    // A milestone dated before today is completed, and one dated today or later is planned.
    EXPECT_EQ(m.status, m.date < kToday ? "completed" : "planned") << path;
  }
}

TEST_P(StarterContent, TasksReadAndReferToExistingEntities) {
  std::set<std::string> epic_names, sprint_names, task_ids;
  // Parse results are dereferenced unchecked here; PlanningFilesReadAndAreInWriterForm asserts
  // that they parse.
  for (const auto& [path, text] : in("epics"))
    epic_names.insert(parser::parse_epic_str(text, path)->metadata.name);
  for (const auto& [path, text] : in("sprints"))
    sprint_names.insert(parser::parse_sprint_str(text, path)->metadata.name);
  std::map<std::string, parser::task::TaskMetadata> tasks;
  for (const auto& [path, text] : in("tasks")) {
    auto task = parser::parse_str(text, path);
    ASSERT_TRUE(task) << task.error().message();
    // A task must round-trip to its exact bytes and live at "tasks/<id>.md".
    EXPECT_EQ(parser::task::serialize_taskfile(*task), text) << path;
    EXPECT_EQ(path, "tasks/" + task->metadata.id.str() + ".md");
    tasks.emplace(task->metadata.id.str(), task->metadata);
  }
  // Only the personal starter leaves out story points; the other starters give them on every task.
  bool personal = std::string(GetParam()) == "personal";
  std::map<std::string, int> statuses;
  for (const auto& [id, m] : tasks) {
    SCOPED_TRACE(id);
    ++statuses[m.status.slug];
    EXPECT_TRUE(m.description);
    EXPECT_FALSE(m.tags.empty());
    EXPECT_FALSE(m.assignees.empty());
    ASSERT_TRUE(m.created_at && m.updated_at);
    EXPECT_LE(*m.created_at, *m.updated_at);
    EXPECT_LT(*m.updated_at, kNow);
    // completed_at is present exactly when the status counts as done.
    EXPECT_EQ(m.completed_at.has_value(), m.status.is_done());
    EXPECT_EQ(m.story_points.has_value(), !personal);
    // An empty extra means no front-matter key outside the known task fields.
    EXPECT_TRUE(m.extra.empty());
    if (m.epic) {
      EXPECT_TRUE(epic_names.contains(*m.epic)) << *m.epic;
    }
    if (m.sprint) {
      EXPECT_TRUE(sprint_names.contains(*m.sprint)) << *m.sprint;
    }
    // Dependencies must name task ids from this same starter.
    for (const auto& dep : m.depends_on) EXPECT_TRUE(tasks.contains(dep)) << dep;
  }
  for (const auto& [status, count] : statuses) {
    // "review" is allowed only in the sample starter.
    EXPECT_TRUE(std::set<std::string>({"todo", "in-progress", "blocked", "done"}).contains(status) ||
                (status == "review" && std::string(GetParam()) == "sample"))
        << status;
  }
  // Each starter has exactly one blocked task, and only the sample starter has exactly one task in
  // review.
  EXPECT_EQ(statuses["blocked"], 1);
  EXPECT_EQ(statuses["review"], std::string(GetParam()) == "sample" ? 1 : 0);
}

// Documents must parse with a non-empty title and carry no front matter, so the parsed body equals
// the whole file.
TEST_P(StarterContent, DocumentsHaveATitleAndNoFrontMatter) {
  auto docs = in("docs");
  ASSERT_FALSE(docs.empty());
  for (const auto& [path, text] : docs) {
    auto doc = parser::doc::parse_doc_str(text, path);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_TRUE(doc->title && !doc->title->empty()) << path;
    EXPECT_EQ(doc->body, text) << path;
    // Wikilinks point at documents of the same starter.
    for (auto at = text.find("[["); at != std::string::npos; at = text.find("[[", at + 2)) {
      auto end = text.find("]]", at);
      // An opening "[[" with no closing "]]" fails the document.
      ASSERT_NE(end, std::string::npos) << path;
      std::string target = "docs/" + text.substr(at + 2, end - at - 2) + ".md";
      EXPECT_TRUE(files_.contains(target)) << path << " links to " << target;
    }
  }
}

// Each starter runs through every StarterContent test, with the name passed as GetParam().
INSTANTIATE_TEST_SUITE_P(Starters, StarterContent, ::testing::Values("sample", "personal", "marketing"));

}  // namespace
}  // namespace vostrel::templates::starter
