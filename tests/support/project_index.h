// Reading the index of a project on disk from a test, as a program sharing
// it would. Header-only; include only from test programs that link the
// index module.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "index/indexer.h"
#include "index/sqlite.h"

namespace vostrel::test {

// Runs `read` with the database of the index of the project at `root`,
// holding the index's lock. An index that cannot be opened or locked fails
// the test, and `read` is not run.
template <class Read>
void with_project_index(const std::filesystem::path& root, Read&& read) {
  auto indexer = index::indexer::Indexer::open(root);
  ASSERT_TRUE(indexer) << indexer.error().message();
  auto conn = indexer->lock();
  ASSERT_TRUE(conn) << conn.error().message();
  read(conn->db());
}

}  // namespace vostrel::test
