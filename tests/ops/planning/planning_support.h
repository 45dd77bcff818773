// The operations fixture with a settable clock, for the epic, sprint and
// milestone operations.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ops/audit.h"
#include "ops/ops_fixture.h"
#include "ops/runner.h"
#include "project/entity_kind.h"
#include "project/project.h"
#include "support/files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning::testing {

namespace fsys = std::filesystem;
using nlohmann::json;

inline timestamp::Timestamp at(std::string_view text) { return *timestamp::parse_rfc3339(text); }

class PlanningOps : public ops::testing::ProjectOpsFixture {
 protected:
  std::string file(std::string_view rel) const { return test::read_file(root() / rel); }
  void put(std::string_view rel, std::string_view text) const { test::write_file(root() / rel, text); }
  std::string abs(std::string_view rel) const { return (root() / rel).string(); }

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
      out += std::string(table) + "=" + std::to_string(count(std::string("SELECT COUNT(*) FROM ") + table)) +
             "\n";
    }
    return out;
  }

  // The clock every operation reads.
  timestamp::Timestamp now_ = at("2026-03-01T10:00:00Z");
  timestamp::ScopedClock clock_{[this] { return now_; }};
};

}  // namespace vostrel::ops::planning::testing
