// A real project folder with its own index for the explorer operations, and
// the check that the live index agrees with one rebuilt from the files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "index/indexer.h"
#include "ops/audit_writers.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "project/project.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::ops::explorer::testing {

namespace fsys = std::filesystem;
using nlohmann::json;

class ExplorerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VOSTREL_SETTINGS_PATH", (dir_.path() / "settings.json").c_str(), 1);
    auto project = project::Project::init(dir_.path() / "proj", "Demo");
    ASSERT_TRUE(project) << project.error().message();
    fsys::create_directories(project->root / "docs");
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project),
                                           std::move(*indexer)});
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  const context::OperationContext& ctx() const { return *ctx_; }
  const fsys::path& root() const { return ctx_->project.root; }
  fsys::path docs() const { return root() / "docs"; }
  std::string docs_text() const { return docs().string(); }

  // Writes `text` to docs/<rel>, creating folders, and indexes it.
  void add_doc(const std::string& rel, std::string_view text) {
    test::write_file(docs() / rel, text);
    auto indexed = ctx_->indexer.upsert_doc_path(ctx_->project, docs() / rel);
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  // Runs `name` through the runner and returns its output.
  Result<json> run(std::string_view name, json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {});
    if (!result) return fail(result.error());
    if (auto* read = std::get_if<runner::ReadResult>(&*result)) return read->output;
    return std::get<runner::MutatingResult>(*result).output;
  }

  // Executes one operation directly, keeping its audit entry.
  Result<json> execute(std::string_view name, json input, std::optional<audit::AuditEntry>& entry) {
    runner::BufferingAuditWriter writer;
    auto out = registry_.get(name)->execute(ctx(), std::move(input), writer);
    entry = writer.take();
    return out;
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

  test::TempDir dir_;
  std::optional<context::OperationContext> ctx_;
  registry::Registry registry_ = registry::default_registry();
};

}  // namespace vostrel::ops::explorer::testing
