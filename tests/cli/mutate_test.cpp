// Opening a project for a command and the shared runner of mutating
// commands, with small operations of the test's own.
#include "cli/commands/mutate.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/context.h"
#include "index/schema.h"
#include "index/sqlite.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "support/temp_dir.h"

namespace vostrel::cli {
namespace {

namespace fs = std::filesystem;

// Records one audit entry; outputs the input's "output" member; its preview
// shows one update of "notes.md".
class TouchOp : public ops::Operation {
 public:
  // The registry finds this operation by this name, so every `run("test.touch", ...)` below
  // reaches it.
  std::string_view name() const override { return "test.touch"; }
  ops::runner::SideEffectClass side_effect_class() const override {
    return ops::runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override { return ops::any_value_schema(); }
  nlohmann::json output_schema() const override { return ops::any_value_schema(); }
  // Records one audit entry and then returns the input's "output" member, or a null JSON value
  // when the input has none; the text-mode test relies on that null to print only the ok line.
  Result<nlohmann::json> execute(const ops::context::OperationContext& ctx, nlohmann::json input,
                                 ops::AuditWriter& audit) const override {
    // Without this entry there would be no audit id for the runner to print as "ok (<id>)" or as
    // the "audit_id" member.
    auto recorded =
        audit.record(ops::audit::AuditEntry::make("test.touch", ctx.actor, "hash", {}, std::nullopt));
    // A failed write to the audit log is returned as the operation's own failure, and no output is
    // produced.
    if (!recorded) return fail(recorded.error());
    return input.value("output", nlohmann::json());
  }
  // The preview ignores its input and always shows the same single update, so the preview tests
  // can pin the exact diff and JSON.
  Result<ops::preview::OperationPreview> preview(const ops::context::OperationContext&,
                                                 nlohmann::json) const override {
    return ops::preview::OperationPreview{
        {{"notes.md", ops::preview::PreviewKind::Update, "a\nb\n", "a\nc\n"}}};
  }
  Status undo(const ops::context::OperationContext&, std::string_view) const override {
    return ops::no_undo();
  }
};

// Keeps TouchOp's schemas, preview and undo but is marked ReadOnly and records no audit entry; the
// mismatch test expects the mutating runner to refuse its result.
class ReadOp : public TouchOp {
 public:
  std::string_view name() const override { return "test.read"; }
  ops::runner::SideEffectClass side_effect_class() const override {
    return ops::runner::SideEffectClass::ReadOnly;
  }
  Result<nlohmann::json> execute(const ops::context::OperationContext&, nlohmann::json,
                                 ops::AuditWriter&) const override {
    return nlohmann::json{{"x", 1}};
  }
};

class MutateTest : public ::testing::Test {
 protected:
  // Each test gets a fresh project "Demo" under the temporary folder and a context acting as the
  // CLI actor; an ASSERT failing here stops the test before any run.
  void SetUp() override {
    ASSERT_TRUE(project::Project::init(dir_.path() / "p", "Demo").has_value());
    auto opened = context::load_project(dir_.path() / "p", index::schema::kOneShotCacheKib);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    // `ctx_` is an optional so the context can be built only after load_project has succeeded.
    ctx_.emplace(ops::context::OperationContext{ops::actor::Actor::cli(), std::move(opened->project),
                                                std::move(opened->indexer)});
    registry_.register_op(std::make_shared<TouchOp>());
    registry_.register_op(std::make_shared<ReadOp>());
  }

