// Two tool servers and the command line changing the same files of one
// project at once: every change reported as saved is in the files
// afterwards, and every stored attachment has its record.
#include <sqlite3.h>

#include <map>

#include "comments/sidecar.h"
#include "e2e_concurrency/support.h"
#include "index/sqlite.h"
#include "uuid/uuid.h"

namespace vostrel::e2e {
namespace {

namespace stdfs = std::filesystem;

// Each served round has five calls per server, so two servers make 400 calls; each command-line
// round makes 4 changes, 80 in all.
constexpr int kServedRounds = 40;
constexpr int kCommandLineRounds = 20;
// The document's path is relative to docs/, where it is read at the end.
constexpr const char* kDoc = "intro.md";

// One tool call a server is asked to make.
struct Call {
  std::string tool;
  nlohmann::json arguments;
};

// What the writers were told was saved.
struct Reported {
  std::set<std::string> comment_ids;
  std::set<std::string> checklist_ids;
  std::set<std::string> attachment_paths;
  std::set<std::string> extra_keys;
  std::set<std::string> tags;
  std::map<std::string, std::string> doc_body_by_audit_id;
  std::set<std::string> audit_ids;

  // `result` is a mutating result ({audit_id, output, ...}) of `call`.
  void add(const Call& call, const nlohmann::json& result) {
    const nlohmann::json& output = result["output"];
    const std::string audit_id = result["audit_id"];
    audit_ids.insert(audit_id);
    if (call.tool == "comment.add") comment_ids.insert(output["comment"]["id"].get<std::string>());
    if (call.tool == "checklist.add") checklist_ids.insert(output["item"]["id"].get<std::string>());
    if (call.tool == "task.attachment.add") {
      attachment_paths.insert(output["attachment"]["rel_path"].get<std::string>());
    }
    if (call.tool == "task.update") {
      if (auto extra = call.arguments.find("extra"); extra != call.arguments.end()) {
        for (const auto& [key, value] : extra->items()) extra_keys.insert(key);
      }
      if (auto added = call.arguments.find("tags"); added != call.arguments.end()) {
        for (const auto& tag : *added) tags.insert(tag.get<std::string>());
      }
    }
    // operator[] on const json must only be used for keys that exist; every doc.update call built
    // here has a body.
    if (call.tool == "doc.update") doc_body_by_audit_id[audit_id] = call.arguments["body"];
  }
};

// The members of `reported` missing from `present`.
std::set<std::string> missing(const std::set<std::string>& reported, const std::set<std::string>& present) {
  std::set<std::string> out;
  std::set_difference(reported.begin(), reported.end(), present.begin(), present.end(),
                      std::inserter(out, out.end()));
  return out;
}

// Round `round` of tool-server writer `writer`: one change of each kind,
// each of them its own.
std::vector<Call> served_round(const std::string& writer, int round) {
  const std::string mark = writer + " " + std::to_string(round);
  return {
      {"comment.add", {{"task_id", "T-001"}, {"body", "comment from " + mark}}},
      {"checklist.add", {{"task_id", "T-002"}, {"text", "item from " + mark}}},
      {"task.attachment.add",
       {{"task_id", "T-003"},
        {"filename", writer + "-" + std::to_string(round) + ".txt"},
        {"content_base64", "aGk="}}},
      {"task.update", {{"id", "T-004"}, {"extra", {{writer + "_" + std::to_string(round), round}}}}},
      {"doc.update", {{"path", kDoc}, {"body", "body from " + mark + "\n"}}},
  };
}

// The tests rely on the sample starter providing tasks T-001 to T-004 and docs/intro.md.
class MixedWriters : public FleetTest {
 protected:
  void SetUp() override { init_project({"--starter", "sample"}); }

  // Starts `serve` with `calls` as its requests, the request id being the
  // call's position.
  Child start_server(const std::string& writer, const std::vector<Call>& calls) {
    std::string input;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      nlohmann::json request{{"jsonrpc", "2.0"},
                             {"id", i},
                             {"method", "tools/call"},
                             {"params", {{"name", calls[i].tool}, {"arguments", calls[i].arguments}}}};
      input += request.dump() + "\n";
    }
    const auto in = dir_.path() / ("serve-input-" + writer);
    write_file(in, input);
    return start({"serve"}, in);
  }

  // Waits for a server started with `calls`; each call must have succeeded.
  void finish_server(const Child& server, const std::vector<Call>& calls, Reported& reported) {
    auto run = finish(server);
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t replies = 0;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      auto reply = nlohmann::json::parse(run.out.substr(start, end - start), nullptr, false);
      // An id that is not an unsigned number fails here, and calls.at below rejects an id outside
      // the calls.
      ASSERT_TRUE(reply.is_object() && reply["id"].is_number_unsigned())
          << run.out.substr(start, end - start);
      const nlohmann::json& result = reply["result"];
      ASSERT_FALSE(result.value("isError", true)) << reply.dump();
      reported.add(calls.at(reply["id"].get<std::size_t>()),
                   nlohmann::json::parse(result["content"][0]["text"].get<std::string>()));
      ++replies;
    }
    // The count only checks that there are as many replies as calls.
    EXPECT_EQ(replies, calls.size());
  }

