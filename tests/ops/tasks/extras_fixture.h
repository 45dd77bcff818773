// A fixture for the operations on what hangs off a task (checklist,
// comments, attachments, activity): the operations fixture with helpers to
// write and index task files and to look at files and rows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ops/ops_fixture.h"
#include "support/files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks::testing {

using nlohmann::json;
using vostrel::test::read_file;
using vostrel::test::write_file;

inline timestamp::Timestamp at(std::string_view text) { return *timestamp::parse_rfc3339(text); }

class ExtrasTest : public ops::testing::ProjectOpsFixture {
 protected:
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

  std::int64_t audit_rows() { return count("SELECT COUNT(*) FROM audit_log"); }
};

}  // namespace vostrel::ops::tasks::testing
