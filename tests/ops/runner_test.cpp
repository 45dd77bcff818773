/*
 * Checks execute_op, which looks an operation up in a registry and then previews it, runs it
 * read-only, or runs it as a mutation. It stores each keyed result in idempotency_keys and replays
 * it on a retry, requires a mutating run to record one audit entry, runs after-commit steps and
 * holds the project's write lock around mutations. The Runner fixture registers fakes that share
 * the reads_ and writes_ counters, and tests count audit_log and idempotency_keys rows to see what
 * was stored. WriteLock adds probes that report whether the lock file was held while they ran, and
 * a gated operation for overlapping threads. ResultJson covers the tagged JSON that stored rows
 * hold.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fs/write_lock.h"
#include "hash/blake3.h"
#include "ops/audit.h"
#include "ops/fake_ops.h"
#include "ops/runner.h"
#include "ops/tasks/task_file.h"
#include "ops/test_context.h"
#include "support/faulty_file_system.h"
#include "support/lock_holder.h"
#include "support/warning_capture.h"

namespace vostrel::ops::runner {
namespace {

using testing::FakeMutatingOp;
using testing::FakeReadOp;
using testing::MutatingMode;

// A mutating operation that records its entry, leaves `step` for after the
// commit, and then fails when its input says {"fail": true}.
class AfterCommitOp final : public Operation {
 public:
  // The step is only kept here; each execute hands the same function to the audit writer, which
  // decides whether it ever runs.
  explicit AfterCommitOp(std::function<Status()> step) : step_(std::move(step)) {}
  std::string_view name() const override { return "x.after"; }
  SideEffectClass side_effect_class() const override { return SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override { return {{"title", "FakeInput"}}; }
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override {
    // Hash "h", no changed files and undo data "u", so AuditIdIsTheCommittedRow-style checks can
    // match fixed values.
    auto entry = audit::AuditEntry::make("x.after", ctx.actor, "h", {}, std::string("u"));
    if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
    // The step is registered after the entry is recorded, so a later failure or a refused commit
    // must discard it.
    audit.after_commit(step_);
    // Failing after both record and after_commit shows that a failed execute drops its recorded
    // entry and its pending step together.
    if (input.value("fail", false)) return fail(VostrelError::internal("boom"));
    return nlohmann::json::object();
  }
  Result<preview::OperationPreview> preview(const context::OperationContext&, nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }

 private:
  std::function<Status()> step_;
};

// reads_ and writes_ are shared by all fakes of each side, so a test sees how many executes ran in
// total, including ones that failed.
class Runner : public testing::ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    reg_.register_op(std::make_shared<FakeReadOp>("x.read", &reads_));
    // The two task fakes record one entry each, so a key collision between them can be tested with
    // real stored rows.
    reg_.register_op(std::make_shared<FakeMutatingOp>("task.create", MutatingMode::RecordOnce, &writes_));
    reg_.register_op(std::make_shared<FakeMutatingOp>("task.update", MutatingMode::RecordOnce, &writes_));
    // x.none, x.twice and x.fail break the one-entry rule in different ways; all three still add
    // to writes_.
    reg_.register_op(std::make_shared<FakeMutatingOp>("x.none", MutatingMode::RecordNone, &writes_));
    reg_.register_op(std::make_shared<FakeMutatingOp>("x.twice", MutatingMode::RecordTwice, &writes_));
    reg_.register_op(std::make_shared<FakeMutatingOp>("x.fail", MutatingMode::FailAfterRecord, &writes_));
  }

  // A nullopt key means nothing is stored or replayed; preview true asks for the operation's
  // preview instead of a run.
  Result<OperationResult> run(std::string_view name, nlohmann::json input = nlohmann::json::object(),
                              std::optional<std::string> key = std::nullopt, bool preview = false) {
    return execute_op(ctx(), reg_, name, std::move(input), ExecuteOptions{std::move(key), preview});
  }

  // Plants a row directly in idempotency_keys, bypassing the runner, so tests can feed it stored
  // results it never wrote.
  void store_blob(const std::string& key, const std::string& op, const char* blob) {
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    auto stmt = conn->db().prepare(
        "INSERT INTO idempotency_keys (key, op_name, result_hash, result_blob, timestamp) "
        "VALUES (?1, ?2, 'h', ?3, 't')");
    ASSERT_TRUE(stmt);
    stmt->bind_text(1, key).bind_text(2, op);
    // A null pointer binds SQL NULL rather than an empty blob, giving a distinct malformed case.
    if (blob) {
      std::string_view text(blob);
      stmt->bind_blob(3, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } else {
      stmt->bind_null(3);
    }
    ASSERT_TRUE(stmt->run());
  }

  registry::Registry reg_;
  std::atomic<int> reads_{0};
  std::atomic<int> writes_{0};
};

TEST_F(Runner, UnknownOperationFailsBeforeAnythingElse) {
  // All four combinations of preview and key must give the same error, so the name lookup comes
  // before preview, key lookup and storage.
  for (bool preview : {false, true}) {
    for (auto key : {std::optional<std::string>(), std::optional<std::string>("k")}) {
      auto result = run("no.such", nlohmann::json::object(), key, preview);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code(), "INTERNAL");
      EXPECT_EQ(result.error().text(), "unknown operation: no.such");
    }
  }
  EXPECT_EQ(count("idempotency_keys"), 0);
}

TEST_F(Runner, PreviewStoresNothingAndALaterCallRuns) {
  // A preview with key "k" runs nothing and stores nothing, so the same key is still free for the
  // real run below.
  auto preview = run("task.create", nlohmann::json::object(), "k", true);
  ASSERT_TRUE(preview) << preview.error().message();
  ASSERT_TRUE(std::holds_alternative<preview::OperationPreview>(*preview));
  EXPECT_EQ(std::get<preview::OperationPreview>(*preview).changes.size(), 1u);
  EXPECT_EQ(writes_, 0);
  EXPECT_EQ(count("idempotency_keys"), 0);
  EXPECT_EQ(count("audit_log"), 0);

  auto ran = run("task.create", nlohmann::json::object(), "k");
  ASSERT_TRUE(ran);
  EXPECT_TRUE(std::holds_alternative<MutatingResult>(*ran));
  EXPECT_EQ(writes_, 1);
}

TEST_F(Runner, PreviewErrorPassesThroughUnchanged) {
  // The fake refuses its preview when input has fail true; the runner returns that error text
  // unchanged.
  auto result = run("task.create", {{"fail", true}}, std::nullopt, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "preview refused");
}

// Replay is keyed on the key alone: the call with q 2 gets the q 1 result, and reads_ stays at 1.
TEST_F(Runner, ReadOnlyCallWithAKeyReplaysEvenForAnotherInput) {
  auto first = run("x.read", {{"q", 1}}, "key-1");
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<ReadResult>(*first));
  for (auto input : {nlohmann::json{{"q", 1}}, nlohmann::json{{"q", 2}}}) {
    auto again = run("x.read", input, "key-1");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, *first);
  }
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(count("audit_log"), 0);
}

// The replayed call with a different id returns the first result and adds no second audit row.
TEST_F(Runner, MutatingReplayAddsNoAuditRow) {
  auto first = run("task.update", {{"id", "T-1"}}, "retry");
  ASSERT_TRUE(first);
  auto again = run("task.update", {{"id", "T-2"}}, "retry");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(writes_, 1);
  EXPECT_EQ(count("audit_log"), 1);
}

// An empty key is still a key: the second call replays, leaving one stored row and one read.
TEST_F(Runner, TheEmptyTextIsAKey) {
  ASSERT_TRUE(run("x.read", nlohmann::json::object(), ""));
  ASSERT_TRUE(run("x.read", nlohmann::json::object(), ""));
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(count("idempotency_keys"), 1);
}

// Key "k" is stored for task.create, so task.update with it fails without running: writes_ and
// audit_log stay at 1.
TEST_F(Runner, KeyOfAnotherOperationCollides) {
  ASSERT_TRUE(run("task.create", nlohmann::json::object(), "k"));
  auto result = run("task.update", nlohmann::json::object(), "k");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "INTERNAL");
  EXPECT_EQ(result.error().text(),
            "idempotency key collision: stored op `task.create`, requested `task.update`");
  EXPECT_EQ(writes_, 1);
  EXPECT_EQ(count("audit_log"), 1);
}

// The input {"z":1,"a":"x"} comes back as the fake's output field a with members sorted, under the
// "kind" tag; the hash is the BLAKE3 hex of exactly those blob bytes.
TEST_F(Runner, StoredRowIsTheCompactResultWithItsHash) {
  auto result = run("task.create", {{"z", 1}, {"a", "x"}}, "k");
  ASSERT_TRUE(result);
  const auto& mutating = std::get<MutatingResult>(*result);
  auto conn = ctx().indexer.lock();
  ASSERT_TRUE(conn);
  auto stmt = conn->db().prepare(
      "SELECT op_name, result_hash, result_blob, timestamp FROM idempotency_keys WHERE key = 'k'");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->column_text(0), "task.create");
  auto blob = stmt->column_blob(2);
  std::string text(blob.begin(), blob.end());
  EXPECT_EQ(text, R"x({"kind":"mutating","output":{"a":{"a":"x","z":1},"b":1,"calls":1},"audit_id":")x" +
                      mutating.audit_id + "\"}");
  EXPECT_EQ(stmt->column_text(1), hash::blake3_hex(text));
  // The stored timestamp ends in a +00:00 offset.
  EXPECT_TRUE(stmt->column_text(3).ends_with("+00:00"));
}

// The result's audit_id is the id of the single committed row, and params_hash is computed from
// the call's input.
TEST_F(Runner, AuditIdIsTheCommittedRow) {
  nlohmann::json input = {{"b", 2}, {"a", 1}};
  auto result = run("task.create", input);
  ASSERT_TRUE(result);
  const auto& mutating = std::get<MutatingResult>(*result);
  auto conn = ctx().indexer.lock();
  ASSERT_TRUE(conn);
  auto entries = audit::list_audit(conn->db(), {});
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  const auto& row = entries->front();
  EXPECT_EQ(row.id, mutating.audit_id);
  EXPECT_EQ(row.op_name, "task.create");
  EXPECT_EQ(row.actor, "cli");
  EXPECT_EQ(row.params_hash, audit::params_hash(input));
  EXPECT_EQ(row.files_changed, std::vector<std::string>{"/p/tasks/T-1.md"});
  EXPECT_EQ(row.undo_data, "u");
}

// Each misuse fails even with key "k", and nothing is stored; writes_ is 3 because all three fakes
// ran before the runner rejected them.
TEST_F(Runner, AuditWriterMisuseFailsTheCallWithoutARow) {
  struct Case {
    std::string_view op;
    std::string_view message;
  };
  for (const Case& c : {
           Case{"x.none", "mutating operation `x.none` did not record an audit entry"},
           Case{"x.twice", "operation recorded more than one audit entry"},
           Case{"x.fail", "boom"},
       }) {
    auto result = run(c.op, nlohmann::json::object(), "k");
    ASSERT_FALSE(result) << c.op;
    EXPECT_EQ(result.error().text(), c.message);
  }
  // Recording from a read-only operation is refused as well, and adds no row.
  auto read_records = run("x.read", {{"record", true}});
  ASSERT_FALSE(read_records);
  EXPECT_EQ(read_records.error().text(), "read-only operations may not record audit entries");
  EXPECT_EQ(count("audit_log"), 0);
  EXPECT_EQ(count("idempotency_keys"), 0);
  EXPECT_EQ(writes_, 3);
}

// What an operation leaves for after the commit runs once the entry is
// stored, outside the index mutex; never when the operation or the commit
// fails.
TEST_F(Runner, AfterCommitStepsRunOnlyOnceTheEntryIsStored) {
  // Holding 1 means the entry was already committed and visible when the step ran.
  std::vector<std::int64_t> rows_seen;  // audit rows when each step ran
  reg_.register_op(std::make_shared<AfterCommitOp>([&]() -> Status {
    rows_seen.push_back(count("audit_log"));
    return {};
  }));

  ASSERT_TRUE(run("x.after"));
  EXPECT_EQ(rows_seen, std::vector<std::int64_t>{1});

  // The step was registered before the failure, yet rows_seen stays at {1}, so it did not run.
  auto failed = run("x.after", {{"fail", true}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "boom");
  {
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    // The temporary trigger aborts every audit_log insert on this connection, so the commit itself
    // fails with index error: refused.
    ASSERT_TRUE(
        conn->db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON audit_log "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto uncommitted = run("x.after");
  ASSERT_FALSE(uncommitted);
  EXPECT_EQ(uncommitted.error().message(), "index error: refused");
  EXPECT_EQ(rows_seen, std::vector<std::int64_t>{1}) << "a step ran without its entry stored";
}

// Once the entry is stored the change is made: a step after it that fails,
// or a key that cannot be stored, is a warning naming the path, and the call
// answers with the change.
TEST_F(Runner, AFailureAfterTheCommitIsAWarningAndTheChangeStands) {
  // Captured by reference, so reassigning it below changes what the registered step returns.
  Status step_outcome = fail(VostrelError::fs_errno("/p/.vostrel/trash/x/a.png", EACCES));
  reg_.register_op(std::make_shared<AfterCommitOp>([&] { return step_outcome; }));
  test::WarningCapture capture;
  const auto& warned = capture.warnings;

  auto stepped = run("x.after", nlohmann::json::object(), "k1");
  ASSERT_TRUE(stepped) << stepped.error().message();
  const auto* made = std::get_if<MutatingResult>(&*stepped);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(count("audit_log"), 1);
  // The step failed with EACCES after the commit, yet the call succeeds with its result and the
  // entry and key are both stored.
  EXPECT_EQ(count("idempotency_keys"), 1) << "the key of a change that stands is stored";

  // Second phase: the step now succeeds, but a trigger makes storing key k2 fail after the entry
  // is committed.
  step_outcome = {};
  {
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(
        conn->db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON idempotency_keys "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto unkeyed = run("x.after", nlohmann::json::object(), "k2");
  ASSERT_TRUE(unkeyed) << unkeyed.error().message();
  const auto* made_unkeyed = std::get_if<MutatingResult>(&*unkeyed);
  ASSERT_NE(made_unkeyed, nullptr);
  EXPECT_EQ(count("audit_log"), 2);

  using Fields = std::vector<std::pair<std::string, std::string>>;
  // One warning per phase, in order; the first names the failing path as a field and the second
  // has no path field.
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0].target, "vostrel::ops::runner");
  EXPECT_EQ(warned[0].message, "a step after the change's commit failed; the change stands");
  EXPECT_EQ(
      warned[0].fields,
      (Fields{{"op", "x.after"},
              {"audit_id", made->audit_id},
              {"path", "/p/.vostrel/trash/x/a.png"},
              {"error", "filesystem error at /p/.vostrel/trash/x/a.png: Permission denied (os error 13)"}}));
  EXPECT_EQ(warned[1].message, "idempotency key not stored; the change stands");
  EXPECT_EQ(
      warned[1].fields,
      (Fields{{"op", "x.after"}, {"audit_id", made_unkeyed->audit_id}, {"error", "index error: refused"}}));
}

// Four malformed rows: not JSON, unknown kind, a NULL blob, and a repeated "kind" member.
TEST_F(Runner, UnreadableStoredResultIsSerdeOnEveryRetry) {
  store_blob("bad", "x.read", "not json");
  store_blob("kind", "x.read", R"x({"kind":"other","output":1})x");
  store_blob("null", "x.read", nullptr);
  store_blob("dup", "x.read", R"x({"kind":"read","output":1,"kind":"read"})x");
  for (const char* key : {"bad", "kind", "null", "dup"}) {
    // Both attempts fail with SERDE, so a bad row is neither replaced nor bypassed by running the
    // operation, and reads_ stays 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto result = run("x.read", nlohmann::json::object(), key);
      ASSERT_FALSE(result) << key;
      EXPECT_EQ(result.error().code(), "SERDE") << key;
    }
  }
  EXPECT_EQ(reads_, 0);
}

// ---- The project's write lock ---------------------------------------------

std::filesystem::path write_lock(const std::filesystem::path& root) {
  return root / ".vostrel" / "write.lock";
}

// Whether someone holds the write lock of `root`: a descriptor of our own
// cannot take it.
bool write_lock_held(const std::filesystem::path& root) {
  // A missing lock file counts as not held.
  const int fd = ::open(write_lock(root).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // flock locks belong to an open file description, so this fresh descriptor is refused even when
  // the same process holds the lock. A failure other than EWOULDBLOCK counts as not held, and if
  // the lock is taken, close releases it at once.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

audit::AuditEntry probe_entry(std::string_view name, const context::OperationContext& ctx) {
  return audit::AuditEntry::make(std::string(name), ctx.actor, "h", {}, std::nullopt);
}

// The parts the mutating operations below share: no preview, no undo.
class TestMutation : public tasks::UnpreviewedMutation {
 public:
  nlohmann::json input_schema() const override { return {{"title", "FakeInput"}}; }
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }
};

// A mutating operation whose output tells whether the write lock was held
// while it ran.
class LockProbeOp final : public TestMutation {
 public:
  std::string_view name() const override { return "x.probe"; }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json,
                                 AuditWriter& audit) const override {
    // The entry is recorded first so the run is a valid mutation; the output carries the lock
    // state seen during execute.
    if (auto s = audit.record(probe_entry(name(), ctx)); !s) return fail(s.error());
    return nlohmann::json{{"held", write_lock_held(ctx.project.root)}};
  }
};

// The read-only twin of LockProbeOp.
class ReadLockProbeOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "x.read_probe"; }
  nlohmann::json input_schema() const override { return {{"title", "FakeInput"}}; }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json,
                                 AuditWriter&) const override {
    return nlohmann::json{{"held", write_lock_held(ctx.project.root)}};
  }
};

// A mutating operation whose first run waits (up to half a second) for a second
// run to start; its output counts the runs started so far.
class GatedOp final : public TestMutation {
 public:
  std::string_view name() const override { return "x.gated"; }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json,
                                 AuditWriter& audit) const override {
    // The first run sets started_ to 1 and waits at most 500 ms for a second run; if none starts,
    // it records and returns run 1 after the timeout.
    int runs = 0;
    {
      std::unique_lock lock(mutex_);
      runs = ++started_;
      // Wakes wait_for_runs in the test thread as well as any earlier run.
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::milliseconds(500), [&] { return started_ >= 2; });
    }
    if (auto s = audit.record(probe_entry(name(), ctx)); !s) return fail(s.error());
    return nlohmann::json{{"run", runs}};
  }

  // Waits until `runs` runs have started.
  void wait_for_runs(int runs) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= runs; });
  }
  int started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  // Mutable because execute and the helpers are const members of an operation shared through the
  // registry.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int started_ = 0;
};

class WriteLock : public Runner {
 protected:
  void SetUp() override {
    Runner::SetUp();
    reg_.register_op(std::make_shared<LockProbeOp>());
    reg_.register_op(std::make_shared<ReadLockProbeOp>());
    reg_.register_op(gated_);
  }

  // Takes the held flag from either a mutating or a read result; a failed call is recorded as a
  // test failure and returns false.
  bool held_during(std::string_view op) {
    auto result = run(op);
    EXPECT_TRUE(result) << result.error().message();
    if (!result) return false;
    const auto* mutating = std::get_if<MutatingResult>(&*result);
    const nlohmann::json& output = mutating ? mutating->output : std::get<ReadResult>(*result).output;
    return output.at("held").get<bool>();
  }

  // Kept as a field so tests can query started() on the same instance the registry runs.
  std::shared_ptr<GatedOp> gated_ = std::make_shared<GatedOp>();
};

// A keyed read and a preview leave no lock file behind.
TEST_F(WriteLock, ReadsAndPreviewsNeitherCreateNorTakeIt) {
  ASSERT_TRUE(run("x.read", {{"q", 1}}, "k"));
  ASSERT_TRUE(run("task.update", nlohmann::json::object(), std::nullopt, true));
  EXPECT_FALSE(held_during("x.read_probe"));
  EXPECT_FALSE(std::filesystem::exists(write_lock(dir_.path())));
}

TEST_F(WriteLock, AMutatingCallHoldsItUntilItReturns) {
  EXPECT_TRUE(held_during("x.probe"));
  EXPECT_TRUE(std::filesystem::is_regular_file(write_lock(dir_.path())));
  // Once the call returns the lock is released: a fresh descriptor can take it.
  EXPECT_FALSE(write_lock_held(dir_.path()));
  EXPECT_FALSE(held_during("x.read_probe"));
}

TEST_F(WriteLock, ALockFileThatCannotBeOpenedFailsTheCallBeforeItRuns) {
  std::filesystem::create_directory(dir_.path() / ".vostrel");
  // The first file-system call fails with EROFS; failed_call shows it was the opening of the lock
  // file.
  test::FaultyFileSystem read_only(1, EROFS);
  Result<OperationResult> result = fail(VostrelError::internal("not run"));
  {
    fs::env::ScopedFileSystem scope(read_only);
    result = run("task.update", {{"id", "T-1"}}, "k");
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "FS");
  EXPECT_EQ(result.error().message(), "filesystem error at " + write_lock(dir_.path()).string() +
                                          ": Read-only file system (os error 30)");
  EXPECT_EQ(read_only.failed_call(), "open lock " + write_lock(dir_.path()).string());
  EXPECT_EQ(writes_, 0);
  EXPECT_EQ(count("audit_log"), 0);
  EXPECT_EQ(count("idempotency_keys"), 0);
}

// A writer that keeps the lock past the wait's limit: the call fails at the
// lock file, and neither the operation nor a read waits or runs for it.
TEST_F(WriteLock, ALockAnotherProcessKeepsPastTheLimitFailsTheCallBeforeItRuns) {
  // The holder keeps the lock from another open file description, so the runner's wait of 300 ms
  // expires.
  test::LockHolder other(write_lock(dir_.path()));
  ExecuteOptions options{"k", false};
  options.write_lock_wait.limit = std::chrono::milliseconds(300);
  auto result = execute_op(ctx(), reg_, "task.update", {{"id", "T-1"}}, options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "filesystem error at " + write_lock(dir_.path()).string() +
                                          ": another writer holds the project's write lock");
  EXPECT_EQ(writes_, 0);
  EXPECT_EQ(count("audit_log"), 0);
  EXPECT_EQ(count("idempotency_keys"), 0);
  // A read with the same key is not blocked by the foreign holder and, since no row was stored,
  // runs.
  EXPECT_TRUE(run("x.read", {{"q", 1}}, "k"));
}

// A caller that holds the lock itself (to read and then write as one step):
// the call runs under that hold, without taking the lock again, which would
// wait for itself until the limit.
TEST_F(WriteLock, ACallerHoldingItRunsTheCallUnderItsOwnHold) {
  auto held = fs::write_lock::take(dir_.path(), {});
  ASSERT_TRUE(held) << held.error().message();
  ExecuteOptions options{"k", false};
  // A zero limit would make any second attempt to take the lock fail at once, so success shows the
  // held lock was used instead.
  options.write_lock_wait.limit = std::chrono::milliseconds(0);
  options.held_write_lock = &*held;
  auto result = execute_op(ctx(), reg_, "x.probe", nlohmann::json::object(), options);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(std::get<MutatingResult>(*result).output.at("held").get<bool>());
  EXPECT_EQ(count("audit_log"), 1);
  EXPECT_EQ(count("idempotency_keys"), 1);
  // The caller's hold outlives the call; the runner does not release a lock it did not take.
  EXPECT_TRUE(write_lock_held(dir_.path()));
}

// Two threads of one process with one key: the second waits for the first
// run to finish and replays its stored result rather than running again.
TEST_F(WriteLock, ARetryOverlappingItsFirstRunReplaysIt) {
  // Starts as an error so a thread that never assigns it fails the ASSERT below.
  Result<OperationResult> first = fail(VostrelError::internal("not run"));
  // The thread gets its own copy of the context; the registry is shared by reference.
  std::thread first_call([&, copy = ctx()] {
    first = execute_op(copy, reg_, "x.gated", nlohmann::json::object(), ExecuteOptions{"k", false});
  });
  // Returns once the first run is inside execute, so the retry below overlaps it.
  gated_->wait_for_runs(1);
  auto retry = run("x.gated", nlohmann::json::object(), "k");
  first_call.join();
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(retry) << retry.error().message();
  EXPECT_EQ(*retry, *first);
  // Only one run started: the retry waited for the first to finish and replayed its stored result,
  // which is why the first run sat out its 500 ms wait.
  EXPECT_EQ(gated_->started(), 1);
  EXPECT_EQ(count("audit_log"), 1);
}

// Each form is written with "kind" first, then its fields; object members inside output come out
// sorted, as z, a becomes a, z.
TEST(ResultJson, WritesTheTagFirstAndReadsBack) {
  std::vector<std::pair<OperationResult, std::string_view>> cases = {
      {ReadResult{nlohmann::json{{"z", 1}, {"a", nullptr}}},
       R"x({"kind":"read","output":{"a":null,"z":1}})x"},
      {MutatingResult{nlohmann::json::array({1, "x"}), "0190-id"},
       R"x({"kind":"mutating","output":[1,"x"],"audit_id":"0190-id"})x"},
      {preview::OperationPreview{{{"/p/n.md", preview::PreviewKind::Create, std::nullopt, "new"},
                                  {"/p/o.md", preview::PreviewKind::Delete, "old", std::nullopt}}},
       R"x({"kind":"preview","changes":[{"path":"/p/n.md","kind":"create","before":null,"after":"new"},{"path":"/p/o.md","kind":"delete","before":"old","after":null}]})x"},
  };
  for (const auto& [result, text] : cases) {
    EXPECT_EQ(result_to_json(result).dump(), text);
    auto back = result_from_json(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, result);
  }
}

// Rejected with SERDE: a missing tag, missing output, missing or non-text audit_id, a capitalized
// change kind, a duplicate member, missing changes, and a non-object top level.
TEST(ResultJson, ReadingIsStrictAboutTagsAndKinds) {
  for (std::string_view text : {
           R"x({"output":1})x",
           R"x({"kind":"read"})x",
           R"x({"kind":"mutating","output":1})x",
           R"x({"kind":"mutating","output":1,"audit_id":5})x",
           R"x({"kind":"preview","changes":[{"path":"a","kind":"Create"}]})x",
           R"x({"kind":"preview","changes":[{"path":"a","kind":"create","path":"b"}]})x",
           R"x({"kind":"preview"})x",
           R"x([1])x",
       }) {
    auto back = result_from_json(text);
    ASSERT_FALSE(back) << text;
    EXPECT_EQ(back.error().code(), "SERDE") << text;
  }
  // Absent before and after read as nullopt, and an unknown top-level member x is ignored.
  auto missing_texts =
      result_from_json(R"x({"kind":"preview","changes":[{"path":"a","kind":"update"}],"x":1})x");
  ASSERT_TRUE(missing_texts);
  EXPECT_EQ(std::get<preview::OperationPreview>(*missing_texts).changes.front(),
            (preview::PreviewChange{"a", preview::PreviewKind::Update, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace vostrel::ops::runner
