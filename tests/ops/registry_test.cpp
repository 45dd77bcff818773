/*
 * Tests the operation registry and the default bodies operations share. Registering a name again
 * replaces the earlier op, and lookup matches the name byte for byte. names() comes back sorted by
 * bytes, copies never see each other's later registrations, and handles keep an op alive. The
 * default registry must hold each name once under its own name, with only the two index rebuild
 * ops marked index-only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ops/fake_ops.h"
#include "ops/registry.h"

namespace vostrel::ops {
namespace {

using registry::Registry;
using testing::FakeMutatingOp;
using testing::FakeReadOp;
using testing::MutatingMode;

// The second registration wins, as the Mutating class shows, and the name is still listed once.
TEST(Registry, LaterRegistrationOfANameReplacesTheEarlierOne) {
  Registry reg;
  reg.register_op(std::make_shared<FakeReadOp>("x.op"));
  reg.register_op(std::make_shared<FakeMutatingOp>("x.op", MutatingMode::RecordOnce));
  auto op = reg.get("x.op");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->side_effect_class(), runner::SideEffectClass::Mutating);
  EXPECT_EQ(reg.names(), std::vector<std::string_view>{"x.op"});
}

// Case changes, surrounding spaces, a prefix, the empty string and a longer name all miss.
TEST(Registry, LookupIsExact) {
  Registry reg;
  reg.register_op(std::make_shared<FakeReadOp>("task.read"));
  for (std::string_view name : {"Task.Read", " task.read", "task.read ", "task", "", "task.reads"}) {
    EXPECT_EQ(reg.get(name), nullptr) << name;
  }
  EXPECT_NE(reg.get("task.read"), nullptr);
}

// In byte order "Z" (0x5A) sorts before any lower-case letter, and "doc.update" precedes
// "docs.tree" because '.' (0x2E) sorts below 's'.
TEST(Registry, NamesAreSortedByBytes) {
  Registry reg;
  for (auto name : {"task.attachment.add", "docs.tree", "task.activity", "doc.update", "Z.up"}) {
    reg.register_op(std::make_shared<FakeReadOp>(name));
  }
  EXPECT_EQ(reg.names(), (std::vector<std::string_view>{"Z.up", "doc.update", "docs.tree", "task.activity",
                                                        "task.attachment.add"}));
}

// Both registries register after the copy, including second's replacement of a.op. Neither sees
// the other's additions or replacements.
TEST(Registry, ACopyNeverSeesLaterRegistrations) {
  Registry first;
  first.register_op(std::make_shared<FakeReadOp>("a.op"));
  Registry second = first;
  second.register_op(std::make_shared<FakeReadOp>("b.op"));
  second.register_op(std::make_shared<FakeMutatingOp>("a.op", MutatingMode::RecordOnce));
  EXPECT_EQ(first.names(), std::vector<std::string_view>{"a.op"});
  EXPECT_EQ(first.get("a.op")->side_effect_class(), runner::SideEffectClass::ReadOnly);
  EXPECT_EQ(first.get("b.op"), nullptr);
  EXPECT_EQ(second.names(), (std::vector<std::string_view>{"a.op", "b.op"}));

  first.register_op(std::make_shared<FakeReadOp>("c.op"));
  EXPECT_EQ(second.get("c.op"), nullptr);
}

// get returns a shared handle, so the op stays usable after its registry is destroyed.
TEST(Registry, AHandleOutlivesItsRegistry) {
  std::shared_ptr<const Operation> op;
  {
    Registry reg;
    reg.register_op(std::make_shared<FakeReadOp>("a.op"));
    op = reg.get("a.op");
  }
  EXPECT_EQ(op->name(), "a.op");
}

// On a sorted list, adjacent_find finds any duplicate name, and each op must report the name it is
// filed under.
TEST(DefaultRegistry, EveryNameOnceSortedAndLookedUpUnderItsOwnName) {
  Registry reg = registry::default_registry();
  auto names = reg.names();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (auto name : names) {
    auto op = reg.get(name);
    ASSERT_NE(op, nullptr) << name;
    EXPECT_EQ(op->name(), name);
  }
}

TEST(DefaultRegistry, HoldsTheSearchAndGraphReads) {
  Registry reg = registry::default_registry();
  for (auto name : {"search", "graph.read"}) {
    auto op = reg.get(name);
    ASSERT_NE(op, nullptr) << name;
    EXPECT_EQ(op->side_effect_class(), runner::SideEffectClass::ReadOnly);
    EXPECT_EQ(op->output_schema(), any_value_schema()) << name;
  }
}

// A signal may cut short only the work whose result the next opening builds
// again; every other change runs whole once begun.
TEST(DefaultRegistry, OnlyTheRebuildAndTheReconcileAreIndexOnly) {
  Registry reg = registry::default_registry();
  std::vector<std::string_view> index_only;
  for (auto name : reg.names()) {
    if (reg.get(name)->index_only()) index_only.push_back(name);
  }
  EXPECT_EQ(index_only, (std::vector<std::string_view>{"index.rebuild", "index.reconcile"}));
}

// The schema holds only $schema and title, so it places no constraint on any value.
TEST(DefaultBodies, AnyValueSchemaHasExactlyTwoMembers) {
  EXPECT_EQ(any_value_schema().dump(),
            R"x({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"AnyValue"})x");
}

// The empty preview serializes as an object with an empty changes array, and no_undo reports
// success.
TEST(DefaultBodies, EmptyPreviewAndNoUndoNeverFail) {
  EXPECT_TRUE(empty_preview().changes.empty());
  EXPECT_EQ(preview::to_json(empty_preview()).dump(), R"x({"changes":[]})x");
  EXPECT_TRUE(no_undo().has_value());
}

// The names are the enumerators' spellings.
TEST(SideEffectClass, Names) {
  EXPECT_EQ(runner::side_effect_class_name(runner::SideEffectClass::ReadOnly), "ReadOnly");
  EXPECT_EQ(runner::side_effect_class_name(runner::SideEffectClass::Mutating), "Mutating");
}

}  // namespace
}  // namespace vostrel::ops
