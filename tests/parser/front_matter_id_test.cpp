// The id a file's front matter gives, read on its own whatever else in the
// front matter is wrong (its YAML broken by a conflicted merge included),
// exactly as the full reader reads it where the file parses, and nothing
// where the front matter gives no id.
#include "parser/front_matter_id.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/reader.h"
#include "parser/sprint.h"
#include "parser/yaml/load.h"

namespace vostrel::parser {
namespace {

TEST(OtherIdInFrontMatter, ReadsTheTopLevelIdWhateverElseIsWrong) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> other;  // asked with wanted = "T-001"
  };
  const Case cases[] = {
      {"own id", "---\nid: T-001\ntitle: A\n---\nBody\n", std::nullopt},
      {"other id", "---\nid: T-002\ntitle: A\n---\n", "T-002"},
      {"bad field", "---\nid: T-002\ntitle: A\nstory_points: lots\n---\n", "T-002"},
      {"sequence field", "---\ntitle: A\nstatus: [1, 2]\nid: T-002\n---\n", "T-002"},
      {"repeated key", "---\nid: T-002\nstatus: a\nstatus: b\n---\n", "T-002"},
      {"look-alike", "---\nid: \u0422-001\ntitle: A\n---\n", "\u0422-001"},
      {"quoted", "---\nid: \"T-002\"\n---\n", "T-002"},
      {"tagged", "---\nid: !!str T-002\n---\n", "T-002"},
      {"number", "---\nid: 1e3\n---\n", "1e3"},
      {"crlf", "---\r\nid: T-002\r\ntitle: A\r\n---\r\n", "T-002"},
      {"repeated id, own first", "---\nid: T-001\nid: T-002\n---\n", "T-002"},
      {"repeated id, own only", "---\nid: T-001\nid: T-001\n---\n", std::nullopt},
      {"nested id only", "---\nextra:\n  id: T-002\nlist: [{id: T-002}]\n---\n", std::nullopt},
      {"id after nested", "---\nextra: {id: T-003, x: [1, {id: T-004}]}\nid: T-002\n---\n", "T-002"},
      {"collection key", "---\n? [id]\n: T-003\nid: T-002\n---\n", "T-002"},
      {"no id", "---\ntitle: A\n---\n", std::nullopt},
      {"null id", "---\nid: ~\n---\n", std::nullopt},
      {"empty id", "---\nid:\ntitle: A\n---\n", std::nullopt},
      {"empty quoted id", "---\nid: ''\n---\n", std::nullopt},
      {"sequence id", "---\nid: [T-002]\n---\n", std::nullopt},
      {"alias id", "---\nx: &a T-002\nid: *a\n---\n", "T-002"},
      {"alias of a null", "---\nx: &a ~\nid: *a\n---\n", std::nullopt},
      {"alias of a sequence", "---\nx: &a [T-002]\nid: *a\n---\n", std::nullopt},
      {"unknown alias", "---\nid: *a\n---\n", std::nullopt},
      {"syntax error after the id", "---\nid: T-002\ntitle: [open\n---\n", "T-002"},
      {"root sequence", "---\n- id: T-002\n---\n", std::nullopt},
      {"root scalar", "---\nT-002\n---\n", std::nullopt},
      {"no front matter", "id: T-002\n", std::nullopt},
      {"unterminated", "---\nid: T-002\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(other_id_in_front_matter(c.text, "T-001"), c.other);
  }
}

// A front matter the YAML reader cannot read (a conflicted merge's markers,
// an unclosed quote, a bad indent) still shows whose file it is: the ids
// read before the error and those of the block's "id:" lines.
TEST(OtherIdInFrontMatter, ABrokenFrontMatterStillShowsItsIds) {
  struct Case {
    std::string name;
    std::string yaml;                  // between the "---" lines
    std::optional<std::string> other;  // asked with wanted = "T-001"
  };
  const std::string ours = "<<<<<<< HEAD\ntitle: Ours\n";
  const std::string theirs = "=======\ntitle: Theirs\n>>>>>>> topic\n";
  const Case cases[] = {
      {"markers after the id", "id: T-002\n" + ours + theirs, "T-002"},
      {"id between the markers", "<<<<<<< HEAD\nid: T-002\ntitle: Ours\n" + theirs, "T-002"},
      {"id after the markers", "title: A\n" + ours + theirs + "id: T-002\n", "T-002"},
      {"own id on one side, another on the other",
       "<<<<<<< HEAD\nid: T-001\n=======\nid: T-002\n>>>>>>> topic\ntitle: A\n", "T-002"},
      {"own id on both sides", "<<<<<<< HEAD\nid: T-001\ntitle: Ours\n=======\nid: T-001\n>>>>>>> topic\n",
       std::nullopt},
      {"own id read, another on a line past the error", "id: T-001\n" + ours + "=======\nid: T-002\n",
       "T-002"},
      {"markers and no id", "title: A\n" + ours + theirs, std::nullopt},
      {"unclosed quote before the id", "title: \"unclosed\nid: T-002\n", "T-002"},
      {"unclosed quote before the own id", "title: \"unclosed\nid: T-001\n", std::nullopt},
      {"bad indent", "title: A\n  status: todo\nid: T-002\n", "T-002"},
      {"quoted, with a comment", ours + "id: 'T-002' # moved\n", "T-002"},
      {"read before the error, unescaped", "id: \"T-\\\"2\"\n" + ours, "T-\"2"},
      {"double-quoted with an escape", ours + "id: \"T-\\\"2\" # c\n", "T-\\\"2"},
      {"single-quoted with a doubled quote", ours + "id: 'T-''2' # c\n", "T-''2"},
      {"unclosed quote on the id line", "id: \"T-002 # x\n", "T-002"},
      {"plain, with a comment", ours + "id:   T-002   # moved\n", "T-002"},
      {"a hash inside the text", ours + "id: T-0#2\n", "T-0#2"},
      {"no blank after the colon", ours + "id:T-002\n", "T-002"},
      {"anchor and tag before the text", ours + "id: &x !!str T-002\n", "T-002"},
      {"own id with an anchor", ours + "id: &x T-001\n", std::nullopt},
      {"alias on the line", ours + "id: *x\n", std::nullopt},
      {"empty value", ours + "id:\n  - T-002\n", std::nullopt},
      {"empty quotes", ours + "id: ''\n", std::nullopt},
      {"flow sequence", ours + "id: [T-002]\n", std::nullopt},
      {"flow mapping", ours + "id: {a: T-002}\n", std::nullopt},
      {"indented line", ours + "  id: T-002\n", std::nullopt},
      {"another key", ours + "ids: T-002\nidx: T-003\n", std::nullopt},
      {"crlf", "title: A\r\n<<<<<<< HEAD\r\nid: T-002\r\n=======\r\n", "T-002"},
      {"after a document end", "title: [open\n...\nid: T-002\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(other_id_in_front_matter("---\n" + c.yaml + "---\nBody\n", "T-001"), c.other);
  }
  // The lines count only within a complete block.
  EXPECT_EQ(other_id_in_front_matter("---\n" + ours + "id: T-002\n", "T-001"), std::nullopt);
}

// Where a file parses, the check gives exactly the id the full reader of
// each kind gives, however the front matter writes it.
TEST(OtherIdInFrontMatter, GivesTheIdTheFullReaderGives) {
  struct Reader {
    std::string kind;
    std::string required;  // the kind's other required fields
    std::function<Result<std::string>(const std::string&)> id_of;
  };
  const auto id_of = [](auto parse) {
    return [parse](const std::string& text) -> Result<std::string> {
      auto file = parse(text, "x.md");
      if (!file) return fail(file.error());
      return file->metadata.id.str();
    };
  };
  const Reader readers[] = {
      {"task", "title: A\n", id_of(parse_str)},
      {"epic", "name: A\n", id_of(parse_epic_str)},
      {"sprint", "name: A\nstart_date: 2026-01-05\nend_date: 2026-01-16\n", id_of(parse_sprint_str)},
      {"milestone", "name: A\ndate: 2026-02-01\n", id_of(parse_milestone_str)},
  };
  const std::vector<std::pair<std::string, std::string>> front_matters = {
      {"plain", "id: T-002\n"},
      {"own id", "id: T-001\n"},
      {"double-quoted", "id: \"T-002\"\n"},
      {"single-quoted", "id: 'T-002'\n"},
      {"core string tag", "id: !!str T-002\n"},
      {"non-specific tag", "id: ! T-002\n"},
      {"block scalar", "id: >-\n  T-002\n"},
      {"comment", "id: T-002 # was T-001\n"},
      {"anchored", "id: &a T-002\n"},
      {"aliased scalar", "x: &a T-002\nid: *a\n"},
      {"aliased own id", "x: &a T-001\nid: *a\n"},
      {"anchor redefined before the alias", "x: &a T-003\ny: &a T-002\nid: *a\n"},
      {"anchor redefined after the alias", "x: &a T-002\nid: *a\ny: &a T-003\n"},
      {"nested anchor", "x: {a: [1, &a T-002]}\nid: *a\n"},
      {"anchor inside an anchored collection", "x: &c {k: &a T-002}\nid: *a\ny: *c\n"},
      {"alias inside the collection redefining it", "x: &a T-002\ny: &a [*a]\nid: T-003\nz: *a\n"},
      {"aliased key", "k: &k id\n*k : T-002\n"},
      {"quoted key", "\"id\": T-002\n"},
      {"key with a core string tag", "!!str id: T-002\n"},
      {"key with a tag of its own", "!x id: T-003\nid: T-002\n"},
      {"explicit key", "? id\n: T-002\n"},
      {"merge key", "base: &b {id: T-003, title: B}\n<<: *b\nid: T-002\n"},
      {"merge key after the id", "id: T-002\nbase: &b {id: T-003}\n<<: *b\n"},
      {"nested ids", "extra: {id: T-003, list: [{id: T-004}]}\nid: T-002\n"},
      {"crlf", "id: T-002\r\nx: 1\r\n"},
  };
  for (const Reader& reader : readers) {
    for (const auto& [name, yaml] : front_matters) {
      SCOPED_TRACE(reader.kind + ": " + name);
      const std::string text = "---\n" + reader.required + yaml + "---\n";
      auto id = reader.id_of(text);
      ASSERT_TRUE(id) << id.error().message();
      EXPECT_EQ(other_id_in_front_matter(text, "T-001"),
                *id == "T-001" ? std::nullopt : std::optional<std::string>(*id));
      EXPECT_EQ(other_id_in_front_matter(text, *id), std::nullopt);
    }
  }
}

// Files the full reader refuses give what their front matter shows.
TEST(OtherIdInFrontMatter, AFileTheReaderRefusesStillGivesItsId) {
  struct Case {
    std::string name;
    std::string yaml;
    std::optional<std::string> other;  // asked with wanted = "T-001"
  };
  const Case cases[] = {
      // Merge keys are ordinary keys to the reader: an id only under one is
      // no id, and the file has none.
      {"id only under a merge key", "base: &b {id: T-002}\n<<: *b\n", std::nullopt},
      {"tagged alias target", "x: &a !x T-002\nid: *a\n", "T-002"},
      {"alias of a mapping", "x: &a {id: T-002}\nid: *a\n", std::nullopt},
      {"alias of the redefined collection", "x: &a T-002\ny: &a [*a]\nid: *a\n", std::nullopt},
      {"aliased key, repeated", "k: &k id\nid: T-001\n*k : T-002\n", "T-002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "---\ntitle: A\n" + c.yaml + "---\n";
    EXPECT_FALSE(parse_str(text, "x.md"));
    EXPECT_EQ(other_id_in_front_matter(text, "T-001"), c.other);
  }
}

// A front matter past the node budget is read no further than the full
// reader reads it: an id given before the budget is passed still counts.
TEST(OtherIdInFrontMatter, ReadsNoFurtherThanTheNodeBudget) {
  std::string items = "[0";
  for (std::size_t i = 1; i < yaml::kNodeBudget; ++i) items += ",0";
  items += "]";
  EXPECT_EQ(other_id_in_front_matter("---\nid: T-002\nx: " + items + "\n---\n", "T-001"), "T-002");
  EXPECT_EQ(other_id_in_front_matter("---\nx: " + items + "\nid: T-002\n---\n", "T-001"), std::nullopt);
}

}  // namespace
}  // namespace vostrel::parser
