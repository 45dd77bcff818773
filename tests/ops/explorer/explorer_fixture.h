// The operations fixture for the explorer operations, with helpers for the
// documents folder, and the check that the live index agrees with one
// rebuilt from the files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index/indexer.h"
#include "ops/ops_fixture.h"
#include "support/files.h"

namespace vostrel::ops::explorer::testing {

namespace fsys = std::filesystem;
using nlohmann::json;

class ExplorerFixture : public ops::testing::ProjectOpsFixture {
 protected:
  fsys::path docs() const { return root() / "docs"; }
  std::string docs_text() const { return docs().string(); }

  // Writes `text` to docs/<rel>, creating folders, and indexes it.
  void add_doc(const std::string& rel, std::string_view text) {
    test::write_file(docs() / rel, text);
    auto indexed = ctx_->indexer.upsert_doc_path(ctx_->project, docs() / rel);
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  Status undo(std::string_view name, std::string_view bytes) {
    return registry_.get(name)->undo(ctx(), bytes);
  }

  Result<preview::OperationPreview> preview(std::string_view name, json input) {
    return registry_.get(name)->preview(ctx(), std::move(input));
  }

  // Every entry under `folder` (links not followed, the index folder left out) with a file's bytes or a
  // link's target, to show that a refused operation changed nothing.
  static std::map<std::string, std::string> files_under(const fsys::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (fsys::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
      const auto& path = it->path();
      if (path.filename() == ".vostrel") {  // the index, which operations do change
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink()) {
        out[path.string()] = "-> " + fsys::read_symlink(path).string();
      } else if (it->is_directory()) {
        out[path.string()] = "/";
      } else {
        out[path.string()] = test::read_file(path);
      }
    }
    return out;
  }

  // The document rows of an index, as comparable text: path, title, body and
  // hash of each document, and each file record with its kind and outcome.
  static std::vector<std::string> snapshot(const index::indexer::Indexer& indexer) {
    std::vector<std::string> rows;
    auto conn = indexer.lock();
    EXPECT_TRUE(conn);
    for (const char* sql :
         {"SELECT 'doc', path, COALESCE(title, '-'), body, content_hash FROM docs ORDER BY path",
          "SELECT 'file', path, kind, content_hash, parsed_ok FROM files_meta ORDER BY path"}) {
      auto stmt = conn->db().prepare(sql);
      EXPECT_TRUE(stmt);
      while (*stmt->step()) {
        std::string row;
        for (int i = 0; i < 5; ++i) row += stmt->column_text(i) + "|";
        rows.push_back(row);
      }
    }
    return rows;
  }

  // True when the live index holds exactly what a rebuild from the files gives.
  ::testing::AssertionResult index_agrees_with_rebuild() {
    auto fresh = index::indexer::Indexer::open_at(":memory:");
    if (!fresh) return ::testing::AssertionFailure() << fresh.error().message();
    if (auto built = fresh->full_reindex(ctx_->project); !built) {
      return ::testing::AssertionFailure() << built.error().message();
    }
    const auto live = snapshot(ctx_->indexer);
    const auto rebuilt = snapshot(*fresh);
    if (live == rebuilt) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "live index:\n";
    for (const auto& row : live) failure << "  " << row << "\n";
    failure << "rebuilt index:\n";
    for (const auto& row : rebuilt) failure << "  " << row << "\n";
    return failure;
  }
};

}  // namespace vostrel::ops::explorer::testing
