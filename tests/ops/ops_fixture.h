// A context on a freshly initialised project (templates, docs folder and
// all) with its own index, and helpers to run operations directly.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index/indexer.h"
#include "index/sqlite.h"
#include "ops/audit_writers.h"
#include "ops/context.h"
#include "ops/operation.h"
#include "project/project.h"
#include "support/temp_dir.h"

namespace vostrel::ops::testing {

class ProjectOpsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VOSTREL_SETTINGS_PATH", (dir_.path() / "settings.json").c_str(), 1);
    auto project = project::Project::init(dir_.path() / "proj", "Demo");
    ASSERT_TRUE(project) << project.error().message();
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project), std::move(*indexer)});
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  const context::OperationContext& ctx() const { return *ctx_; }
  const std::filesystem::path& root() const { return ctx_->project.root; }

  // Executes `op`, keeping the audit entry it handed over (if any).
  Result<nlohmann::json> execute(const Operation& op, nlohmann::json input) {
    runner::BufferingAuditWriter writer;
    auto out = op.execute(ctx(), std::move(input), writer);
    entry_ = writer.take();
    return out;
  }

  // The undo bytes of the last executed operation's audit entry.
  std::string undo_bytes() const {
    EXPECT_TRUE(entry_ && entry_->undo_data);
    return entry_ && entry_->undo_data ? *entry_->undo_data : std::string();
  }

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
  std::optional<context::OperationContext> ctx_;
  std::optional<audit::AuditEntry> entry_;
};

}  // namespace vostrel::ops::testing