  // Runs and returns what was printed on standard output.
  std::string run(std::string_view op, nlohmann::json input, commands::mutate::RunOptions options, bool json,
                  error::CliResult* result_out = nullptr) {
    // The output file is truncated on every call, so a test that runs twice reads only the second
    // run's output.
    fs::path out = dir_.path() / "stdout";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 1 is copied before being pointed at the file, so the real standard output can be
    // restored once the runner returns.
    int saved = ::dup(1);
    ::dup2(fd, 1);
    auto result = commands::mutate::run_mutating(*ctx_, registry_, op, std::move(input), options, json);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    // A caller that passes `result_out` checks failures itself; otherwise any failure fails the
    // test here.
    if (result_out != nullptr) {
      *result_out = result;
    } else {
      EXPECT_TRUE(result.has_value()) << result.error().message();
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempDir dir_;
  std::optional<ops::context::OperationContext> ctx_;
  ops::registry::Registry registry_;
};

TEST_F(MutateTest, TextModePrintsTheAuditIdAndTheOutput) {
  // The output object's keys come back sorted ("a" before "b") and indented by two spaces beneath
  // the ok line.
  std::string text = run("test.touch", {{"output", {{"b", 1}, {"a", "x"}}}}, {}, false);
  ASSERT_TRUE(text.starts_with("ok (")) << text;
  // The id sits between the four characters of "ok (" and the first ')', and the test expects it
  // to be 36 characters long.
  std::string audit_id = text.substr(4, text.find(')') - 4);
  EXPECT_EQ(audit_id.size(), 36u);
  EXPECT_EQ(text, "ok (" + audit_id + ")\n{\n  \"a\": \"x\",\n  \"b\": 1\n}\n");
  // An empty input has no "output" member, so the operation returns null and the only newline in
  // the text is the one ending the ok line.
  std::string bare = run("test.touch", nlohmann::json::object(), {}, false);
  EXPECT_EQ(bare.find('\n'), bare.size() - 1) << bare;  // only the ok line for a null output
}

TEST_F(MutateTest, JsonModePrintsAuditIdBeforeOutput) {
  std::string text = run("test.touch", nlohmann::json::object(), {}, true);
  auto printed = nlohmann::json::parse(text);
  std::string audit_id = printed["audit_id"];
  // In JSON mode "audit_id" comes before "output", and a null output is still printed, as `null`.
  EXPECT_EQ(text, "{\n  \"audit_id\": \"" + audit_id + "\",\n  \"output\": null\n}\n");
}

TEST_F(MutateTest, PreviewsPrintTheDiffOrTheChanges) {
  // RunOptions here holds an optional key and the flag that asks for a preview; with it set, text
  // mode prints the change as a diff, and nothing is executed or recorded.
  EXPECT_EQ(run("test.touch", nlohmann::json::object(), {std::nullopt, true}, false),
            "--- a/notes.md\n+++ b/notes.md\n a\n-b\n+c\n");
  // Even with a key given, a preview prints the changes: in JSON mode each change lists after,
  // before, kind and path in sorted order.
  EXPECT_EQ(run("test.touch", nlohmann::json::object(), {std::string("key"), true}, true), R"x({
  "changes": [
    {
      "after": "a\nc\n",
      "before": "a\nb\n",
      "kind": "update",
      "path": "notes.md"
    }
  ]
}
)x");
}

TEST_F(MutateTest, TheSameKeyReplaysTheStoredResult) {
  // Both runs use key "k1"; the second asks for output 2 but prints the first run's text, audit id
  // included, so the stored result is replayed and the operation does not run again.
  std::string first = run("test.touch", {{"output", 1}}, {std::string("k1"), false}, false);
  std::string second = run("test.touch", {{"output", 2}}, {std::string("k1"), false}, false);
  EXPECT_EQ(first, second);
}

TEST_F(MutateTest, FailuresAndMismatchedResults) {
  error::CliResult result;
  // An unknown operation prints nothing, exits with status 1, and its message carries the
  // "internal error: " prefix.
  EXPECT_EQ(run("no.such", nlohmann::json::object(), {}, false, &result), "");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "internal error: unknown operation: no.such");
  EXPECT_EQ(result.error().exit_status(), 1);

  // The read-only operation's result comes back to the mutating runner as a "read" kind, which it
  // reports as unexpected with status 1.
  run("test.read", nlohmann::json::object(), {}, false, &result);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(
      result.error().message().starts_with("unexpected operation result for `test.read`: {\"kind\":\"read\""))
      << result.error().message();
  EXPECT_EQ(result.error().exit_status(), 1);
}

// The index database is removed after init and the project is opened through a symlink; loading
// must resolve the real root and create a new index.db.
TEST(LoadProjectTest, OpensFromTheCanonicalRootAndCreatesTheIndex) {
  test::TempDir dir;
  ASSERT_TRUE(project::Project::init(dir.path() / "real", "Demo").has_value());
  fs::remove(dir.path() / "real" / ".vostrel" / "index.db");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  auto opened = context::load_project(dir.path() / "link", 1234);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project.root, dir.path() / "real");
  EXPECT_EQ(opened->project.record.name, "Demo");
  EXPECT_TRUE(fs::exists(dir.path() / "real" / ".vostrel" / "index.db"));
  // The page cache is the size asked for (negative: in KiB).
  auto conn = opened->indexer.lock();
  ASSERT_TRUE(conn.has_value());
  // The connection comes from the indexer's lock, so this reads the cache size of the connection
  // that load_project configured.
  auto cache = conn->db().prepare("PRAGMA cache_size");
  ASSERT_TRUE(cache.has_value());
  // `value_or(false)` makes a failed step count as having no row, which fails the assertion.
  ASSERT_TRUE(cache->step().value_or(false));
  EXPECT_EQ(cache->column_int64(0), -1234);
}

// A project.json holding text that is not JSON must fail with exit status 2 and a "parse error in
// " message, not with an I/O error.
TEST(LoadProjectTest, ABrokenRecordIsAParseError) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".vostrel");
  std::ofstream(dir.path() / "project.json") << "{ not json";
  auto opened = context::load_project(dir.path(), index::schema::kOneShotCacheKib);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().exit_status(), 2);
  EXPECT_TRUE(opened.error().message().starts_with("parse error in ")) << opened.error().message();
}

}  // namespace
}  // namespace vostrel::cli
