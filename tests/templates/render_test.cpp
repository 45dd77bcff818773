// Placeholder discovery and rendering.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "templates/render.h"

namespace vostrel::templates::render {
namespace {

struct RenderCase {
  const char* name;
  std::string text;
  std::map<std::string, std::string> vars;
  std::string expected;
};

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
  for (const auto& c : cases) EXPECT_EQ(render(c.text, c.vars), c.expected) << c.name;
}

TEST(DiscoverVariables, DistinctNamesInByteOrderSkippingLookAlikes) {
  EXPECT_EQ(discover_variables("{{b}} {{a}} {{b}} {{ c }} {{1d}} {{{e}}} {{B}} {f}"),
            (std::vector<std::string>{"B", "a", "b", "e"}));
  EXPECT_TRUE(discover_variables("nothing").empty());
}

}  // namespace
}  // namespace vostrel::templates::render
