// Through the tool server, epics, sprints and milestones keep their ids
// apart: a file named by hand holding the next id makes a create pass over
// it, and a file named for one id that holds another is refused by the
// calls given the first.
#include <filesystem>
#include <string>
#include <vector>

#include "serve_support.h"
#include "support/project_index.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

struct Kind {
  std::string name;      // "epic", the tools' prefix
  std::string folder;    // "epics", also the index table
  std::string prefix;    // "EPIC"
  json create;           // a valid create input
  std::string after_id;  // what follows the id line in a valid file
  std::string id(int n) const { return prefix + "-00" + std::to_string(n); }
  std::string text(const std::string& id) const { return "---\nid: " + id + "\n" + after_id; }
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"epic", "epics", "EPIC", json{{"name", "New"}}, "name: Platform\n---\n"},
      {"sprint", "sprints", "SP",
       json{{"name", "New"}, {"start_date", "2026-03-02"}, {"end_date", "2026-03-13"}},
       "name: Platform\nstart_date: 2026-01-05\nend_date: 2026-01-16\n---\n"},
      {"milestone", "milestones", "MS", json{{"name", "New"}, {"date", "2026-04-01"}},
       "name: Platform\ndate: 2026-02-01\n---\n"},
  };
  return all;
}

class PlanningIdsTest : public ServeTest {
 protected:
  // The parsed result texts of one server run of `calls`, each {name,
  // arguments}; every call must succeed.
  std::vector<json> call_all(const std::vector<json>& calls) {
    std::string input;
    for (std::size_t i = 0; i < calls.size(); ++i) input += request(i + 1, "tools/call", calls[i]);
    auto served = serve(input);
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.replies.size(), calls.size()) << served.out;
    std::vector<json> texts;
    for (const auto& reply : served.replies) {
      auto result = json::parse(reply)["result"];
      EXPECT_FALSE(result["isError"].get<bool>()) << reply;
      texts.push_back(json::parse(result["content"][0]["text"].get<std::string>()));
    }
    return texts;
  }

  static json call(const std::string& name, const json& arguments) {
    return {{"name", name}, {"arguments", arguments}};
  }

  // The tool error of `op` refusing the file at `path`, which holds `held`
  // where `asked` was asked for.
  static std::string holds_another_id(const std::string& op, const std::string& path, const std::string& held,
                                      const std::string& asked) {
    return "operation `" + op + "` failed: {\"code\":\"FS\",\"context\":{\"path\":\"" + path +
           "\"},\"message\":\"filesystem error at " + path + ": holds id " + held + ", not " + asked + "\"}";
  }

  // The path the index holds for an id of a kind.
  std::string indexed_path(const Kind& k, const std::string& id) {
    std::string path = "<none>";
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      auto stmt = db.prepare("SELECT path FROM " + k.folder + " WHERE id = ?1");
      ASSERT_TRUE(stmt) << stmt.error().message();
      stmt->bind_text(1, id);
      if (*stmt->step()) path = stmt->column_text(0);
    });
    return path;
  }
};

// Three made by the tool, then platform.md by hand holding the fourth id:
// the preview and the create both take the fifth, and the list shows each id
// once.
TEST_F(PlanningIdsTest, ACreatePassesOverAnIdAHandNamedFileHolds) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    call_all({call(k.name + ".create", k.create), call(k.name + ".create", k.create),
              call(k.name + ".create", k.create)});
    const auto platform = root() / k.folder / "platform.md";
    write_file(platform, k.text(k.id(4)));

    json preview = k.create;
    preview["preview"] = true;
    const auto answers = call_all({call(k.name + ".create", preview), call(k.name + ".create", k.create),
                                   call(k.name + ".list", json::object())});
    const std::string fifth = (root() / k.folder / (k.id(5) + ".md")).string();
    EXPECT_EQ(answers[0]["changes"][0]["path"], fifth);
    EXPECT_EQ(answers[1]["output"].dump(), json({{"id", k.id(5)}, {"path", fifth}}).dump());
    std::vector<std::string> listed;
    for (const auto& item : answers[2]["output"]) listed.push_back(item["id"]);
    EXPECT_EQ(listed, (std::vector<std::string>{k.id(1), k.id(2), k.id(3), k.id(5), k.id(4)}));
    EXPECT_EQ(read_file(platform), k.text(k.id(4)));
  }
}

// <P>-009.md edited by hand to hold <P>-001: the update given <P>-009 is an
// error result naming the file and the id it holds, the file keeps its
// bytes, and the index keeps <P>-001 at its own file.
TEST_F(PlanningIdsTest, AnUpdateRefusesAFileHoldingAnotherId) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    call_all({call(k.name + ".create", k.create)});
    const auto own = root() / k.folder / (k.id(1) + ".md");
    const auto mislabelled = root() / k.folder / (k.id(9) + ".md");
    write_file(mislabelled, k.text(k.id(1)));

    auto answer = call_tool(k.name + ".update", {{"id", k.id(9)}});
    EXPECT_TRUE(answer.is_error);
    const std::string path = mislabelled.string();
    EXPECT_EQ(answer.text, holds_another_id(k.name + ".update", path, k.id(1), k.id(9)));
    EXPECT_EQ(read_file(mislabelled), k.text(k.id(1)));
    EXPECT_EQ(indexed_path(k, k.id(1)), own.string());
  }
}

// <P>-001.md whose front matter shows <P>-002 after a quote left open, so
// that the YAML reader never reaches the id, is the only copy of <P>-002:
// the delete given <P>-001 is an error result naming the file and the id it
// shows, and the file keeps its bytes. One showing its own id is deleted.
TEST_F(PlanningIdsTest, ADeleteRefusesABrokenFileShowingAnotherId) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    const auto broken = root() / k.folder / (k.id(1) + ".md");
    const std::string text = "---\nname: \"unclosed\nid: " + k.id(2) + "\n---\n";
    write_file(broken, text);
    auto refused = call_tool(k.name + ".delete", {{"id", k.id(1)}});
    EXPECT_TRUE(refused.is_error);
    const std::string path = broken.string();
    EXPECT_EQ(refused.text, holds_another_id(k.name + ".delete", path, k.id(2), k.id(1)));
    EXPECT_EQ(read_file(broken), text);

    const auto own = root() / k.folder / (k.id(3) + ".md");
    write_file(own, "---\nname: \"unclosed\nid: " + k.id(3) + "\n---\n");
    auto deleted = call_tool(k.name + ".delete", {{"id", k.id(3)}});
    EXPECT_FALSE(deleted.is_error) << deleted.text;
    EXPECT_FALSE(std::filesystem::exists(own));
  }
}

}  // namespace
}  // namespace vostrel::e2e
