// "audit.list": filters, paging, order and the entry's wire shape.
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/sqlite.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/reads/audit_list.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "ops/test_context.h"

namespace vostrel::ops::reads {
namespace {

using nlohmann::json;

class AuditList : public testing::ContextFixture {
 protected:
  // Locks the indexer's connection, opens an immediate transaction and writes every entry before
  // one commit. An ASSERT failure here returns only from this helper, so the calling test goes on
  // with whatever rows were committed.
  void insert(const std::vector<audit::AuditEntry>& entries) {
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    auto tx = index::sqlite::Transaction::begin_immediate(conn->db());
    ASSERT_TRUE(tx);
    for (const auto& e : entries) ASSERT_TRUE(audit::insert_audit(conn->db(), e));
    ASSERT_TRUE(tx->commit());
  }

  // Every entry shares the op name "task.update", the "hash" text and the one changed file path.
  // Only id, timestamp, actor and undo data differ, so an op_name filter of "task.update" matches
  // all of them.
  static audit::AuditEntry entry(std::string id, std::string timestamp, std::string actor = "cli",
                                 std::optional<std::string> undo = std::nullopt) {
    return audit::AuditEntry{std::move(id),        "task.update",         std::move(actor), "hash",
                             std::move(timestamp), {"/p/tasks/T-001.md"}, std::move(undo)};
  }

  // `n` entries one second apart, "e-00000" oldest.
  void insert_numbered(int n) {
    std::vector<audit::AuditEntry> entries;
    for (int i = 0; i < n; ++i) {
      // "e-%05d" takes 7 characters for any i below 100000, and the timestamp takes 25, so both
      // fit their buffers with room for the terminator.
      char id[16], ts[40];
      std::snprintf(id, sizeof id, "e-%05d", i);
      // Hours, minutes and seconds come from i. For example, i = 150 gives 00:02:30 and i = 1000
      // gives 00:16:40. Because ids are zero-padded, id order and time order agree.
      std::snprintf(ts, sizeof ts, "2025-01-01T%02d:%02d:%02d+00:00", i / 3600, i / 60 % 60, i % 60);
      entries.push_back(entry(id, ts));
    }
    insert(entries);
  }

  // Runs the op through the runner with default options and takes the output from the ReadResult
  // alternative. std::get throws if the runner hands back any other alternative.
  Result<json> list(json input) {
    auto result = runner::execute_op(ctx(), reg_, "audit.list", std::move(input), {});
    if (!result) return fail(result.error());
    return std::get<runner::ReadResult>(*result).output;
  }

  // On an error it records a non-fatal failure and returns an empty list, so the caller's own
  // comparison fails too.
  std::vector<std::string> ids(json input) {
    auto out = list(input);
    EXPECT_TRUE(out) << input << ": " << out.error().message();
    std::vector<std::string> got;
    if (out) {
      for (const auto& e : *out) got.push_back(e["id"]);
    }
    return got;
  }

