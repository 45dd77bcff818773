// The module rules over the real source tree, and each rule caught on a small
// tree made for it.
#include "architecture/include_graph.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::architecture {
namespace {

// The program folders, as the build names them.
std::set<std::string> programs() {
  // Splits VOSTREL_PROGRAMS on whitespace, one program folder per word.
  std::set<std::string> names;
  std::istringstream words(VOSTREL_PROGRAMS);
  for (std::string word; words >> word;) names.insert(word);
  return names;
}

// Puts a newline after each message, so a failing EXPECT_EQ shows one rule per line and an empty
// list compares equal to "".
std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += text + "\n";
  return out;
}

TEST(IncludeGraphTest, TheSourceTreeKeepsTheModuleRules) {
  // Reads the real src/ under VOSTREL_SOURCE_DIR, so this test fails as soon as any source file
  // breaks a module rule.
  const auto tree = read_source_tree(std::filesystem::path(VOSTREL_SOURCE_DIR) / "src", programs());
  // The tree was read where it is: the server and the command line sit on
  // the project opening module, and the two programs are known.
  ASSERT_TRUE(tree.contains("workspace"));
  // These checks prove that the path and the program list took effect: a wrong path gives an empty
  // tree, whose empty report would otherwise pass.
  EXPECT_TRUE(tree.at("vostrel_cli").is_program);
  EXPECT_TRUE(tree.at("formcast").is_program);
  EXPECT_FALSE(tree.at("mcp").includes.empty());
  EXPECT_EQ(lines(broken_rules(tree)), "");
}

TEST(IncludeGraphTest, EachBrokenRuleIsNamedWithItsFix) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files;  // path under src/, text
    std::vector<std::string> expected;
  };
  // A module that depends on nothing, written as the rule messages ask: `set(MODULE_DEPS "")`.
  const std::string leaf = "set(MODULE_DEPS \"\")\n";
  // "kept rules" gathers what must not be reported: a commented manifest with a call spanning
  // lines, an own-folder include, an angle-bracket include, a commented-out include, an include of
  // a missing folder, a bare name, and a program including modules freely. In "undeclared
  // include", a/deep/x.cpp sorts before a/x.h, so its line-2 include, with spaces around '#', is
  // the one reported. "declared name that is no module" expects three messages in written order,
  // and prog, being a program, counts as no module.
  const std::vector<Case> cases = {
      {"kept rules",
       {{"a/module.cmake", "# uses b\nset(MODULE_DEPS\n  b)\n"},
        {"a/x.cpp",
         "#include \"a/x.h\"\n#include \"b/y.h\"\n#include <b/ignored.h>\n// #include \"c/z.h\"\n"},
        {"a/x.h", "#pragma once\n"},
        {"b/module.cmake", leaf},
        {"b/y.h", "#include \"none/z.h\"\n#include \"flat.h\"\n"},
        {"prog/main.cpp", "#include \"a/x.h\"\n#include \"b/y.h\"\n"}},
       {}},
      {"undeclared include",
       {{"a/module.cmake", leaf},
        {"a/deep/x.cpp", "\n  #  include \"b/y.h\"\n"},
        {"a/x.h", "#include \"b/y.h\"\n"},
        {"b/module.cmake", leaf}},
       {"module a: src/a/deep/x.cpp:2 includes \"b/y.h\" but src/a/module.cmake does not declare b: add b to "
        "its "
        "MODULE_DEPS (or drop the include)"}},
      {"stale declaration",
       {{"a/module.cmake", "set(MODULE_DEPS b)\n"}, {"a/x.cpp", ""}, {"b/module.cmake", leaf}},
       {"module a: src/a/module.cmake declares b but no file under src/a includes \"b/...\": remove b from "
        "its "
        "MODULE_DEPS"}},
      {"cycle",
       {{"a/module.cmake", "set(MODULE_DEPS b)\n"},
        {"a/x.cpp", "#include \"b/y.h\"\n"},
        {"b/module.cmake", "set(MODULE_DEPS c)\n"},
        {"b/y.cpp", "#include \"c/z.h\"\n"},
        {"c/module.cmake", "set(MODULE_DEPS a)\n"},
        {"c/z.cpp", "#include \"a/x.h\"\n"}},
       {"modules a -> b -> c -> a form a cycle in their module.cmake files (c declares a): move what they "
        "share "
        "into a module below them"}},
      {"missing module.cmake",
       {{"a/x.cpp", ""}},
       {"module a has no src/a/module.cmake: add one with set(MODULE_DEPS ...) naming the modules it "
        "includes (\"\" "
        "for none)"}},
      {"module.cmake without MODULE_DEPS",
       {{"a/module.cmake", "# nothing\n"}},
       {"module a: src/a/module.cmake has no set(MODULE_DEPS ...): add one naming the modules it includes "
        "(\"\" for "
        "none)"}},
      {"declared name that is no module",
       {{"a/module.cmake", "set(MODULE_DEPS a gone prog)\n"}, {"prog/main.cpp", ""}},
       {"module a: src/a/module.cmake declares the module itself: remove a from its MODULE_DEPS",
        "module a: src/a/module.cmake declares gone, which is not a module under src/: remove it from its "
        "MODULE_DEPS",
        "module a: src/a/module.cmake declares prog, which is not a module under src/: remove it from its "
        "MODULE_DEPS"}},
      {"program file included elsewhere",
       {{"a/module.cmake", leaf}, {"a/x.cpp", "#include \"prog/serve.h\"\n"}, {"prog/serve.h", ""}},
       {"src/a/x.cpp:1 includes \"prog/serve.h\", a file of the prog program, which nothing else may use: "
        "move "
        "what a needs into a module"}},
  };
  // Each case builds a fresh tree in its own temporary folder, with prog as the only program, and
  // compares the whole report, so both missing and extra messages fail.
  for (const auto& c : cases) {
    test::TempDir dir;
    for (const auto& [path, text] : c.files) test::write_file(dir.path() / "src" / path, text);
    EXPECT_EQ(lines(broken_rules(read_source_tree(dir.path() / "src", {"prog"}))), lines(c.expected))
        << c.label;
  }
}

}  // namespace
}  // namespace vostrel::architecture
