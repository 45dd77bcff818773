/*
 * Checks the YAML front-matter loader: load_mapping returns an ordered mapping or an error
 * message, and diagnostic renders a loaded value in one fixed form, so most cases compare a single
 * string. The cases cover how scalars are typed and the structural and syntax errors with their
 * line and column. They also cover hostile texts held by the 128-level nesting limit, the
 * 100000-node budget and the alias budgets. copies and LoadCase build long generated texts and
 * pair each with the exact message expected, or with none.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "alias_bomb.h"
#include "parser/reader.h"
#include "parser/yaml/diagnostic.h"
#include "parser/yaml/load.h"

namespace vostrel::parser::yaml {
namespace {

// The diagnostic form of the value of key `v` in a one-line document.
std::string typed(const std::string& scalar) {
  // Wrapping the scalar as the value of v runs it through the whole loader. A failed load reports
  // the loader's message and returns an empty string, which then fails the caller's comparison.
  auto m = load_mapping("v: " + scalar + "\n");
  EXPECT_TRUE(m) << scalar << ": " << (m ? "" : m.error());
  if (!m) return {};
  return diagnostic(*m->find("v"));
}

TEST(ScalarTyping, PlainScalarsAreTypedByForm) {
  // Typing goes by exact form: null and booleans take lowercase or all caps but not mixed case,
  // and leading zeros and underscores stay text. Integers past the unsigned 64-bit range become
  // doubles, and 1e999 stays a string. Quotes and !!str force text, while the unknown tag !x wraps
  // the typed value.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Null"},
      {"~", "Null"},
      {"null", "Null"},
      {"NULL", "Null"},
      {"nULL", "String(\"nULL\")"},
      {"true", "Bool(true)"},
      {"FALSE", "Bool(false)"},
      {"yes", "String(\"yes\")"},
      {"5", "Number(5)"},
      {"+5", "Number(5)"},
      {"-5", "Number(-5)"},
      {"0", "Number(0)"},
      {"007", "String(\"007\")"},
      {"-01", "String(\"-01\")"},
      {"0x10", "Number(16)"},
      {"-0x10", "Number(-16)"},
      {"0o17", "Number(15)"},
      {"0b101", "Number(5)"},
      {"0xZZ", "String(\"0xZZ\")"},
      {"18446744073709551615", "Number(18446744073709551615)"},
      {"-9223372036854775808", "Number(-9223372036854775808)"},
      {"18446744073709551616", "Number(1.8446744073709552e+19)"},
      {"1.5", "Number(1.5)"},
      {"1e3", "Number(1000.0)"},
      {"2.", "Number(2.0)"},
      {".5", "Number(0.5)"},
      {".inf", "Number(.inf)"},
      {"-.Inf", "Number(-.inf)"},
      {".NaN", "Number(.nan)"},
      {"inf", "String(\"inf\")"},
      {"nan", "String(\"nan\")"},
      {"1e999", "String(\"1e999\")"},
      {"1_000", "String(\"1_000\")"},
      {"2024-01-05", "String(\"2024-01-05\")"},
      {"'5'", "String(\"5\")"},
      {"\"true\"", "String(\"true\")"},
      {"!!str 5", "String(\"5\")"},
      {"!!int 5", "Number(5)"},
      {"!x 5", "TaggedValue { tag: !x, value: Number(5) }"},
      {"[1, a, [], {}]", "Sequence [Number(1), String(\"a\"), Sequence [], Mapping {}]"},
      {"{a: 1, 2: b}", "Mapping {String(\"a\"): Number(1), Number(2): String(\"b\")}"},
      {"\"a\\\"b\\\\c\\td\\x01\"", "String(\"a\\\"b\\\\c\\td\\u{1}\")"},
  };
  for (const auto& [scalar, diag] : cases) EXPECT_EQ(typed(scalar), diag) << scalar;
}

TEST(ScalarTyping, BlockScalarsAreText) {
  // Clip chomping keeps the final newline, and a block scalar is text even when it reads as a
  // number.
  auto m = load_mapping("v: |\n  5\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(diagnostic(*m->find("v")), "String(\"5\\n\")");
}

TEST(LoadMapping, KeepsFileOrderAndAcceptsCrLf) {
  // Entries stay in file order rather than sorted, and the carriage returns must not reach the
  // keys.
  auto m = load_mapping("b: 1\r\na: 2\r\nc: 3\r\n");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->entries.size(), 3u);
  EXPECT_EQ(m->entries[0].key.text, "b");
  EXPECT_EQ(m->entries[1].key.text, "a");
  EXPECT_EQ(m->entries[2].key.text, "c");
}

TEST(LoadMapping, EmptyOrCommentOnlyTextIsAnEmptyMapping) {
  for (const char* text : {"", "\n\n", "# just a comment\n"}) {
    auto m = load_mapping(text);
    ASSERT_TRUE(m) << text;
    EXPECT_TRUE(m->entries.empty());
  }
}

TEST(LoadMapping, StructuralErrorsAreMessages) {
  // Positions are one-based: the nested duplicate 1 sits after two spaces at column 3, and *nope
  // starts after "a: " at column 4. Duplicate keys are compared by value, so a number key is shown
  // in diagnostic form.
  const std::pair<std::string, std::string> cases[] = {
      {"- a\n- b\n", "front matter must be a YAML mapping, found a sequence"},
      {"just text\n", "front matter must be a YAML mapping, found a string"},
      {"a: 1\nb: 2\na: 3\n", "duplicate key `a` at line 3 column 1"},
      {"x:\n  1: a\n  1: b\n", "duplicate key Number(1) at line 3 column 3"},
      {"a: 1\n--- \nb: 2\n", "front matter holds more than one YAML document at line 2 column 1"},
      {"a: *nope\n", "unknown anchor `nope` at line 1 column 4"},
  };
  for (const auto& [text, message] : cases) {
    auto m = load_mapping(text);
    ASSERT_FALSE(m) << text;
    EXPECT_EQ(m.error(), message);
  }
}

TEST(LoadMapping, SyntaxErrorsCarryPositionsFromTheFirstLine) {
  auto m = load_mapping("a: 1\nb: [1, 2\n", 2);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find(" at line "), std::string::npos) << m.error();
  auto ctrl = load_mapping("a: \x01\n", 2);
  ASSERT_FALSE(ctrl);
  EXPECT_EQ(ctrl.error(), "control characters are not allowed at line 2 column 4");
}

TEST(LoadMapping, AliasesExpandToCopies) {
  auto m = load_mapping("base: &b {x: 1}\nother: *b\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(diagnostic(*m->find("other")), "Mapping {String(\"x\"): Number(1)}");
}

TEST(HostileInput, NestingBeyondTheLimitIsAnErrorNotACrash) {
  // The unclosed run fails on depth rather than at its end, and 129 balanced brackets fail as
  // well.
  for (const std::string& text :
       {"a: " + std::string(100000, '['), "a: " + std::string(129, '[') + std::string(129, ']')}) {
    auto m = load_mapping(text);
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().find("nesting deeper than 128 levels"), std::string::npos) << m.error();
  }
  std::string block = "a:\n";
  for (int i = 1; i < 300; ++i) block += std::string(i, ' ') + "- \n";
  EXPECT_FALSE(load_mapping(block));
  // 127 levels inside the root mapping are fine.
  EXPECT_TRUE(load_mapping("a: " + std::string(127, '[') + std::string(127, ']')));
}

TEST(HostileInput, AliasBombIsAnErrorNotACrash) {
  const std::string bomb = testing::alias_bomb();
  auto m = load_mapping(bomb);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find("expand to more than"), std::string::npos) << m.error();
}

TEST(HostileInput, NestedAnchorsOnALargeNodeAreBounded) {
  // No alias appears here, yet 100 nested anchors over one 60001-item sequence are still refused
  // by the expansion check.
  std::string leaves;
  for (int i = 0; i < 60000; ++i) leaves += "x, ";
  std::string text = "a: ";
  for (int i = 0; i < 100; ++i) text += "&a" + std::to_string(i) + " [";
  text += leaves + "x" + std::string(100, ']') + "\n";
  auto m = load_mapping(text);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find("expand to more than"), std::string::npos) << m.error();
}

TEST(HostileInput, AliasesCannotBuildDepthBeyondTheLimit) {
  // The alias puts a0's 100 levels under 100 more brackets, so depth counts what an alias expands
  // to, not only the brackets written.
  std::string text = "a0: &a0 " + std::string(100, '[') + std::string(100, ']') + "\n";
  text += "a1: &a1 " + std::string(100, '[') + "*a0" + std::string(100, ']') + "\n";
  auto m = load_mapping(text);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find("nesting deeper than 128 levels"), std::string::npos) << m.error();
}

// `count` copies of `item`, "{}" in it replaced by the copy's number in
// five digits, with `separator` between each two.
std::string copies(std::string_view item, std::size_t count, std::string_view separator = "") {
  // Only the first {} is replaced: copies("k{}", 2, ",") gives "k00000,k00001".
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += separator;
    std::string copy(item);
    if (const std::size_t at = copy.find("{}"); at != std::string::npos)
      copy.replace(at, 2, fmt::format("{:05}", i));
    out += copy;
  }
  return out;
}

// A text the loader reads, or refuses with `error`.
struct LoadCase {
  const char* name;
  std::string text;
  std::string error;  // empty: read
};

template <std::size_t N>
void expect_each_read_or_refused(const LoadCase (&cases)[N]) {
  for (const LoadCase& c : cases) {
    auto m = load_mapping(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(m) << c.name << ": " << (m ? "" : m.error());
    } else {
      ASSERT_FALSE(m) << c.name;
      EXPECT_EQ(m.error(), c.error) << c.name;
    }
  }
}

// The budget counts every scalar, sequence and mapping of the whole text,
// the root and the keys included, and the reader stops at the first node
// past it, wherever the nodes stand. Aliases are left to their own budget.
TEST(HostileInput, TheTextIsHeldToItsNodeBudget) {
  const std::string over = "front matter holds more than 100000 nodes at ";
  const LoadCase cases[] = {
      {"flow sequence, 100000 nodes", "x: [" + copies("0", 99997, ",") + "]\n", ""},
      {"flow sequence, 100001 nodes", "x: [" + copies("0", 99998, ",") + "]\n",
       over + "line 1 column 199999"},
      {"block sequence", "x:\n" + copies("- 0\n", 99998), over + "line 99999 column 3"},
      {"block map", copies("k{}: 0\n", 50000), over + "line 50000 column 9"},
      {"flow map", "x: {" + copies("k{}: 0", 49999, ", ") + "}\n", over + "line 1 column 549991"},
      {"nested mix", "x:\n" + copies("  - {a: [0, 0]}\n", 20000), over + "line 20001 column 9"},
      {"two values, one budget",
       "a: [" + copies("0", 50000, ",") + "]\nb: [" + copies("0", 49999, ",") + "]\n",
       over + "line 2 column 99995"},
      {"aliases aside",
       "a: &a [" + copies("0", 20000, ",") + "]\nb: *a\nc: [" + copies("0", 79990, ",") + "]\n", ""},
  };
  expect_each_read_or_refused(cases);
}

// Anchors and aliases copy at most 16 MiB of text, counted as the loader
// copies it (an anchor's own copy too, so nested anchors cannot multiply
// it): a few aliases of a long text are refused where the copy would pass
// the budget, naming the anchor or alias at which it does.
TEST(HostileInput, AliasesCopyBoundedText) {
  const std::string long_text(16384, 'x');  // 1024 copies fill the budget
  const std::string anchored = "a: &a " + long_text + "\n";
  const std::string over = "anchors and aliases copy more than 16777216 bytes of text at ";
  // In the 90000 list the 1024th alias passes the budget at column 5 + 4 × 1023 = 4097. Anchor b
  // spends 1 + 64 + 64 = 129 units with its own copy, so c's fourteenth *b reaches 129 + 14 × 64 =
  // 1025 at column 57. With 600 aliases, 601 units pass, and only b's own copy of 600 more goes
  // over, at &b.
  const LoadCase cases[] = {
      // 376 KB whose aliases would copy 1.4 GB.
      {"90000 aliases of 16 KB", anchored + "b: [" + copies("*a", 90000, ", ") + "]\n",
       over + "line 2 column 4097"},
      {"exactly the budget", anchored + "b:\n" + copies("- *a\n", 1023), ""},
      {"one alias past it", anchored + "b:\n" + copies("- *a\n", 1024), over + "line 1026 column 3"},
      {"aliases of an anchor of aliases",
       anchored + "b: &b [" + copies("*a", 64, ", ") + "]\nc: [" + copies("*b", 20, ", ") + "]\n",
       over + "line 3 column 57"},
      {"an anchor's own copy", anchored + "b: &b [" + copies("*a", 600, ", ") + "]\n",
       over + "line 2 column 4"},
  };
  expect_each_read_or_refused(cases);
}

TEST(OtherToString, NonTextKeysBecomeTheirTexts) {
  // Scalars give their plain text and null gives null, while collections and tagged values give
  // block YAML text with no final newline.
  auto m = load_mapping("1: a\n1.5: b\ntrue: c\n~: d\n[1, 2]: e\n{k: v}: f\n!x 7: g\n");
  ASSERT_TRUE(m) << m.error();
  std::vector<std::string> keys;
  for (const Entry& e : m->entries) keys.push_back(other_to_string(e.key));
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "1.5", "true", "null", "- 1\n- 2", "k: v", "!x 7"}));
}

}  // namespace
}  // namespace vostrel::parser::yaml