  registry::Registry reg_ = registry::default_registry();
};

// With 150 rows the default page holds 100, newest first: e-00149 down to e-00050. An empty
// positional array and explicit nulls decode to the same defaults as an empty object.
TEST_F(AuditList, DefaultPageIsTheNewestHundred) {
  insert_numbered(150);
  auto got = ids(json::object());
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.front(), "e-00149");
  EXPECT_EQ(got.back(), "e-00050");
  EXPECT_EQ(ids(json::array()), got);
  EXPECT_EQ(ids({{"limit", nullptr}, {"offset", nullptr}}), got);
}

TEST_F(AuditList, LimitAndOffsetAreClampedNeverWrapped) {
  insert_numbered(1001);
  struct Case {
    json input;
    std::size_t count;
    const char* first;
  };
  // The newest of the 1001 rows is e-01000. Limit 0 still yields one row and 5000 yields 1000, so
  // the limit is held between 1 and 1000. Limit 3 with offset 2 skips e-01000 and e-00999. Offset
  // 1000 leaves only the oldest row. With the largest uint64 limit and offset 1, the page is 1000
  // rows starting at e-00999.
  const std::vector<Case> cases = {
      {{{"limit", 0}}, 1, "e-01000"},
      {{{"limit", 5000}}, 1000, "e-01000"},
      {{{"limit", 3}, {"offset", 2}}, 3, "e-00998"},
      {{{"offset", 1000}}, 1, "e-00000"},
      {{{"offset", 1001}}, 0, nullptr},
      // Above INT64_MAX: an empty page, not the first one.
      {{{"offset", std::uint64_t{1} << 63}}, 0, nullptr},
      {{{"offset", std::numeric_limits<std::uint64_t>::max()}}, 0, nullptr},
      {{{"limit", std::numeric_limits<std::uint64_t>::max()}, {"offset", 1}}, 1000, "e-00999"},
  };
  // The size is asserted first so that front() is never called on an empty page.
  for (const auto& c : cases) {
    auto got = ids(c.input);
    ASSERT_EQ(got.size(), c.count) << c.input;
    if (c.first) {
      EXPECT_EQ(got.front(), c.first) << c.input;
    }
  }
}

// Three rows share 10:00:00 and come back by id descending (c, b, a) between the newer 2025-01-02
// row and the older 2024 row with fractional seconds.
TEST_F(AuditList, NewestFirstAndEqualTimesByIdDescending) {
  insert({entry("0190a000-0000-7000-8000-00000000000a", "2025-01-01T10:00:00+00:00"),
          entry("0190a000-0000-7000-8000-00000000000c", "2025-01-01T10:00:00+00:00"),
          entry("0190a000-0000-7000-8000-00000000000b", "2025-01-01T10:00:00+00:00"),
          entry("0190a000-0000-7000-8000-000000000001", "2025-01-02T00:00:00+00:00"),
          entry("0190a000-0000-7000-8000-0000000000ff", "2024-12-31T23:59:59.999+00:00")});
  EXPECT_EQ(ids(json::object()), (std::vector<std::string>{
                                     "0190a000-0000-7000-8000-000000000001",
                                     "0190a000-0000-7000-8000-00000000000c",
                                     "0190a000-0000-7000-8000-00000000000b",
                                     "0190a000-0000-7000-8000-00000000000a",
                                     "0190a000-0000-7000-8000-0000000000ff",
                                 }));
}

// An actor filter of "mcp" matches nothing, so actor is compared whole, not as a prefix. Equal
// since and until bounds select b, so both bounds include their endpoint.
TEST_F(AuditList, FiltersCompareTextExactly) {
  insert({entry("a", "2025-03-01T00:00:00+00:00", "cli"),
          entry("b", "2025-03-02T08:30:00.250+00:00", "mcp:claude"),
          entry("c", "2025-03-02T23:59:59+00:00", "ui"), entry("d", "2025-03-03T00:00:00+00:00", "cli")});
  struct Case {
    json input;
    std::vector<std::string> ids;
  };
  // The bare-date cases follow from text order: "2025-03-02" sorts before every "2025-03-02T…"
  // timestamp. The positional arrays show actor in the first slot and limit and offset in the
  // fifth and sixth. In {null×4, 1, 1}, limit 1 with offset 1 skips d and returns c.
  const std::vector<Case> cases = {
      {{{"actor", "cli"}}, {"d", "a"}},
      {{{"actor", "mcp"}}, {}},
      {{{"actor", "mcp:claude"}}, {"b"}},
      {{{"op_name", "task.update"}, {"actor", "ui"}}, {"c"}},
      {{{"op_name", "task.create"}}, {}},
      // One entry's exact text as both bounds selects it.
      {{{"since", "2025-03-02T08:30:00.250+00:00"}, {"until", "2025-03-02T08:30:00.250+00:00"}}, {"b"}},
      // A bare date: from the start of the day as a lower bound, the whole
      // day left out as an upper bound.
      {{{"since", "2025-03-02"}}, {"d", "c", "b"}},
      {{{"until", "2025-03-02"}}, {"a"}},
      {{{"since", "2025-03-02"}, {"until", "2025-03-03"}}, {"c", "b"}},
      {json::array({"cli"}), {"d", "a"}},
      {json::array({nullptr, nullptr, nullptr, nullptr, 1, 1}), {"c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.input), c.ids) << c.input;
}

// A non-empty undo payload gives has_undo true. An empty string and an absent payload both give
// false. The undo bytes never appear in the output, and keys dump in alphabetical order.
TEST_F(AuditList, EntriesShowWhetherTheyHaveUndoDataButNotTheBytes) {
  insert(
      {entry("0190a000-0000-7000-8000-000000000003", "2025-01-01T00:00:03+00:00", "cli", R"({"path":"x"})"),
       entry("0190a000-0000-7000-8000-000000000002", "2025-01-01T00:00:02+00:00", "cli", ""),
       entry("0190a000-0000-7000-8000-000000000001", "2025-01-01T00:00:01+00:00", "cli", std::nullopt)});
  auto out = list(json::object());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(
      out->dump(),
      R"([{"actor":"cli","files_changed":["/p/tasks/T-001.md"],"has_undo":true,)"
      R"("id":"0190a000-0000-7000-8000-000000000003","op_name":"task.update","timestamp":"2025-01-01T00:00:03+00:00"},)"
      R"({"actor":"cli","files_changed":["/p/tasks/T-001.md"],"has_undo":false,)"
      R"("id":"0190a000-0000-7000-8000-000000000002","op_name":"task.update","timestamp":"2025-01-01T00:00:02+00:00"},)"
      R"({"actor":"cli","files_changed":["/p/tasks/T-001.md"],"has_undo":false,)"
      R"("id":"0190a000-0000-7000-8000-000000000001","op_name":"task.update","timestamp":"2025-01-01T00:00:01+00:00"}])");

  // Whether there are undo bytes is read without them: with the connection
  // unable to load any value over 4 KiB, a 64 KiB undo record lists as well.
  insert({entry("0190a000-0000-7000-8000-000000000004", "2025-01-01T00:00:04+00:00", "cli",
                std::string(64 * 1024, 'u'))});
  testing::refuse_large_values(ctx().indexer);
  // Limit 1 selects only the newest row, the 64 KiB one written at 00:00:04.
  auto large = list({{"limit", 1}});
  ASSERT_TRUE(large) << large.error().message();
  EXPECT_EQ(
      large->dump(),
      R"([{"actor":"cli","files_changed":["/p/tasks/T-001.md"],"has_undo":true,)"
      R"("id":"0190a000-0000-7000-8000-000000000004","op_name":"task.update","timestamp":"2025-01-01T00:00:04+00:00"}])");
}

// An empty log gives a JSON array with no elements, not null and not an error.
TEST_F(AuditList, EmptyLogGivesAnEmptyArray) {
  auto out = list(json::object());
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, json::array());
}

// Six positional fields exist, so seven elements are rejected. Negative and fractional limits fail
// as usize. A bare string is not accepted as the input struct. Every message carries the
// "serialization error:" prefix.
TEST_F(AuditList, BadInputsAreSerdeErrors) {
  struct Case {
    json input;
    const char* message;
  };
  const std::vector<Case> cases = {
      {json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
       "serialization error: invalid length 7, expected fewer elements in array"},
      {{{"limit", -1}}, "serialization error: invalid value: integer `-1`, expected usize"},
      {{{"limit", 1.5}}, "serialization error: invalid type: floating point `1.5`, expected usize"},
      {{{"actor", 5}}, "serialization error: invalid type: integer `5`, expected a string"},
      {"cli", "serialization error: invalid type: string \"cli\", expected struct AuditListInput"},
  };
  for (const auto& c : cases) {
    auto out = list(c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_EQ(out.error().message(), c.message);
  }
}

// Every input property is nullable with a null default, so the schema lists no required field and
// properties dump alphabetically. The output is an array of a referenced DTO whose six fields are
// all required.
TEST(AuditListSchemas, InputAndOutputDocuments) {
  AuditListOp op;
  const std::string nullable_text = R"({"default":null,"type":["string","null"]})";
  const std::string nullable_count =
      R"({"default":null,"format":"uint","minimum":0,"type":["integer","null"]})";
  EXPECT_EQ(op.input_schema().dump(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"actor":)" +
                nullable_text + R"(,"limit":)" + nullable_count + R"(,"offset":)" + nullable_count +
                R"(,"op_name":)" + nullable_text + R"(,"since":)" + nullable_text + R"(,"until":)" +
                nullable_text + R"(},"title":"AuditListInput","type":"object"})");

  json out = op.output_schema();
  EXPECT_EQ(out["title"], "Array_of_AuditEntryDto");
  EXPECT_EQ(out["items"], json::parse(R"({"$ref":"#/$defs/AuditEntryDto"})"));
  const json& dto = out["$defs"]["AuditEntryDto"];
  EXPECT_EQ(dto["required"],
            json::parse(R"(["id","op_name","actor","timestamp","files_changed","has_undo"])"));
  EXPECT_EQ(dto["properties"]["files_changed"], json::parse(R"({"type":"array","items":{"type":"string"}})"));
  EXPECT_EQ(dto["properties"]["has_undo"], json::parse(R"({"type":"boolean"})"));
  EXPECT_EQ(dto["description"],
            "Wire-shape of an audit log entry. Same fields as [`AuditEntry`] minus the\n"
            "`undo_data` BLOB (clients shouldn't see undo payloads \u2014 they're opaque\n"
            "byte arrays meaningful only to the op implementation), plus a `has_undo`\n"
            "boolean so the UI can show / hide the undo button per row.");
  EXPECT_EQ(op.side_effect_class(), runner::SideEffectClass::ReadOnly);
}

}  // namespace
}  // namespace vostrel::ops::reads
