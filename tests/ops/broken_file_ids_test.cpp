// A file named for one id that fails to parse is still not that id's file
// when its front matter gives another (its YAML broken by a conflicted merge
// included), nor is one that gives another through an alias: every
// operation given the id refuses it as for a file holding another id, for
// tasks, epics, sprints and milestones alike. A broken file giving its own
// id, or none, is handled as before, so it can still be deleted by its own
// id.
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ops/ops_fixture.h"
#include "support/files.h"

namespace vostrel::ops::testing {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

struct Call {
  std::string op;
  json input;
  bool previewed = false;
};

// One kind of entity file and the calls that take one of its ids.
struct Kind {
  std::string name;        // the kind, as in test names
  std::string folder;      // where its files are
  std::string wanted;      // the id every call gives
  std::string other;       // another id of the kind
  std::string look_alike;  // the wanted id with a Cyrillic letter for a Latin one
  std::string fields;      // the required fields after the id, each on its line
  std::string bad_value;   // a field line of the wrong form
  std::vector<Call> calls;
};

const Kind& kind(int index) {
  static const std::vector<Kind> kinds = {
      {"Task",
       "tasks",
       "T-001",
       "T-002",
       "\u0422-001",
       "title: Login\n",
       "story_points: lots\n",
       {{"task.read", {{"id", "T-001"}}},
        {"task.update", {{"id", "T-001"}, {"tags", {"web"}}}, true},
        {"task.delete", {{"id", "T-001"}}, true},
        {"checklist.add", {{"task_id", "T-001"}, {"text", "first"}}},
        {"comment.add", {{"task_id", "T-001"}, {"body", "hello"}}},
        {"task.attachment.add", {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "aGk="}}},
        {"task.activity", {{"task_id", "T-001"}}}}},
      {"Epic",
       "epics",
       "EPIC-001",
       "EPIC-002",
       "\u0415PIC-001",
       "name: Platform\n",
       "created_at: lots\n",
       {{"epic.read", {{"id", "EPIC-001"}}},
        {"epic.update", {{"id", "EPIC-001"}, {"name", "Changed"}}, true},
        {"epic.delete", {{"id", "EPIC-001"}}, true},
        {"epic.activity", {{"epic_id", "EPIC-001"}}}}},
      {"Sprint",
       "sprints",
       "SP-001",
       "SP-002",
       "\u0405P-001",
       "name: First\nstart_date: 2026-01-05\nend_date: 2026-01-16\n",
       "created_at: lots\n",
       {{"sprint.read", {{"id", "SP-001"}}},
        {"sprint.update", {{"id", "SP-001"}, {"name", "Changed"}}, true},
        {"sprint.delete", {{"id", "SP-001"}}, true}}},
      {"Milestone",
       "milestones",
       "MS-001",
       "MS-002",
       "\u041CS-001",
       "name: Launch\ndate: 2026-02-01\n",
       "created_at: lots\n",
       {{"milestone.read", {{"id", "MS-001"}}},
        {"milestone.update", {{"id", "MS-001"}, {"name", "Changed"}}, true},
        {"milestone.delete", {{"id", "MS-001"}}, true}}},
  };
  return kinds[index];
}

// What is wrong in the file besides its id, or how it gives its id.
enum class Broken {
  BadValue,
  StatusSequence,
  RepeatedKey,
  MarkersAfter,         // a conflicted merge's markers after the id line
  MarkersAround,        // the id line between them
  UnclosedQuoteBefore,  // a quote left open on a line before the id line
  AliasedId,            // id: *a, a parsing file
};

