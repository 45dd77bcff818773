// What the index of a project holds of the files it could not index.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "index/indexer.h"

namespace vostrel::e2e {

// The files_meta rows of the files that failed to index in the project at
// `root`, as "path|parse_error" lines in path order (test failure when the
// index cannot be read).
inline std::string failed_files(const std::filesystem::path& root) {
  auto indexer = index::indexer::Indexer::open(root);
  EXPECT_TRUE(indexer);
  if (!indexer) return "";
  auto conn = indexer->lock();
  auto select = conn->db().prepare("SELECT path, parse_error FROM files_meta WHERE parsed_ok = 0 ORDER BY path");
  EXPECT_TRUE(select);
  std::string out;
  while (select && *select->step()) out += select->column_text(0) + "|" + select->column_text(1) + "\n";
  return out;
}

}  // namespace vostrel::e2e
