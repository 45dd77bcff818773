/*
 * Checks manifest validation against a table of manifests. Each manifest differs from one valid
 * base in one place, and the test expects either no error or one exact message. It also checks
 * which declared tool input schemas are listed as given, and how the manifest reader reports
 * malformed text. Every table case starts from base(), applies its change and compares the text
 * that check() returns. Cases that break two rules at once therefore show which rule is checked
 * first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/types.h"
#include "plugins/validate.h"
#include "support/builtin_op_classes.h"

namespace vostrel::plugins {
namespace {

using types::McpToolContribution;
using types::PanelDescriptor;
using types::PanelLocation;
using types::PluginManifest;

// The smallest manifest the table treats as valid. Fields left at their defaults pass, as the
// "valid" case shows, while setting author to an empty string is refused.
PluginManifest base() {
  PluginManifest m;
  m.id = "demo";
  m.name = "Demo";
  m.version = "1.0.0";
  return m;
}

// Turns the validation result into one string so every case compares the same way. An empty string
// means the manifest was accepted; otherwise it is the full message of the error reported,
// including its "plugin <id>:" prefix.
std::string check(const PluginManifest& m) {
  auto e = validate::validate(m, test::builtin_op_class);
  return e ? e->message() : "";
}

// Builds multi-byte strings by repetition, so that character limits can be told apart from byte
// limits.
std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The prefix of every parse-failure message for the base id "demo". Cases that change the id spell
// the prefix out, because the id is part of it.
const std::string kParse = "plugin demo: manifest parse failed: ";

TEST(Validate, RulesInOrderWithTheirMessages) {
  struct Case {
    std::string label;
    std::function<void(PluginManifest&)> change;
    std::string expected;
  };
  // Limits are tested on both sides. An id of 64 passes and 65 fails. A name of 120 "é" (240
  // bytes) passes and 121 fails, so name length counts characters, not bytes. The entry case
  // builds 196 + 5 = 201 characters. The description refuses tab, DEL and the C1 control U+0085
  // but accepts the no-break space U+00A0. The entry must end in lower-case ".wasm", and a leading
  // "./" is refused while "dist//./main.wasm/" passes.
  const std::vector<Case> cases = {
      {"valid", [](PluginManifest&) {}, ""},
      {"version first",
       [](PluginManifest& m) {
         // Both the version and the empty id are wrong, and the version message wins, so
         // manifest_version is checked first. The prefix then shows the empty id as "plugin : ".
         m.manifest_version = 2;
         m.id = "";
       },
       "plugin : manifest parse failed: manifest_version must be 1 for v1, got 2"},
      {"id 64", [](PluginManifest& m) { m.id = std::string(64, 'a'); }, ""},
      {"id 65", [](PluginManifest& m) { m.id = std::string(65, 'a'); },
       "plugin " + std::string(65, 'a') + ": manifest parse failed: id must be at most 64 characters"},
      {"id dash", [](PluginManifest& m) { m.id = "-x"; },
       "plugin -x: manifest parse failed: id must start with an ASCII letter or digit"},
      {"id blank", [](PluginManifest& m) { m.id = "a b"; },
       "plugin a b: manifest parse failed: id may contain only ASCII letters, digits, '-', '_' and '.'"},
      {"name empty", [](PluginManifest& m) { m.name = ""; }, kParse + "name must be non-empty"},
      {"name 120 two-byte", [](PluginManifest& m) { m.name = repeat("é", 120); }, ""},
      {"name 121", [](PluginManifest& m) { m.name = repeat("é", 121); },
       kParse + "name must be at most 120 characters"},
      {"version 65", [](PluginManifest& m) { m.version = std::string(65, '1'); },
       kParse + "version must be at most 64 characters"},
      {"author empty", [](PluginManifest& m) { m.author = ""; }, kParse + "author must be non-empty"},
      {"description tab", [](PluginManifest& m) { m.description = "a\tb"; },
       kParse + "description may not contain control characters"},
      {"description DEL", [](PluginManifest& m) { m.description = "a\x7f"; },
       kParse + "description may not contain control characters"},
      {"description U+0085", [](PluginManifest& m) { m.description = "a\u0085"; },
       kParse + "description may not contain control characters"},
      {"description U+00A0", [](PluginManifest& m) { m.description = "a\u00a0"; }, ""},
      {"entry plain", [](PluginManifest& m) { m.entry = "main.wasm"; }, ""},
      {"entry in folder", [](PluginManifest& m) { m.entry = "dist//./main.wasm/"; }, ""},
      {"entry absolute", [](PluginManifest& m) { m.entry = "/main.wasm"; },
       kParse + "entry must be relative"},
      {"entry dot first", [](PluginManifest& m) { m.entry = "./main.wasm"; },
       kParse + "entry may not contain '.', '..', root, or prefix components"},
      {"entry dotdot inside", [](PluginManifest& m) { m.entry = "a/../main.wasm"; },
       kParse + "entry may not contain '.', '..', root, or prefix components"},
      {"entry hidden component", [](PluginManifest& m) { m.entry = ".x/main.wasm"; },
       kParse + "entry component must start with an ASCII letter or digit"},
      {"entry upper case", [](PluginManifest& m) { m.entry = "main.WASM"; },
       kParse + "entry must point to a .wasm file"},
      {"entry no extension", [](PluginManifest& m) { m.entry = "main"; },
       kParse + "entry must point to a .wasm file"},
      {"entry 201", [](PluginManifest& m) { m.entry = std::string(196, 'a') + ".wasm"; },
       kParse + "entry must be at most 200 characters"},
      {"64 permissions", [](PluginManifest& m) { m.permissions.assign(64, "task.read"); }, ""},
      {"65 permissions", [](PluginManifest& m) { m.permissions.assign(65, "task.read"); },
       kParse + "manifest may declare at most 64 permissions, tools, or panels"},
      {"count before ops",
       [](PluginManifest& m) {
         // Sixty-five panels together with a mutating permission report the count limit, not the
         // op, so counting happens before op classes are looked up.
         m.panels.resize(65);
         m.permissions = {"task.create"};
       },
       kParse + "manifest may declare at most 64 permissions, tools, or panels"},
      {"read-only ops",
       [](PluginManifest& m) {
         // All four ops are read-only under test::builtin_op_class and pass. In the cases below,
         // "task.create" is refused as mutating and "Task.read" is unknown, so op names match
         // case-sensitively.
         m.permissions = {"task.read", "search", "theme.list", "plugin.list"};
       },
       ""},
      {"mutating op", [](PluginManifest& m) { m.permissions = {"task.create"}; },
       "plugin demo: op `task.create` is mutating and not allowed in v1"},
      {"unknown op", [](PluginManifest& m) { m.permissions = {"Task.read"}; },
       "plugin demo: requested unknown op `Task.read`"},
      {"tool name",
       [](PluginManifest& m) {
         // Tool names follow the id's first-character rule, so a leading underscore is refused.
         m.mcp_tools = {{"_t", "d", std::nullopt}};
       },
       kParse + "mcp_tools[].name must start with an ASCII letter or digit"},
      {"tool description",
       [](PluginManifest& m) {
         m.mcp_tools = {{"t", "", std::nullopt}};
       },
       kParse + "mcp_tools[].description must be non-empty"},
      {"schema 32768",
       [](PluginManifest& m) {
         // Dumped compactly, the wrapper {"s":""} takes 8 bytes. So 32768 - 8 x's give exactly
         // 32768 bytes and pass, while 32768 - 7 in the next case give 32769 and fail.
         m.mcp_tools = {{"t", "d", nlohmann::json{{"s", std::string(32768 - 8, 'x')}}}};
       },
       ""},
      {"schema 32769",
       [](PluginManifest& m) {
         m.mcp_tools = {{"t", "d", nlohmann::json{{"s", std::string(32768 - 7, 'x')}}}};
       },
       kParse + "mcp_tools[].input_schema must be at most 32768 bytes"},
      {"tool twice",
       [](PluginManifest& m) {
         // A second tool with the same name gets the reserved-name message, so a name the manifest
         // has already used counts as reserved.
         m.mcp_tools = {{"t", "d", std::nullopt}, {"t", "e", std::nullopt}};
       },
       "plugin demo: panel/tool id `t` collides with a reserved name"},
      {"tool and panel share a name",
       [](PluginManifest& m) {
         // A tool and a panel sharing "shared" both pass, as does a tool named "general", so a
         // tool name only collides with another tool.
         m.mcp_tools = {{"general", "d", std::nullopt}};
         m.panels = {{"shared", "S", PanelLocation::Settings}};
         m.mcp_tools.push_back({"shared", "d", std::nullopt});
       },
       ""},
      {"reserved panel",
       [](PluginManifest& m) {
         // Panel id "plugins" is refused while "Plugins" in the next case passes, so the
         // reserved-name check is case-sensitive.
         m.panels = {{"plugins", "P", PanelLocation::Sidebar}};
       },
       "plugin demo: panel/tool id `plugins` collides with a reserved name"},
      {"capitalised panel",
       [](PluginManifest& m) {
         m.panels = {{"Plugins", "P", PanelLocation::Sidebar}};
       },
       ""},
      {"panel twice",
       [](PluginManifest& m) {
         // Duplicate panel ids are reported as a reserved collision, even when their labels and
         // locations differ.
         m.panels = {{"p", "P", PanelLocation::Sidebar}, {"p", "Q", PanelLocation::Settings}};
       },
       "plugin demo: panel/tool id `p` collides with a reserved name"},
      {"panel label",
       [](PluginManifest& m) {
         m.panels = {{"p", std::string(121, 'l'), PanelLocation::Sidebar}};
       },
       kParse + "panels[].label must be at most 120 characters"},
  };
  // Each case starts from a fresh base manifest, so changes never carry over; the label names the
  // failing case.
  for (const auto& c : cases) {
    PluginManifest m = base();
    c.change(m);
    EXPECT_EQ(check(m), c.expected) << c.label;
  }
}

TEST(ListedInputSchema, OnlyObjectSchemasAreListedAsDeclared) {
  const nlohmann::json declared = {{"type", "object"}, {"properties", {{"q", {{"type", "string"}}}}}};
  struct Case {
    std::optional<nlohmann::json> schema;
    nlohmann::json listed;
  };
  // Only a schema object whose "type" is "object" is listed unchanged. A missing schema, another
  // type, an object without "type", a bare string or an array are all listed as this plain object.
  const nlohmann::json plain = {{"type", "object"}};
  for (const auto& c : std::vector<Case>{{declared, declared},
                                         {std::nullopt, plain},
                                         {nlohmann::json{{"type", "array"}}, plain},
                                         {nlohmann::json{{"properties", nlohmann::json::object()}}, plain},
                                         {nlohmann::json("object"), plain},
                                         {nlohmann::json::array(), plain}}) {
    EXPECT_EQ(types::listed_input_schema(McpToolContribution{"t", "d", c.schema}), c.listed);
  }
}

TEST(PluginManifest, ReaderForms) {
  struct Case {
    std::string text;
    std::string error;
  };
  // parse_manifest accepts both a JSON object and a positional array of exactly 10 elements; 3 or
  // 11 elements are refused. The object form refuses repeated keys, wrong value types and a
  // manifest_version outside u32, such as -1 or 2^32 = 4294967296. Each error carries the line and
  // column where reading stopped.
  for (const auto& c : std::vector<Case>{
           {R"(["a","A","1"])",
            "invalid length 9, expected struct PluginManifest with 10 elements at line 1 column 13"},
           {R"(["a","A","1",null,null,null,[],[],[],1])", ""},
           {R"(["a","A","1",null,null,null,[],[],[],1,2])", "trailing characters at line 1 column 40"},
           {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
           {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
           {R"({"id":"a","name":"A","version":"1","manifest_version":-1})",
            "invalid value: integer `-1`, expected u32 at line 1 column 56"},
           {R"({"id":"a","name":"A","version":"1","manifest_version":4294967296})",
            "invalid value: integer `4294967296`, expected u32 at line 1 column 64"},
           {R"({"id":"a","name":"A","version":"1","manifest_version":1,"panels":[{"id":"p","label":"P",)"
            R"("location":"top"}]})",
            "unknown variant `top`, expected `settings` or `sidebar` at line 1 column 104"},
           {R"({"id":"a","name":"A","version":"1","manifest_version":1,"mcp_tools":[["t"]]})",
            "invalid length 1, expected struct McpToolContribution with 3 elements at line 1 column 74"},
           {"true", "invalid type: boolean `true`, expected struct PluginManifest at line 1 column 4"},
       }) {
    // A parsed manifest is compared as an empty string, so the accepted array case expects "".
    auto parsed = types::parse_manifest(c.text);
    EXPECT_EQ(parsed ? "" : parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace vostrel::plugins
