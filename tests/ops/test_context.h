// A context on a fresh project folder with a private in-memory index.
#pragma once

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "index/indexer.h"
#include "index/sqlite.h"
#include "ops/context.h"
#include "support/temp_dir.h"

namespace vostrel::ops::testing {

class ContextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto indexer = index::indexer::Indexer::open_at(":memory:");
    ASSERT_TRUE(indexer) << indexer.error().message();
    project::Project project;
    project.root = dir_.path();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(project), std::move(*indexer)});
  }

  const context::OperationContext& ctx() const { return *ctx_; }

  // Number of rows of `table`.
  std::int64_t count(const char* table) {
    auto conn = ctx_->indexer.lock();
    EXPECT_TRUE(conn);
    auto stmt = conn->db().prepare(std::string("SELECT COUNT(*) FROM ") + table);
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(*stmt->step());
    return stmt->column_int64(0);
  }

  test::TempDir dir_;
  std::optional<context::OperationContext> ctx_;
};

// From here on the index connection of `indexer` fails any query that loads
// a value over 4 KiB, such as a large undo record: what a read never loads
// cannot fail it.
inline void refuse_large_values(const index::indexer::Indexer& indexer) {
  auto conn = indexer.lock();
  ASSERT_TRUE(conn);
  sqlite3_limit(conn->db().handle(), SQLITE_LIMIT_LENGTH, 4096);
}

}  // namespace vostrel::ops::testing