  // One round of the command line: its changes run at once, as separate
  // processes.
  void command_line_round(int round, Reported& reported) {
    const std::string mark = "cli " + std::to_string(round);
    const std::string tag = "cli-" + std::to_string(round);
    const std::vector<std::pair<Call, std::vector<std::string>>> runs{
        {{"comment.add", {}}, {"task", "comment", "add", "T-001", "--body", "comment from " + mark}},
        {{"checklist.add", {}}, {"task", "checklist", "add", "T-002", "--text", "item from " + mark}},
        {{"task.update", {{"tags", {tag}}}}, {"task", "update", "T-004", "--tag-add", tag}},
        {{"doc.update", {{"body", "body from " + mark + "\n"}}},
         {"doc", "update", kDoc, "--body", "body from " + mark + "\n"}},
    };
    std::vector<Child> children;
    // Every process is started before any is waited on, so they really run at the same time.
    for (const auto& [call, args] : runs) children.push_back(start(args));
    for (std::size_t i = 0; i < runs.size(); ++i) {
      auto run = finish(children[i]);
      ASSERT_EQ(run.status, 0) << run.err;
      auto result = nlohmann::json::parse(run.out, nullptr, false);
      ASSERT_TRUE(result.is_object()) << run.out;
      reported.add(runs[i].first, result);
    }
  }

  // If the file cannot be read, the failure is recorded and empty metadata is returned, so the
  // later checks report the items as missing instead of crashing.
  parser::task::TaskMetadata task_metadata(const std::string& id) {
    auto file = vostrel::fs::read_task(task(id));
    EXPECT_TRUE(file.has_value()) << read_file(task(id));
    if (!file) return parser::task::TaskMetadata(*parser::id::EntityId::parse(id), "");
    return file->metadata;
  }

  // The audit log's ids and operation names, in the order committed.
  std::vector<std::pair<std::string, std::string>> audit_rows() {
    auto db =
        index::sqlite::Database::open((root() / ".vostrel" / "index.db").string(), SQLITE_OPEN_READONLY);
    EXPECT_TRUE(db.has_value()) << db.error().message();
    std::vector<std::pair<std::string, std::string>> rows;
    if (!db) return rows;
    auto stmt = db->prepare("SELECT id, op_name FROM audit_log ORDER BY rowid");
    EXPECT_TRUE(stmt.has_value()) << stmt.error().message();
    if (!stmt) return rows;
    while (true) {
      auto row = stmt->step();
      EXPECT_TRUE(row.has_value()) << row.error().message();
      // The loop stops on an error or when no rows remain.
      if (!row || !*row) break;
      rows.emplace_back(stmt->column_text(0), stmt->column_text(1));
    }
    return rows;
  }
};

TEST_F(MixedWriters, EveryChangeReportedAsSavedIsInTheFiles) {
  std::vector<Call> calls_a, calls_b;
  for (int round = 0; round < kServedRounds; ++round) {
    for (auto& call : served_round("a", round)) calls_a.push_back(std::move(call));
    for (auto& call : served_round("b", round)) calls_b.push_back(std::move(call));
  }
  const Child server_a = start_server("a", calls_a);
  const Child server_b = start_server("b", calls_b);
  Reported reported;
  // Command-line rounds run one after another while both servers work in the background.
  for (int round = 0; round < kCommandLineRounds; ++round) command_line_round(round, reported);
  finish_server(server_a, calls_a, reported);
  finish_server(server_b, calls_b, reported);
  // 10 calls per served round and 4 per command-line round give 480 audit ids, one for each
  // reported change.
  ASSERT_EQ(reported.audit_ids.size(), std::size_t{10 * kServedRounds + 4 * kCommandLineRounds});

  auto comments = comments::read_all(root(), *parser::id::EntityId::parse("T-001"));
  ASSERT_TRUE(comments.has_value()) << comments.error().message();
  std::set<std::string> comment_ids;
  for (const auto& comment : *comments) comment_ids.insert(uuid::to_string(comment.id));
  // Comments are read from T-001's own store, not from the index.
  EXPECT_EQ(missing(reported.comment_ids, comment_ids), std::set<std::string>{});

  std::set<std::string> checklist_ids;
  for (const auto& item : task_metadata("T-002").checklist) checklist_ids.insert(uuid::to_string(item.id));
  EXPECT_EQ(missing(reported.checklist_ids, checklist_ids), std::set<std::string>{});

  // Every stored attachment file has its record, and every record its file.
  std::set<std::string> recorded;
  for (const auto& attachment : task_metadata("T-003").attachments) recorded.insert(attachment.rel_path);
  EXPECT_EQ(missing(reported.attachment_paths, recorded), std::set<std::string>{});
  std::set<std::string> stored;
  // The stored files must equal the records exactly, so there is neither an orphan file nor a
  // record without a file.
  for (const auto& entry : stdfs::directory_iterator(root() / "attachments" / "T-003")) {
    stored.insert("attachments/T-003/" + entry.path().filename().string());
  }
  EXPECT_EQ(stored, recorded);

  const auto t4 = task_metadata("T-004");
  std::set<std::string> extra_keys;
  for (const auto& [key, value] : t4.extra) extra_keys.insert(key);
  EXPECT_EQ(missing(reported.extra_keys, extra_keys), std::set<std::string>{});
  EXPECT_EQ(missing(reported.tags, std::set<std::string>(t4.tags.begin(), t4.tags.end())),
            std::set<std::string>{});

  // Each reported change has its audit entry, and the document holds the
  // body of the update whose entry was committed last.
  std::set<std::string> audited;
  std::string last_doc_update;
  // Because of the rowid order, the last doc.update seen is the one committed last.
  for (const auto& [id, op_name] : audit_rows()) {
    audited.insert(id);
    if (op_name == "doc.update") last_doc_update = id;
  }
  EXPECT_EQ(missing(reported.audit_ids, audited), std::set<std::string>{});
  // The last committed document update must be one the writers were told was saved, and the file
  // must hold its body.
  ASSERT_TRUE(reported.doc_body_by_audit_id.contains(last_doc_update)) << last_doc_update;
  auto doc = vostrel::fs::read_doc(root() / "docs" / kDoc);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ(doc->body, reported.doc_body_by_audit_id[last_doc_update]);
}

}  // namespace
}  // namespace vostrel::e2e
