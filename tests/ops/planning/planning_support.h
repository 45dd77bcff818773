// A project with a real index and a settable clock, for the epic, sprint and
// milestone operations.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "index/indexer.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "project/entity_kind.h"
#include "project/project.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning::testing {

namespace fsys = std::filesystem;
using nlohmann::json;

inline timestamp::Timestamp at(std::string_view text) { return *timestamp::parse_rfc3339(text); }

class PlanningOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VOSTREL_SETTINGS_PATH", (dir_.path() / "settings.json").c_str(), 1);
    auto project = project::Project::init(dir_.path() / "proj", "Demo");
    ASSERT_TRUE(project) << project.error().message();
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project),
                                           std::move(*indexer)});
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  const context::OperationContext& ctx() const { return *ctx_; }
  const fsys::path& root() const { return ctx_->project.root; }
  std::string file(std::string_view rel) const { return test::read_file(root() / rel); }
  void put(std::string_view rel, std::string_view text) const { test::write_file(root() / rel, text); }
  std::string abs(std::string_view rel) const { return (root() / rel).string(); }

  // Runs `name` through the runner (audit entry stored); the output.
  Result<json> run(std::string_view name, json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {});
    if (!result) return fail(result.error());
    if (auto* read = std::get_if<runner::ReadResult>(&*result)) return read->output;
    return std::get<runner::MutatingResult>(*result).output;
  }
  json run_ok(std::string_view name, json input) {
    auto out = run(name, input);
    EXPECT_TRUE(out) << name << " " << input.dump() << ": " << out.error().message();
    return out ? *out : json();
  }

  Result<preview::OperationPreview> preview(std::string_view name, json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {std::nullopt, true});
    if (!result) return fail(result.error());
    return std::get<preview::OperationPreview>(*result);
  }

  const Operation& op(std::string_view name) const { return *registry_.get(name); }

  std::uint64_t counter(project::EntityKind kind) const {
    auto project = project::Project::load(root());
    EXPECT_TRUE(project);
    return project::counter(project->record.counters, kind);
  }
  void set_counter(project::EntityKind kind, std::uint64_t value) const {
    auto project = project::Project::load(root());
    ASSERT_TRUE(project);
    project::counter(project->record.counters, kind) = value;
    ASSERT_TRUE(project->save());
  }

  std::int64_t count(const std::string& sql) {
    auto conn = ctx_->indexer.lock();
    EXPECT_TRUE(conn);
    auto stmt = conn->db().prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message();
    EXPECT_TRUE(*stmt->step());
    return stmt->column_int64(0);
  }
  // Index rows of one table keyed by `path`.
  std::int64_t rows(const std::string& table, const std::string& path) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE path = '" + path + "'");
  }

  // The newest audit entries, newest first.
  std::vector<audit::AuditEntry> audit_entries() {
    auto conn = ctx_->indexer.lock();
    EXPECT_TRUE(conn);
    auto entries = audit::list_audit(conn->db(), audit::AuditFilter{});
    EXPECT_TRUE(entries);
    return entries ? *entries : std::vector<audit::AuditEntry>{};
  }
  audit::AuditEntry last_entry() {
    auto entries = audit_entries();
    EXPECT_FALSE(entries.empty());
    return entries.empty() ? audit::AuditEntry{} : entries.front();
  }

  // Everything a refused operation must leave alone: every file under the
  // root but the index database (path and bytes), and the row counts of the
  // planning tables, files_meta and the audit log.
  std::string snapshot() {
    std::string out;
    std::map<std::string, std::string> files;
    for (const auto& entry : fsys::recursive_directory_iterator(root())) {
      const auto rel = fsys::relative(entry.path(), root()).string();
      if (rel.starts_with(".vostrel")) continue;
      files[rel] = entry.is_regular_file() ? test::read_file(entry.path()) : "<folder>";
    }
    for (const auto& [rel, bytes] : files) out += rel + "\n" + bytes + "\n";
    for (const char* table : {"epics", "sprints", "milestones", "files_meta", "audit_log"}) {
      out += std::string(table) + "=" + std::to_string(count(std::string("SELECT COUNT(*) FROM ") + table)) + "\n";
    }
    return out;
  }

  // The clock every operation reads.
  timestamp::Timestamp now_ = at("2026-03-01T10:00:00Z");
  timestamp::ScopedClock clock_{[this] { return now_; }};

  test::TempDir dir_;
  std::optional<context::OperationContext> ctx_;
  registry::Registry registry_ = registry::default_registry();
};

}  // namespace vostrel::ops::planning::testing