// The file <wanted>.md whose front matter gives `held`.
std::string held_text(const Kind& k, const std::string& held, Broken broken) {
  const std::string id_line = "id: " + held + "\n";
  const std::string theirs = "=======\nstatus: theirs\n>>>>>>> topic\n";
  switch (broken) {
    case Broken::BadValue:
      return "---\n" + id_line + k.fields + k.bad_value + "---\nBody\n";
    case Broken::StatusSequence:
      return "---\n" + id_line + k.fields + "status: [1, 2]\n---\nBody\n";
    case Broken::RepeatedKey:
      return "---\n" + id_line + k.fields + "status: todo\nstatus: done\n---\nBody\n";
    case Broken::MarkersAfter:
      return "---\n" + id_line + k.fields + "<<<<<<< HEAD\nstatus: ours\n" + theirs + "---\nBody\n";
    case Broken::MarkersAround:
      return "---\n<<<<<<< HEAD\n" + id_line + "status: ours\n" + theirs + k.fields + "---\nBody\n";
    case Broken::UnclosedQuoteBefore:
      return "---\n" + k.fields + "status: \"open\n" + id_line + "---\nBody\n";
    case Broken::AliasedId:
      return "---\nx: &a " + held + "\nid: *a\n" + k.fields + "---\nBody\n";
  }
  return {};
}

const char* broken_name(Broken broken) {
  switch (broken) {
    case Broken::BadValue:
      return "BadValue";
    case Broken::StatusSequence:
      return "StatusSequence";
    case Broken::RepeatedKey:
      return "RepeatedKey";
    case Broken::MarkersAfter:
      return "MarkersAfter";
    case Broken::MarkersAround:
      return "MarkersAround";
    case Broken::UnclosedQuoteBefore:
      return "UnclosedQuoteBefore";
    case Broken::AliasedId:
      return "AliasedId";
  }
  return "";
}

class BrokenFileFixture : public ProjectOpsFixture {
 protected:
  fsys::path file_of(const Kind& k) const { return root() / k.folder / (k.wanted + ".md"); }

  // Writes <folder>/<wanted>.md with exactly `text`.
  void put(const Kind& k, const std::string& text) const { test::write_file(file_of(k), text); }

  Result<preview::OperationPreview> preview(const Call& call) {
    auto result = runner::execute_op(ctx(), registry_, call.op, call.input, {std::nullopt, true});
    if (!result) return fail(result.error());
    return std::get<preview::OperationPreview>(*result);
  }

  // Every file below the root with its bytes, of .vostrel only the comment
  // sidecars (the index database and the write lock are the runner's), and
  // the number of audit entries.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    for (const auto& entry : fsys::recursive_directory_iterator(root())) {
      const std::string rel = fsys::relative(entry.path(), root()).string();
      if (rel.starts_with(".vostrel/") && !rel.starts_with(".vostrel/comments/")) continue;
      out[rel] = entry.is_regular_file() ? test::read_file(entry.path()) : "<folder>";
    }
    out["<audit entries>"] = std::to_string(count("SELECT COUNT(*) FROM audit_log"));
    return out;
  }
};

// The front matter's id: another id, or a look-alike of the wanted one.
enum class Held { OtherId, LookAlike };

class BrokenFileOfAnotherId : public BrokenFileFixture,
                              public ::testing::WithParamInterface<std::tuple<int, Broken, Held>> {};

// Every call given the id fails as for a file holding another id, naming the
// file and the id it holds, previews included; nothing is written, deleted
// or recorded.
TEST_P(BrokenFileOfAnotherId, IsRefusedByEveryCallGivenTheFilesName) {
  const auto& [index, broken, held_kind] = GetParam();
  const Kind& k = kind(index);
  const std::string held = held_kind == Held::OtherId ? k.other : k.look_alike;
  put(k, held_text(k, held, broken));
  const std::string message =
      "filesystem error at " + file_of(k).string() + ": holds id " + held + ", not " + k.wanted;
  const auto before = snapshot();
  for (const Call& call : k.calls) {
    SCOPED_TRACE(call.op);
    auto out = run(call.op, call.input);
    ASSERT_FALSE(out) << out->dump();
    EXPECT_EQ(out.error().message(), message);
    EXPECT_EQ(out.error().code(), "FS");
    if (call.previewed) {
      auto shown = preview(call);
      ASSERT_FALSE(shown);
      EXPECT_EQ(shown.error().message(), message);
    }
  }
  EXPECT_EQ(snapshot(), before);
}

