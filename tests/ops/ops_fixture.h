// A context on a freshly initialised project (templates, docs folder and
// all) with its own index, the settings file pointed into the test folder,
// and helpers to run operations by name or directly. The operation tests'
// fixtures build on it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index/indexer.h"
#include "index/sqlite.h"
#include "ops/audit_writers.h"
#include "ops/context.h"
#include "ops/operation.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "project/project.h"
#include "support/temp_dir.h"

namespace vostrel::ops::testing {

class ProjectOpsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never the user's settings file.
    settings_path_ = dir_.path() / "settings.json";
    ::setenv("VOSTREL_SETTINGS_PATH", settings_path_.c_str(), 1);
    auto project = project::Project::init(dir_.path() / project_folder_name(), "Demo");
    ASSERT_TRUE(project) << project.error().message();
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project), std::move(*indexer)});
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  // The name of the project's folder inside the test folder.
  virtual std::string project_folder_name() const { return "proj"; }

  const context::OperationContext& ctx() const { return *ctx_; }
  const std::filesystem::path& root() const { return ctx_->project.root; }

  const Operation& op(std::string_view name) const { return *registry_.get(name); }

  // Runs `name` through the runner (which stores the audit entry); the
  // output of a read or mutating result.
  Result<nlohmann::json> run(std::string_view name, nlohmann::json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {});
    if (!result) return fail(result.error());
    if (auto* read = std::get_if<runner::ReadResult>(&*result)) return read->output;
    return std::get<runner::MutatingResult>(*result).output;
  }

  // Executes `op` directly, keeping the audit entry it handed over (if any)
  // in `entry`.
  Result<nlohmann::json> execute(const Operation& op, nlohmann::json input,
                                 std::optional<audit::AuditEntry>& entry) {
    runner::BufferingAuditWriter writer;
    auto out = op.execute(ctx(), std::move(input), writer);
    entry = writer.take();
    return out;
  }
  Result<nlohmann::json> execute(std::string_view name, nlohmann::json input,
                                 std::optional<audit::AuditEntry>& entry) {
    return execute(op(name), std::move(input), entry);
  }
  // The same, keeping the audit entry in `entry_`.
  Result<nlohmann::json> execute(const Operation& op, nlohmann::json input) {
    return execute(op, std::move(input), entry_);
  }

  // The undo bytes of the last executed operation's audit entry.
  std::string undo_bytes() const {
    EXPECT_TRUE(entry_ && entry_->undo_data);
    return entry_ && entry_->undo_data ? *entry_->undo_data : std::string();
  }

  // The first column of the first row of `sql`, with `bound` as its
  // parameter when given.
  std::int64_t count(const std::string& sql, const std::string& bound = {}) {
    auto conn = ctx_->indexer.lock();
    EXPECT_TRUE(conn);
    auto stmt = conn->db().prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message();
    if (!bound.empty()) stmt->bind_text(1, bound);
    EXPECT_TRUE(*stmt->step());
    return stmt->column_int64(0);
  }

  vostrel::test::TempDir dir_;
  std::filesystem::path settings_path_;
  std::optional<context::OperationContext> ctx_;
  registry::Registry registry_ = registry::default_registry();
  std::optional<audit::AuditEntry> entry_;
};

}  // namespace vostrel::ops::testing
