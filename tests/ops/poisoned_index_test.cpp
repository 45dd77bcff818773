// What the audit list, task lists and index maintenance report once the index
// mutex is poisoned; the export, which never touches the index, still works.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/read_fixture.h"

namespace vostrel::ops {
namespace {

using nlohmann::json;

// Every test in this fixture starts with the index mutex already poisoned, because SetUp poisons
// it before the test body runs.
class PoisonedIndex : public testing::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    // The guard `conn` is still held when the exception leaves the block, and the tests below
    // depend on that unwinding to poison the mutex. The empty catch swallows the exception so
    // SetUp itself passes.
    try {
      auto conn = ctx().indexer.lock();
      // The lock must be taken before the throw. If no guard is held, nothing is poisoned and
      // every case below would run normally.
      ASSERT_TRUE(conn);
      throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
  }
};

// The task list reads report only the short message. The audit list and both index maintenance
// operations also add the lock's cause, and the index operations fail the same way in preview and
// in a real run.
TEST_F(PoisonedIndex, OperationsReportThePoisonedMutex) {
  const std::string with_cause =
      "internal error: index mutex poisoned: poisoned lock: another task failed inside";
  struct Case {
    const char* op;
    json input;
    bool preview;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"task.list_by_epic", {{"epic_name", "E"}}, false, "internal error: index mutex poisoned"},
      {"task.list_by_sprint", {{"sprint_name", "S"}}, false, "internal error: index mutex poisoned"},
      {"audit.list", json::object(), false, with_cause},
      {"index.rebuild", json::object(), false, with_cause},
      {"index.rebuild", json::object(), true, with_cause},
      {"index.reconcile", json::object(), false, with_cause},
      {"index.reconcile", json::object(), true, with_cause},
  };
  for (const auto& c : cases) {
    // The second member of the options picks a preview run, the same flag the fixture's preview
    // helper sets to true.
    auto result = runner::execute_op(ctx(), registry_, c.op, c.input, {std::nullopt, c.preview});
    ASSERT_FALSE(result) << c.op;
    EXPECT_EQ(result.error().message(), c.message) << c.op << (c.preview ? " preview" : "");
  }
  // The export runs after every failing case, so its success shows that the mutex stays poisoned
  // only for the operations that take it. The task file gives the export something to read.
  put("tasks/T-001.md", "---\nid: T-001\ntitle: One\n---\n");
  EXPECT_TRUE(run("project.export", {{"format", "ndjson"}}));
}

}  // namespace
}  // namespace vostrel::ops
