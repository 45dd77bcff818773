// A fixture for the operations on what hangs off a task (checklist,
// comments, attachments, activity): a real project folder with its index,
// the settings file pointed into the test folder, and helpers to run
// operations and look at files and rows.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index/indexer.h"
#include "ops/audit_writers.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "project/project.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks::testing {

using nlohmann::json;
using vostrel::test::read_file;
using vostrel::test::write_file;

inline timestamp::Timestamp at(std::string_view text) { return *timestamp::parse_rfc3339(text); }

class ExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_path_ = dir_.path() / "settings.json";
    ::setenv("VOSTREL_SETTINGS_PATH", settings_path_.c_str(), 1);
    auto project = project::Project::init(dir_.path() / "proj", "Demo");
    ASSERT_TRUE(project) << project.error().message();
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project),
                                           std::move(*indexer)});
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  const context::OperationContext& ctx() const { return *ctx_; }
  const std::filesystem::path& root() const { return ctx_->project.root; }
  std::filesystem::path task(std::string_view id) const {
    return root() / "tasks" / (std::string(id) + ".md");
  }
  std::filesystem::path sidecar(std::string_view id) const {
    return root() / ".vostrel" / "comments" / (std::string(id) + ".jsonl");
  }

  // Writes a task file with exactly `text` and indexes it.
  void put_task(std::string_view id, const std::string& text) {
    write_file(task(id), text);
    auto indexed = ctx().indexer.upsert_task_path(ctx().project, task(id));
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  // Runs `name` through the runner (which stores the audit entry).
  Result<json> run(std::string_view name, json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {});
    if (!result) return fail(result.error());
    if (auto* read = std::get_if<runner::ReadResult>(&*result)) return read->output;
    return std::get<runner::MutatingResult>(*result).output;
  }

  // Runs `name`'s execute directly, keeping the audit entry it hands over.
  Result<json> execute(std::string_view name, json input, std::optional<audit::AuditEntry>& entry) {
    runner::BufferingAuditWriter writer;
    auto out = op(name).execute(ctx(), std::move(input), writer);
    entry = writer.take();
    return out;
  }

  const Operation& op(std::string_view name) const { return *registry_.get(name); }

  std::int64_t audit_rows() {
    auto conn = ctx_->indexer.lock();
    EXPECT_TRUE(conn);
    auto stmt = conn->db().prepare("SELECT COUNT(*) FROM audit_log");
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(*stmt->step());
    return stmt->column_int64(0);
  }

  test::TempDir dir_;
  std::filesystem::path settings_path_;
  std::optional<context::OperationContext> ctx_;
  registry::Registry registry_ = registry::default_registry();
};

}  // namespace vostrel::ops::tasks::testing
