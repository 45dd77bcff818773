/*
 * Checks three small pieces of the operation layer: the audit text each kind of actor gives, the
 * JSON written and read for a preview change, and how a copied operation context behaves. The copy
 * test runs on the shared context fixture. It shows that a copy has its own actor but reaches the
 * same index database, and that this database stays usable after the fixture's own context is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "ops/actor.h"
#include "ops/context.h"
#include "ops/preview.h"
#include "ops/test_context.h"

namespace vostrel::ops {
namespace {

TEST(Actor, AuditTexts) {
  EXPECT_EQ(actor::Actor::ui().as_audit_string(), "ui");
  EXPECT_EQ(actor::Actor::cli().as_audit_string(), "cli");
  // The id is appended to the prefix as given: an empty id leaves just "mcp:", and the colon and
  // trailing space in "a:b " are kept.
  EXPECT_EQ(actor::Actor::mcp("").as_audit_string(), "mcp:");
  EXPECT_EQ(actor::Actor::mcp("a:b ").as_audit_string(), "mcp:a:b ");
  EXPECT_EQ(actor::Actor::plugin("my-plugin").as_audit_string(), "plugin:my-plugin");
}

TEST(Preview, JsonFormsListEveryMemberInOrder) {
  preview::OperationPreview p{{
      {"/p/a.md", preview::PreviewKind::Create, std::nullopt, "new"},
      {"/p/b.md", preview::PreviewKind::Update, "old", "new"},
      {"/p/c.md", preview::PreviewKind::Delete, "old", std::nullopt},
  }};
  // Keys come out in declared order (path, kind, before, after), not sorted, and an absent before
  // or after is written as null.
  EXPECT_EQ(preview::to_json(p).dump(),
            R"x({"changes":[{"path":"/p/a.md","kind":"create","before":null,"after":"new"},)x"
            R"x({"path":"/p/b.md","kind":"update","before":"old","after":"new"},)x"
            R"x({"path":"/p/c.md","kind":"delete","before":"old","after":null}]})x");
  EXPECT_EQ(preview::kind_debug_name(preview::PreviewKind::Create), "Create");
}

TEST(Preview, ReadingAChangeIsStrict) {
  // The unknown key "z" is ignored, and a missing "after" reads as absent.
  auto ok = preview::change_from_json(
      nlohmann::json::parse(R"x({"kind":"delete","path":"x","before":"b","z":1})x"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (preview::PreviewChange{"x", preview::PreviewKind::Delete, "b", std::nullopt}));
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {
           // Kind names are accepted only in lower case, and each refusal carries the reader's
           // message word for word.
           Case{R"x({"path":"x","kind":"Create"})x",
                "unknown variant `Create`, expected one of `create`, `update`, `delete`"},
           Case{R"x({"kind":"create"})x", "missing field `path`"},
           Case{R"x({"path":"x"})x", "missing field `kind`"},
           Case{R"x({"path":1,"kind":"create"})x", "invalid type: integer `1`, expected a string"},
           Case{R"x({"path":"x","kind":"create","after":true})x",
                "invalid type: boolean `true`, expected a string"},
       }) {
    auto read = preview::change_from_json(nlohmann::json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.message);
  }
}

class Context : public testing::ContextFixture {};

TEST_F(Context, ACopySharesTheIndexAndOutlivesTheOriginal) {
  auto copy = std::make_unique<context::OperationContext>(ctx());
  // The actor is a plain member of the copy, so changing it leaves the original's "cli" in place.
  copy->actor = actor::Actor::mcp("x");
  EXPECT_EQ(ctx().actor.as_audit_string(), "cli");
  {
    auto conn = copy->indexer.lock();
    ASSERT_TRUE(conn);
    // The table is made through the copy so that, after the original is gone, the lookup below can
    // show that the same database is still reachable.
    ASSERT_TRUE(conn->db().exec("CREATE TABLE shared_probe (x)"));
  }
  // Destroying the fixture's context must not close the index that the copy still holds.
  ctx_.reset();
  auto conn = copy->indexer.lock();
  ASSERT_TRUE(conn);
  auto stmt = conn->db().prepare("SELECT COUNT(*) FROM shared_probe");
  ASSERT_TRUE(stmt) << stmt.error().message();
}

}  // namespace
}  // namespace vostrel::ops
