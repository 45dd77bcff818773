// resources/list, resources/read and resources/templates/list through the
// real program.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "serve_support.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

// Every test here starts from the files SetUp writes, so listing() describes the project as it is
// before a test adds or removes anything.
class ServeResources : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    // The listing names a task by its front-matter id, not its file name.
    write_file(task("T-001"),
               "---\nid: T-002\ntitle: Ship it\nstatus: in-progress\npriority: high\n---\nShip body\n");
    // T-003 has front matter and no body; the read test below expects that to come back as an
    // empty text.
    write_file(task("T-003"), "---\nid: T-003\ntitle: Empty body\nstatus: todo\npriority: low\n---\n");
    // b.md is written before a.md, yet the expected listing puts a.md first, so the order does not
    // follow the order of writing; its name comes from the front-matter title.
    write_file(root() / "docs" / "b.md", "---\ntitle: Bee\n---\nbee\n");
    // With no front-matter title, the name is taken from the first heading, "Alpha heading", not
    // from the first line of text.
    write_file(root() / "docs" / "a.md", "Intro line\n\n# Alpha heading\n");
    // Having neither a title nor a heading, this file is listed under its file name, plain.md.
    write_file(root() / "docs" / "plain.md", "no title here\n");
    // Not markdown, so it never appears in the listing.
    write_file(root() / "docs" / "notes.txt", "not markdown\n");
    // Lies one folder below docs, and the listing holds only files directly inside docs, so it is
    // absent.
    write_file(root() / "docs" / "deep" / "inner.md", "# Inner\n");
  }

  std::string address(const std::string& rest) { return "vostrel://" + project_id() + rest; }

  // The listing of the files SetUp writes: the tasks by their front-matter
  // ids, then the documents directly inside `docs`.
  std::string listing() {
    const std::string id = project_id();
    // Tasks come first, then docs; a task's description is its status and priority joined by " ·
    // ", while a document's is always "doc".
    return R"({"resources":[)"
           R"({"description":"in-progress · high","mimeType":"text/markdown","name":"Ship it","uri":"vostrel://)" +
           id +
           R"(/tasks/T-002"},)"
           R"({"description":"todo · low","mimeType":"text/markdown","name":"Empty body","uri":"vostrel://)" +
           id +
           R"(/tasks/T-003"},)"
           R"({"description":"doc","mimeType":"text/markdown","name":"Alpha heading","uri":"vostrel://)" +
           id +
           R"(/docs/a.md"},)"
           R"({"description":"doc","mimeType":"text/markdown","name":"Bee","uri":"vostrel://)" +
           id +
           R"(/docs/b.md"},)"
           R"({"description":"doc","mimeType":"text/markdown","name":"plain.md","uri":"vostrel://)" +
           id + R"(/docs/plain.md"}]})";
  }

  // The one reply line to resources/read of `uri`.
  std::string read_reply(const std::string& uri) {
    // One request per run; any reply count other than one yields an empty string, so the caller's
    // comparison fails rather than indexing out of range.
    auto served = serve(request(1, "resources/read", {{"uri", uri}}));
    EXPECT_EQ(served.status, 0) << served.err;
    return served.replies.size() == 1 ? served.replies[0] : std::string();
  }
};

TEST_F(ServeResources, ListsTasksThenDocsDirectlyInsideTheirFolders) {
  // The dump is compared as text, so field order and spacing have to match listing() exactly.
  EXPECT_EQ(result_of("resources/list").dump(), listing());
}

