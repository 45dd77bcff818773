// Through the real program: a file whose front matter holds more nodes than
// the reader's budget, however few bytes it takes, is refused as it is read,
// naming the file, in every reader; every other file is read as usual.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_safety/failed_files.h"
#include "e2e_serve/serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// A front matter of 200,000 items in one flow sequence (400 KB), its fourth
// line "x: [0,0,…]", and the file's body.
std::string hostile_file(const std::string& id) {
  std::string items = "0";
  for (int i = 1; i < 200000; ++i) items += ",0";
  return "---\nid: " + id + "\ntitle: Hostile\nx: [" + items + "]\n---\nBody\n";
}

class FrontMatterBudget : public ServeTest {
 protected:
  // The project is laid out by hand first, as a cloned repository is, and
  // `init` then indexes it.
  void SetUp() override {}

  // What the reader says of a hostile file: the first node past the budget
  // is the sequence's 99,994th item (the root, the keys and their values
  // before it count).
  static constexpr std::string_view kDetail =
      "front matter holds more than 100000 nodes at line 4 column 199991";

  // The parse error for the hostile file at `path`.
  static std::string refused(const fsys::path& path) {
    return "parse error in " + path.string() + ": " + std::string(kDetail);
  }

  test::ProgramResult in_project(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return cli(std::move(args));
  }
};

TEST_F(FrontMatterBudget, AFileOverTheNodeBudgetIsRefusedNamingItAndSpoilsOnlyItself) {
  const fsys::path doc = root() / "docs" / "big.md";
  write_file(task("T-001"), hostile_file("T-001"));
  write_file(doc, hostile_file("T-003"));
  write_file(task("T-002"), "---\nid: T-002\ntitle: Ordinary\nstatus: todo\npriority: medium\n---\n");
  write_file(root() / "docs" / "guide.md", "# Guide\n");
  write_file(root() / ".vostrel" / "templates" / "task" / "hostile.md", hostile_file("T-004"));
  const std::string failed = doc.string() + "|" + std::string(kDetail) + "\n" + task("T-001").string() + "|" +
                             std::string(kDetail) + "\n";

  auto init = cli({"--json", "init", root().string(), "--name", "Demo"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(json::parse(init.out)["indexed"], json::parse(R"({"docs":1,"tasks":1})"));
  EXPECT_EQ(failed_files(root()), failed);

  auto shown = in_project({"task", "show", "T-001"});
  EXPECT_EQ(shown.status, 2);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err, "error: " + refused(task("T-001")) + "\n");
  auto doc_shown = in_project({"doc", "show", "big.md"});
  EXPECT_EQ(doc_shown.status, 2);
  EXPECT_EQ(doc_shown.err, "error: " + refused(doc) + "\n");

  auto rebuilt = call_tool("index.rebuild", json::object());
  EXPECT_FALSE(rebuilt.is_error) << rebuilt.text;
  EXPECT_EQ(failed_files(root()), failed);
  auto listed = in_project({"task", "list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  ASSERT_EQ(json::parse(listed.out).size(), 1u) << listed.out;
  EXPECT_EQ(json::parse(listed.out)[0]["id"], "T-002");

  const json listing = result_of("resources/list");
  std::vector<std::string> resources;
  for (const json& resource : listing["resources"]) {
    resources.push_back(resource["name"].get<std::string>());
  }
  EXPECT_EQ(resources, (std::vector<std::string>{"Ordinary", "Guide"}));

  // The template listing, which reads the front matter for a label and
  // variables, lists a template it cannot read by its id.
  const json templates = json::parse(in_project({"template", "list", "--kind", "task"}).out)["task"];
  EXPECT_NE(std::find(templates.begin(), templates.end(),
                      json::parse(R"({"id":"hostile","kind":"task","label":"hostile","variables":[]})")),
            templates.end())
      << templates.dump();
}

// A front matter of 376 KB whose 90,000 aliases of a 16 KB text would copy
// 1.4 GB is refused at the alias that passes the budget of copied text, by
// the index build of `init`, the read and the server's listing alike.
TEST_F(FrontMatterBudget, AFileWhoseAliasesCopyTooMuchTextIsRefusedNamingIt) {
  std::string aliases = "*a";
  for (int i = 1; i < 90000; ++i) aliases += ", *a";
  write_file(task("T-001"), "---\nid: T-001\ntitle: Aliases\nx: &a " + std::string(16384, 'x') + "\nxs: [" +
                                aliases + "]\n---\n");
  write_file(task("T-002"), "---\nid: T-002\ntitle: Ordinary\n---\n");
  const std::string detail =
      "anchors and aliases copy more than 16777216 bytes of text at line 5 column 4098";

  auto init = cli({"--json", "init", root().string(), "--name", "Demo"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(failed_files(root()), task("T-001").string() + "|" + detail + "\n");
  auto shown = in_project({"task", "show", "T-001"});
  EXPECT_EQ(shown.status, 2);
  EXPECT_EQ(shown.err, "error: parse error in " + task("T-001").string() + ": " + detail + "\n");
  const json listing = result_of("resources/list");
  std::vector<std::string> resources;
  for (const json& resource : listing["resources"]) {
    resources.push_back(resource["name"].get<std::string>());
  }
  EXPECT_EQ(resources, (std::vector<std::string>{"Ordinary"}));
}

}  // namespace
}  // namespace vostrel::e2e
