// The id a file's front matter gives, read on its own whatever else in the
// front matter is wrong, and nothing where the YAML cannot be read or gives
// no id.
#include "parser/front_matter_id.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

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
      {"alias id", "---\nx: &a T-002\nid: *a\n---\n", std::nullopt},
      {"syntax error", "---\nid: T-002\ntitle: [open\n---\n", std::nullopt},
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