// Hidden files are not listed, and a file that cannot be read or parsed is
// left out with a warning on the log, so one such file never fails the
// listing of the others.
TEST_F(ServeResources, LeavesOutFilesItCannotListAndLogsThem) {
  // An unclosed flow sequence in the front matter; this is the only added file expected to log a
  // warning.
  write_file(task("T-009"), "---\ntitle: [unclosed\n---\n");
  // A link named like an editor lock file; being hidden, it is left out with no warning.
  std::filesystem::create_symlink("maya@host.4242:1700000000", root() / "tasks" / ".#T-001.md");
  // Binary bytes in a hidden ._ file, left out with no warning even though it could not be parsed.
  write_file(root() / "tasks" / "._T-002.md", std::string("\0\x05\x16\x07\xff", 5));
  // A hidden swap file holding a valid T-003 must not add a second T-003 entry.
  write_file(root() / "tasks" / ".T-003.md.kate-swp.md",
             "---\nid: T-003\ntitle: Swap\nstatus: todo\npriority: low\n---\n");
  write_file(root() / "docs" / "._intro.md", "# Companion\n");
  const auto in = dir_.path() / "stdin";
  write_file(in, request(1, "resources/list"));
  // -v is passed so that the log lines on stderr can be checked below.
  auto run = cli({"-v", "--project", root().string(), "serve"}, in);
  ASSERT_EQ(run.status, 0) << run.err;
  // Stdout must be exactly the SetUp listing: none of the added files changes it.
  EXPECT_EQ(run.out, R"({"jsonrpc":"2.0","id":1,"result":)" + listing() + "}\n");

  std::vector<std::string> warnings;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    // Parsed without throwing, since stderr may hold lines that are not JSON; ordered_json keeps
    // the fields in their logged order for the string comparison.
    auto event = nlohmann::ordered_json::parse(line, nullptr, false);
    if (event.is_object() && event["level"] == "WARN" && event["target"] == "vostrel::mcp::resources") {
      warnings.push_back(event["fields"].dump());
    }
  }
  const std::string path = task("T-009").string();
  // Exactly one warning, for T-009 alone, carrying the YAML reader's message unchanged.
  EXPECT_EQ(warnings,
            std::vector<std::string>{
                R"({"message":"file left out of the resource list","path":")" + path +
                R"(","error":"parse error in )" + path +
                R"(: did not find expected ',' or ']' at line 3 column 1, while parsing a flow )"
                R"(sequence at line 2 column 8"})"})
      << run.err;
}

// Two files holding T-033 (a sync tool's copy sorts first): the listing
// names the id once, by the file the index lists.
TEST_F(ServeResources, ListsOneResourcePerTaskIdByTheFileTheIndexLists) {
  write_file(root() / "tasks" / "T-033 (copy).md",
             "---\nid: T-033\ntitle: Copy\nstatus: todo\npriority: low\n---\n");
  write_file(task("T-033"), "---\nid: T-033\ntitle: Original\nstatus: todo\npriority: high\n---\n");
  // Reconcile brings both files into the index, which then decides which file stands for T-033.
  auto reconciled = call_tool("index.reconcile", json::object());
  ASSERT_FALSE(reconciled.is_error) << reconciled.text;

  const json listed = result_of("resources/list");
  std::vector<json> named;
  for (const json& resource : listed["resources"]) {
    if (resource["uri"] == address("/tasks/T-033")) named.push_back(resource);
  }
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0]["name"], "Original");
  // Both the name and the description come from T-033.md, so nothing is taken from the copy.
  EXPECT_EQ(named[0]["description"], "todo · high");
}

// git keeps no empty folder, so a clone may lack either: listed as empty.
TEST_F(ServeResources, MissingFoldersListAsEmptyOnes) {
  const std::string whole = listing();
  // Cuts the listing at the first doc entry and closes the array, which leaves only the task
  // entries.
  const std::string tasks_only = whole.substr(0, whole.find(R"(,{"description":"doc")")) + "]}";
  std::filesystem::remove_all(root() / "docs");
  EXPECT_EQ(result_of("resources/list").dump(), tasks_only);
  std::filesystem::remove_all(root() / "tasks");
  // With both folders gone the list is empty rather than an error.
  EXPECT_EQ(result_of("resources/list").dump(), R"({"resources":[]})");
}

TEST_F(ServeResources, ReadsATaskBodyUnderTheAddressAsSent) {
  // Only the body after the front matter is returned, with its blank line and trailing newline
  // kept as written.
  write_file(task("T-002"), "---\nid: T-002\ntitle: Second\n---\nSecond body\n\nwith lines\n");
  const std::string uri = address("/tasks/T-002");
  EXPECT_EQ(read_reply(uri), R"({"jsonrpc":"2.0","id":1,"result":{"contents":[{"mimeType":"text/markdown",)"
                             R"("text":"Second body\n\nwith lines\n","uri":")" +
                                 uri + R"("}]}})");
  // A task with no body reads as an empty text, not as an error.
  const std::string empty = address("/tasks/T-003");
  EXPECT_EQ(read_reply(empty), R"({"jsonrpc":"2.0","id":1,"result":{"contents":[{"mimeType":"text/markdown",)"
                               R"("text":"","uri":")" +
                                   empty + R"("}]}})");
}

