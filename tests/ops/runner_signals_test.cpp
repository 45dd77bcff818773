// A signal that arrives while the runner changes the project waits until the
// change, its audit entry and its key are stored; one that arrives while it
// waits for the write lock, reads, or rebuilds the index acts at once. Each
// case runs in a child process with the program's signal handlers.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/write_lock.h"
#include "interrupt/hold.h"
#include "ops/runner.h"
#include "ops/test_context.h"
#include "support/child_process.h"
#include "support/lock_holder.h"

namespace vostrel::ops::runner {
namespace {

using test::ended_by;
using test::report;

// An operation that is sent SIGINT while it works, then records its audit
// entry (when mutating) and succeeds or fails.
class InterruptedOp final : public Operation {
 public:
  InterruptedOp(std::string_view name, SideEffectClass side_effects, bool index_only, bool fails)
      : name_(name), side_effects_(side_effects), index_only_(index_only), fails_(fails) {}
  std::string_view name() const override { return name_; }
  SideEffectClass side_effect_class() const override { return side_effects_; }
  bool index_only() const override { return index_only_; }
  nlohmann::json input_schema() const override { return {{"title", "FakeInput"}}; }
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json,
                                 AuditWriter& audit) const override {
    ::raise(SIGINT);
    if (side_effects_ == SideEffectClass::Mutating) {
      auto entry = audit::AuditEntry::make(std::string(name_), ctx.actor, "h", {}, std::nullopt);
      if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
    }
    if (fails_) return fail(VostrelError::internal("boom"));
    return nlohmann::json::object();
  }
  Result<preview::OperationPreview> preview(const context::OperationContext&, nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }

 private:
  std::string_view name_;
  SideEffectClass side_effects_;
  bool index_only_;
  bool fails_;
};

class RunnerSignals : public testing::ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    using enum SideEffectClass;
    for (auto op : {std::make_shared<InterruptedOp>("x.change", Mutating, false, false),
                    std::make_shared<InterruptedOp>("x.failed_change", Mutating, false, true),
                    std::make_shared<InterruptedOp>("x.reindex", Mutating, true, false),
                    std::make_shared<InterruptedOp>("x.read", ReadOnly, false, false)}) {
      reg_.register_op(op);
    }
  }

  // Runs `name` with the key "k" in a child that installed the handlers;
  // the child reports what the call returned and what the index then
  // holds, releases the signals, and reports that it survived that.
  test::ChildEnd run_interrupted(std::string_view name, ExecuteOptions options = {}) {
    return test::run_in_child([&](int fd) {
      interrupt::install();
      options.idempotency_key = "k";
      auto result = execute_op(ctx(), reg_, name, nlohmann::json::object(), std::move(options));
      report(fd, result ? "returned;" : "failed: " + result.error().message() + ";");
      report(fd, "audit " + std::to_string(count("audit_log")) + ";");
      report(fd, "keys " + std::to_string(count("idempotency_keys")) + ";");
      interrupt::release();
      report(fd, "survived the release");
    });
  }

  registry::Registry reg_;
};

TEST_F(RunnerSignals, AChangeIsStoredWholeBeforeTheSignalIsActedOn) {
  EXPECT_EQ(run_interrupted("x.change"), ended_by(SIGINT, "returned;audit 1;keys 1;"));
  EXPECT_EQ(run_interrupted("x.failed_change"),
            ended_by(SIGINT, "failed: internal error: boom;audit 0;keys 0;"));
}

TEST_F(RunnerSignals, ReadsAndIndexOnlyWorkEndAtOnce) {
  EXPECT_EQ(run_interrupted("x.reindex"), ended_by(SIGINT, ""));
  EXPECT_EQ(run_interrupted("x.read"), ended_by(SIGINT, ""));
}

// Nothing has changed while the call waits for another writer: a signal
// then ends it at once (sent when the wait has lasted a second).
TEST_F(RunnerSignals, WaitingForTheWriteLockEndsAtOnce) {
  test::LockHolder other_writer(fs::write_lock::path_of(ctx().project.root));
  ExecuteOptions options;
  options.write_lock_wait.on_long_wait = [](const std::filesystem::path&) { ::raise(SIGTERM); };
  EXPECT_EQ(run_interrupted("x.change", std::move(options)), ended_by(SIGTERM, ""));
}

}  // namespace
}  // namespace vostrel::ops::runner
