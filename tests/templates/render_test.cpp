// Placeholder discovery and rendering.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "templates/render.h"

namespace vostrel::templates::render {
namespace {

// One row of the table: a name printed when the row fails, the template text, the variables it is
// rendered with, and the exact output expected.
struct RenderCase {
  const char* name;
  std::string text;
  std::map<std::string, std::string> vars;
  std::string expected;
};

// A placeholder is exactly two braces around a name that starts with a letter or underscore and
// goes on with letters, digits or underscores; anything else is copied byte for byte. With
// "{{{x}}}" only the inner "{{x}}" is a placeholder, so one literal brace stays on each side. A
// name with no value gives an empty string, and a value is never scanned again, so "{{y}}" inside
// a value stays as written.
TEST(Render, Cases) {
  const RenderCase cases[] = {
      {"plain", "a {{x}} b", {{"x", "1"}}, "a 1 b"},
      {"no match unchanged", "no placeholders here", {{"x", "1"}}, "no placeholders here"},
      {"blank inside braces", "{{ x }}", {{"x", "1"}}, "{{ x }}"},
      {"name starting with a digit", "{{1x}}", {{"1x", "1"}}, "{{1x}}"},
      {"single braces", "{x}", {{"x", "1"}}, "{x}"},
      {"triple braces keep one each side", "{{{x}}}", {{"x", "V"}}, "{V}"},
      {"missing name renders empty", "[{{missing}}]", {}, "[]"},
      {"value not expanded again", "{{x}}", {{"x", "{{y}}"}, {"y", "Z"}}, "{{y}}"},
      {"adjacent", "{{a}}{{b}}", {{"a", "1"}, {"b", "2"}}, "12"},
      {"unterminated", "{{x", {{"x", "1"}}, "{{x"},
      {"underscore and digits", "{{_a1}}", {{"_a1", "ok"}}, "ok"},
      {"no escaping", "title: {{t}}", {{"t", "a: b\n\"c\""}}, "title: a: b\n\"c\""},
      {"non-ASCII around", "\xC3\xA9{{x}}\xE2\x9C\x93", {{"x", " "}}, "\xC3\xA9 \xE2\x9C\x93"},
  };
  // Streaming the row name lets a failing expectation point at its case while the remaining rows
  // still run.
  for (const auto& c : cases) EXPECT_EQ(render(c.text, c.vars), c.expected) << c.name;
}

// Only placeholders that form a whole front-matter value are written as the
// task writer writes a text; everything else is filled as render() fills it.
TEST(RenderTask, WholeFrontMatterValuesAreWrittenAsTexts) {
  // A whole value is a placeholder that alone follows "key: ", "- " or "- key: " inside the block
  // between the "---" lines, with only blanks or a "# comment" after it. Such a value is quoted
  // when it would otherwise read as something else: "Crash: on save", "#42", "[x]", "true" under
  // title and "3" under title or as a list item. Under story_points and billable, "3" and "true"
  // stay bare. A missing name yields nothing, not "". Placeholders in block scalars, comment
  // lines, the body, or text without front matter are filled as render() fills them.
  const RenderCase cases[] = {
      {"plain value unchanged",
       "---\ntitle: {{t}}\n---\n",
       {{"t", "Crash on save"}},
       "---\ntitle: Crash on save\n---\n"},
      {"colon quoted",
       "---\ntitle: {{t}}\n---\n",
       {{"t", "Crash: on save"}},
       "---\ntitle: \"Crash: on save\"\n---\n"},
      {"line break escaped",
       "---\ntitle: {{t}}\nstatus: todo\n---\n",
       {{"t", "one\nstatus: done"}},
       "---\ntitle: \"one\\nstatus: done\"\nstatus: todo\n---\n"},
      {"list item",
       "---\ntags:\n  - {{t}}\n  -   {{u}}\n---\n",
       {{"t", "#42"}, {"u", "ok"}},
       "---\ntags:\n  - \"#42\"\n  -   ok\n---\n"},
      {"key of a list item",
       "---\nchecklist:\n  - text: {{t}}\n---\n",
       {{"t", "[x]"}},
       "---\nchecklist:\n  - text: \"[x]\"\n---\n"},
      {"blanks and a comment after",
       "---\ntitle: {{t}}  # shown\nid: {{i}}\t\n---\n",
       {{"t", "true"}, {"i", "T-1"}},
       "---\ntitle: \"true\"  # shown\nid: T-1\t\n---\n"},
      {"CR LF lines",
       "---\r\ntitle: {{t}}\r\n---\r\n{{t}}\r\n",
       {{"t", "a: b"}},
       "---\r\ntitle: \"a: b\"\r\n---\r\na: b\r\n"},
      {"missing name gives nothing", "---\ntitle: {{t}}\n---\n", {}, "---\ntitle: \n---\n"},
      {"inside a longer value",
       "---\ntitle: Bug {{t}}\n---\n",
       {{"t", "a: b"}},
       "---\ntitle: Bug a: b\n---\n"},
      {"inside quotes or a flow",
       "---\na: \"{{t}}\"\nb: [{{t}}]\n---\n",
       {{"t", "x y"}},
       "---\na: \"x y\"\nb: [x y]\n---\n"},
      {"not followed by a comment",
       "---\ntitle: {{t}} tail\n---\n",
       {{"t", "a: b"}},
       "---\ntitle: a: b tail\n---\n"},
      {"a comment line", "---\n# title: {{t}}\n---\n", {{"t", "a: b"}}, "---\n# title: a: b\n---\n"},
      {"block scalar lines",
       "---\ndescription: |\n  - {{t}}\n\n  x: {{t}}\ntitle: {{t}}\n---\n",
       {{"t", "a: b"}},
       "---\ndescription: |\n  - a: b\n\n  x: a: b\ntitle: \"a: b\"\n---\n"},
      {"body as before",
       "---\ntitle: x\n---\ntitle: {{t}}\n- {{t}}\n",
       {{"t", "a: b"}},
       "---\ntitle: x\n---\ntitle: a: b\n- a: b\n"},
      {"no front matter", "title: {{t}}\n", {{"t", "a: b"}}, "title: a: b\n"},
      {"numbers and booleans keep their type where the task takes them",
       "---\ntitle: {{n}}\nstory_points: {{n}}\nbillable: {{b}}\nowner: {{o}}\n  - {{n}}\n---\n",
       {{"n", "3"}, {"b", "true"}, {"o", "a: b"}},
       "---\ntitle: \"3\"\nstory_points: 3\nbillable: true\nowner: \"a: b\"\n  - \"3\"\n---\n"},
  };
  // Each row goes through render_task with the default bound.
  for (const auto& c : cases) EXPECT_EQ(render_task(c.text, c.vars), c.expected) << c.name;
}

// A render counts its output as it writes it: held to the bound of its
// whole output it gives that output, and one byte less gives nothing,
// whether the last piece is plain text, a value or a value quoted as a
// whole front-matter value.
TEST(RenderBound, OutputPastTheBoundGivesNothing) {
  // One bound row, where expected is the whole output, so its size is the tightest bound that
  // still succeeds.
  struct BoundCase {
    const char* name;
    bool task;  // render_task, else render
    std::string text;
    std::map<std::string, std::string> vars;
    std::string expected;  // the whole output
  };
  // 100000 copies of the five-byte "{{x}}" make a 500000-byte text that renders to 1000000 bytes,
  // so the bound is reached only by summing many values.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "{{x}}";
  // Ten bytes per value, so "a{{x}}b" renders to 12 bytes.
  const std::map<std::string, std::string> ten{{"x", std::string(10, 'x')}};
  const BoundCase cases[] = {
      {"text after a value", false, "a{{x}}b", ten, "a" + std::string(10, 'x') + "b"},
      {"a value last", false, "a{{x}}", ten, "a" + std::string(10, 'x')},
      {"many placeholders", false, many, ten, std::string(1000000, 'x')},
      {"task body", true, "---\ntitle: t\n---\n{{x}}{{x}}", ten,
       "---\ntitle: t\n---\n" + std::string(20, 'x')},
      {"task without front matter", true, "title: {{x}}", {{"x", "a: b"}}, "title: a: b"},
      {"quoted whole value",
       true,
       "---\ntitle: {{x}}\n---\n",
       {{"x", "\x01\x01"}},
       "---\ntitle: \"\\x01\\x01\"\n---\n"},
      {"quoted list item",
       true,
       "---\ntags:\n  - {{x}}\n---\n",
       {{"x", "#42"}},
       "---\ntags:\n  - \"#42\"\n---\n"},
      {"number under its key",
       true,
       "---\nstory_points: {{x}}\n---\n",
       {{"x", "3"}},
       "---\nstory_points: 3\n---\n"},
  };
  for (const auto& c : cases) {
    // Picks the renderer for the row and passes the byte limit through.
    const auto rendered = [&](std::size_t limit) {
      return c.task ? render_task(c.text, c.vars, limit) : render(c.text, c.vars, limit);
    };
    // The bound equals the output size, so it is inclusive. For "a{{x}}b" a limit of 12 succeeds
    // and 11 gives nullopt rather than a cut-off text.
    EXPECT_EQ(rendered(c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(rendered(c.expected.size() - 1), std::nullopt) << c.name;
  }
}

// Names come back once each, in byte order, so "B" sorts before "a". "{{ c }}", "{{1d}}" and "{f}"
// are skipped as render() skips them, while "{{{e}}}" still yields "e".
TEST(DiscoverVariables, DistinctNamesInByteOrderSkippingLookAlikes) {
  EXPECT_EQ(discover_variables("{{b}} {{a}} {{b}} {{ c }} {{1d}} {{{e}}} {{B}} {f}"),
            (std::vector<std::string>{"B", "a", "b", "e"}));
  // A text with no placeholder gives an empty list, not an error.
  EXPECT_TRUE(discover_variables("nothing").empty());
}

}  // namespace
}  // namespace vostrel::templates::render
