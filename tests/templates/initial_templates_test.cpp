/*
 * Tests the six templates a new project gets under .vostrel/templates. copy_initial_templates
 * writes them byte for byte from the embedded store, where they sit under "starter/", keeps any
 * file already there and reports the folder it cannot create. The remaining tests read the
 * embedded templates directly. Doc templates must open with their descriptive front matter. Task
 * templates, once their placeholders are filled, must parse as tasks with the expected status,
 * priority and tags.
 */
#include <string>

#include <gtest/gtest.h>

#include "embedded/embedded.h"
#include "parser/reader.h"
#include "support/temp_dir.h"
#include "templates/starter.h"
#include "templates/tree.h"

namespace vostrel::templates::starter {
namespace {

using templates::test::files_below;
using templates::test::read_file;
using templates::test::write_file;

// Paths relative to the templates folder; the embedded copy of each sits at "starter/" plus the
// same path.
const char* const kTemplates[] = {"doc/onboarding.md",     "doc/readme.md",  "task/bug-report.md",
                                  "task/meeting-notes.md", "task/sprint.md", "task/weekly-review.md"};

TEST(CopyInitialTemplates, WritesTheSixTemplatesUnchanged) {
  vostrel::test::TempDir dir;
  ASSERT_TRUE(copy_initial_templates(dir.path()));
  auto files = files_below(dir.path() / ".vostrel" / "templates");
  ASSERT_EQ(files.size(), 6u);
  for (const char* name : kTemplates) {
    auto bundled = embedded::find_file(std::string("starter/") + name);
    ASSERT_TRUE(bundled) << name;
    // files is keyed by path relative to .vostrel/templates, so each entry compares directly with
    // the embedded bytes.
    EXPECT_EQ(files[name], *bundled) << name;
  }
  // Template variables are filled when a template is used, not at copy time.
  EXPECT_NE(files["task/meeting-notes.md"].find("## Meeting · {{date}}\n"), std::string::npos);
  EXPECT_NE(files["task/weekly-review.md"].find("## Week of {{date}}\n"), std::string::npos);
}

TEST(CopyInitialTemplates, KeepsExistingTemplates) {
  vostrel::test::TempDir dir;
  ASSERT_TRUE(copy_initial_templates(dir.path()));
  auto sprint = dir.path() / ".vostrel" / "templates" / "task" / "sprint.md";
  write_file(sprint, "my own sprint template\n");
  auto before = files_below(dir.path());
  // The second call rewrites neither the edited template nor any other file.
  ASSERT_TRUE(copy_initial_templates(dir.path()));
  EXPECT_EQ(files_below(dir.path()), before);
  EXPECT_EQ(read_file(sprint), "my own sprint template\n");
}

TEST(CopyInitialTemplates, FailsOnAFolderThatCannotBeCreated) {
  vostrel::test::TempDir dir;
  write_file(dir.path() / ".vostrel" / "templates", "not a folder");
  auto result = copy_initial_templates(dir.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), error::ErrorKind::Fs);
  // A file at .vostrel/templates blocks its subfolders; the error names the task subfolder beneath
  // it.
  EXPECT_EQ(result.error().path(), (dir.path() / ".vostrel" / "templates" / "task").string());
}

// The doc templates describe themselves in their front matter.
TEST(InitialTemplates, DocTemplatesCarryTheirDescription) {
  struct Case {
    const char* name;
    const char* front_matter;
    const char* heading;
  };
  const Case cases[] = {
      {"doc/onboarding.md",
       "---\nlabel: Onboarding\nkind: doc\ndescription: New-teammate onboarding guide\n---\n",
       "# Onboarding · {{title}}\n"},
      {"doc/readme.md", "---\nlabel: README\nkind: doc\ndescription: Project root README\n---\n",
       "# {{title}}\n\n{{summary}}\n"},
  };
  for (const auto& c : cases) {
    std::string text(*embedded::find_file(std::string("starter/") + c.name));
    // The heading must follow the front matter directly, with no blank line between them.
    EXPECT_TRUE(text.starts_with(std::string(c.front_matter) + c.heading)) << c.name;
  }
}

// A task template with its variables filled in is a valid task file.
TEST(InitialTemplates, TaskTemplatesBecomeValidTasks) {
  // The status slug, priority and tags that each task template must carry once filled.
  struct Case {
    const char* name;
    const char* status;
    parser::task::TaskPriority priority;
    std::vector<std::string> tags;
  };
  using parser::task::TaskPriority;
  const Case cases[] = {
      {"task/bug-report.md", "todo", TaskPriority::High, {"bug"}},
      {"task/meeting-notes.md", "in-progress", TaskPriority::Medium, {"meeting"}},
      {"task/sprint.md", "todo", TaskPriority::High, {"sprint"}},
      {"task/weekly-review.md", "in-progress", TaskPriority::Medium, {"review", "weekly"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text(*embedded::find_file(std::string("starter/") + c.name));
    EXPECT_TRUE(text.starts_with("---\nid: {{id}}\ntitle: {{title}}\n"));
    // Both timestamps are the last front-matter fields, right before the closing marker.
    EXPECT_NE(text.find("\ncreated_at: {{now}}\nupdated_at: {{now}}\n---\n"), std::string::npos);
    for (auto [var, value] : {std::pair{"{{id}}", "T-042"}, std::pair{"{{title}}", "Filled in"},
                              std::pair{"{{now}}", "2024-03-09T10:00:00Z"}}) {
      // Each search restarts at the front; the loop ends because no filled value contains its own
      // placeholder.
      for (auto at = text.find(var); at != std::string::npos; at = text.find(var)) {
        text.replace(at, std::string(var).size(), value);
      }
    }
    auto task = parser::parse_str(text, c.name);
    ASSERT_TRUE(task) << task.error().message();
    EXPECT_EQ(task->metadata.id.str(), "T-042");
    EXPECT_EQ(task->metadata.status.slug, c.status);
    EXPECT_EQ(task->metadata.priority, c.priority);
    EXPECT_EQ(task->metadata.tags, c.tags);
    // Every front-matter key the template uses must be one the task parser knows, so none are left
    // over as extra fields.
    EXPECT_TRUE(task->metadata.extra.empty());
  }
}

}  // namespace
}  // namespace vostrel::templates::starter