// tasks/T-001.md holds T-002: reading T-001 never reads it as T-001.
TEST_F(ServeResources, ReadingAnIdWhoseFileHoldsAnotherIsTheNotFoundError) {
  // SetUp's T-001.md holds T-002, so the file exists but is refused.
  const std::string file = task("T-001").string();
  const std::string message = "filesystem error at " + file + ": holds id T-002, not T-001";
  // Code -32603, with the library's FS code in data and the same message both outside and inside.
  EXPECT_EQ(read_reply(address("/tasks/T-001")),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":")" + message +
                R"(","data":{"code":"FS","context":{"path":")" + file + R"("},"message":")" + message +
                R"("}}})");
}

TEST_F(ServeResources, ChecksTheAddressInOrderAndReportsTheFirstFault) {
  const std::string id = project_id();
  std::string upper = id;
  // An id that differs only in case still fails the project check below.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  struct Case {
    std::string uri;
    std::string message;
  };
  const Case cases[] = {
      {"Vostrel://" + id + "/tasks/T-001",
       "URI must start with `vostrel://`: Vostrel://" + id + "/tasks/T-001"},
      {"file:///etc/passwd", "URI must start with `vostrel://`: file:///etc/passwd"},
      {"vostrel://" + id, "missing kind segment"},
      {"vostrel://other", "missing kind segment"},
      {"vostrel://" + id + "/tasks", "missing id/path segment"},
      {"vostrel://other/tasks", "missing id/path segment"},
      {"vostrel://" + upper + "/tasks/T-001",
       "URI project id `" + upper + "` does not match the loaded project `" + id + "`"},
      {"vostrel://other/nope/x", "URI project id `other` does not match the loaded project `" + id + "`"},
      {"vostrel://" + id + "/epics/E-001", "unknown resource kind `epics` (expected `tasks` or `docs`)"},
  };
  for (const auto& c : cases) {
    // Every address fault is -32602 invalid params, unlike the -32603 of a read that fails.
    EXPECT_EQ(read_reply(c.uri),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid params: )" + c.message +
                  R"("}})")
        << c.uri;
  }
}

TEST_F(ServeResources, AFailedReadIsTheOperationsLibraryError) {
  struct Case {
    std::string rest;
    std::string code;
  };
  // An unknown task is an FS error; an empty id and a path leaving the tasks folder are INTERNAL.
  const Case cases[] = {
      {"/tasks/T-404", "FS"},
      {"/tasks/", "INTERNAL"},
      {"/tasks/../project", "INTERNAL"},
  };
  for (const auto& c : cases) {
    auto reply = json::parse(read_reply(address(c.rest)));
    EXPECT_EQ(reply["error"]["code"], -32603) << c.rest;
    EXPECT_EQ(reply["error"]["data"]["code"], c.code) << c.rest << " " << reply;
    // The outer message repeats the library's message unchanged.
    EXPECT_EQ(reply["error"]["message"], reply["error"]["data"]["message"]) << c.rest;
  }
}

TEST_F(ServeResources, OffersTheTwoAddressTemplates) {
  const std::string id = project_id();
  // Both templates carry the loaded project's id, just as the listed addresses do.
  EXPECT_EQ(
      result_of("resources/templates/list").dump(),
      R"({"resourceTemplates":[)"
      R"({"description":"A single Vostrel task by UUID.","mimeType":"text/markdown","name":"Task","uriTemplate":"vostrel://)" +
          id +
          R"(/tasks/{id}"},)"
          R"({"description":"A project-relative doc path under `<root>/docs/`.","mimeType":"text/markdown","name":"Doc","uriTemplate":"vostrel://)" +
          id + R"(/docs/{path}"}]})");
}

}  // namespace
}  // namespace vostrel::e2e