std::string another_id_case(const ::testing::TestParamInfo<std::tuple<int, Broken, Held>>& info) {
  const auto& [index, broken, held] = info.param;
  return kind(index).name + "_" + broken_name(broken) + (held == Held::OtherId ? "_OtherId" : "_LookAlike");
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndFault, BrokenFileOfAnotherId,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(Broken::BadValue, Broken::StatusSequence,
                                                              Broken::RepeatedKey, Broken::MarkersAfter,
                                                              Broken::MarkersAround,
                                                              Broken::UnclosedQuoteBefore, Broken::AliasedId),
                                            ::testing::Values(Held::OtherId, Held::LookAlike)),
                         another_id_case);

// Broken files that give no other id.
enum class Own {
  OwnIdBadValue,        // id: <wanted>, a field of the wrong form
  OwnIdStatusSequence,  // id: <wanted>, status: [1, 2]
  OwnIdRepeatedKey,     // id: <wanted>, status twice
  NoIdKey,              // no id line at all
  IdSequence,           // id: [<other>, 2]
  UnreadableYaml,       // a syntax error after the id line
  OwnIdInConflict,      // id: <wanted> on both sides of a conflicted merge
  OwnIdAfterQuote,      // id: <wanted> after a quote left open
};

std::string own_text(const Kind& k, Own own) {
  const std::string id_line = "id: " + k.wanted + "\n";
  switch (own) {
    case Own::OwnIdBadValue:
      return "---\n" + id_line + k.fields + k.bad_value + "---\n";
    case Own::OwnIdStatusSequence:
      return "---\n" + id_line + k.fields + "status: [1, 2]\n---\n";
    case Own::OwnIdRepeatedKey:
      return "---\n" + id_line + k.fields + "status: todo\nstatus: done\n---\n";
    case Own::NoIdKey:
      return "---\n" + k.fields + "---\n";
    case Own::IdSequence:
      return "---\nid: [" + k.other + ", 2]\n" + k.fields + "---\n";
    case Own::UnreadableYaml:
      return "---\n" + id_line + k.fields + "status: [open\n---\n";
    case Own::OwnIdInConflict:
      return "---\n<<<<<<< HEAD\n" + id_line + "=======\n" + id_line + ">>>>>>> topic\n" + k.fields + "---\n";
    case Own::OwnIdAfterQuote:
      return "---\n" + k.fields + "status: \"open\n" + id_line + "---\n";
  }
  return {};
}

class BrokenFileGivingNoOtherId : public BrokenFileFixture,
                                  public ::testing::WithParamInterface<std::tuple<int, Own>> {};

// The read still fails with the parse error, and the delete given the
// file's name removes it.
TEST_P(BrokenFileGivingNoOtherId, IsReadAndDeletedAsBefore) {
  const auto& [index, own] = GetParam();
  const Kind& k = kind(index);
  put(k, own_text(k, own));
  const Call& read = k.calls[0];
  const Call& remove = k.calls[2];
  auto out = run(read.op, read.input);
  ASSERT_FALSE(out) << out->dump();
  EXPECT_EQ(out.error().code(), "PARSE") << out.error().message();
  auto deleted = run(remove.op, remove.input);
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_EQ((*deleted)["path"], file_of(k).string());
  EXPECT_FALSE(fsys::exists(file_of(k)));
}

std::string own_case(const ::testing::TestParamInfo<std::tuple<int, Own>>& info) {
  static const char* names[] = {"OwnIdBadValue",   "OwnIdStatusSequence", "OwnIdRepeatedKey",
                                "NoIdKey",         "IdSequence",          "UnreadableYaml",
                                "OwnIdInConflict", "OwnIdAfterQuote"};
  return kind(std::get<0>(info.param)).name + "_" + names[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BrokenFileGivingNoOtherId,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(Own::OwnIdBadValue, Own::OwnIdStatusSequence,
                                                              Own::OwnIdRepeatedKey, Own::NoIdKey,
                                                              Own::IdSequence, Own::UnreadableYaml,
                                                              Own::OwnIdInConflict, Own::OwnIdAfterQuote)),
                         own_case);

}  // namespace
}  // namespace vostrel::ops::testing
