// A NUL in any operation input, undo record or argument that becomes a path
// or an id: the operating system would read the text only up to the NUL, so
// it would name another file. Every such text is refused with the error the
// input gets for an invalid path or id, and nothing changes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/explorer/explorer_fixture.h"

namespace vostrel::ops::explorer::testing {
namespace {

using namespace std::string_literals;

class NulInputs : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    auto task = run("task.create", json{{"title", "First"}});
    ASSERT_TRUE(task) << task.error().message();
    add_doc("intro.md", "# Intro\n");
    add_doc("arch/a.md", "# A\n");
    add_doc("arch/sub/b.md", "# B\n");
  }

  void expect_unchanged(const std::map<std::string, std::string>& before, const std::string& trace) {
    EXPECT_EQ(files_under(root()), before) << trace;
    EXPECT_TRUE(index_agrees_with_rebuild()) << trace;
  }
};

struct Case {
  const char* op;
  json input;
  std::string message;
  bool previewed = false;  // the preview resolves this input too
};

TEST_F(NulInputs, EveryPathOrIdInputIsRefusedAndNothingChanges) {
  const std::string d = docs_text();
  const std::string escapes = ": path escapes project root";
  const std::string bad_id = "internal error: invalid id: id may only contain letters, digits, '-' and '_'";
  const std::string templates = root().string() + "/.vostrel/templates/";
  const Case cases[] = {
      {"doc.read", json{{"path", "intro.md\0junk"s}},
       "filesystem error at " + d + "/intro.md\0junk"s + escapes},
      {"doc.update", json{{"path", "intro.md\0junk"s}, {"body", "x"}},
       "filesystem error at " + d + "/intro.md\0junk"s + escapes, true},
      {"doc.delete", json{{"path", "intro.md\0.bak"s}},
       "filesystem error at " + d + "/intro.md\0.bak"s + escapes, true},
      {"doc.create", json{{"rel_path", "new.md\0.x"s}}, "filesystem error at " + d + "/new.md\0.x"s + escapes,
       true},
      {"doc.move", json{{"from_rel", "intro.md\0x"s}, {"to_rel", "b.md"}},
       "filesystem error at " + d + "/intro.md\0x"s + escapes, true},
      {"doc.move", json{{"from_rel", "intro.md"}, {"to_rel", "b.md\0x"s}},
       "filesystem error at " + d + "/b.md\0x"s + escapes, true},
      {"doc.duplicate", json{{"rel_path", "intro.md\0x"s}},
       "filesystem error at " + d + "/intro.md\0x"s + escapes},
      {"doc.duplicate", json{{"rel_path", "intro.md"}, {"to_rel", "c.md\0x"s}},
       "filesystem error at " + d + "/c.md\0x"s + escapes, true},
      {"docs.tree", json{{"root_rel", "arch\0x"s}}, "filesystem error at " + d + "/arch\0x"s + escapes},
      {"folder.create", json{{"rel_path", "x\0y"s}}, "filesystem error at " + d + "/x\0y"s + escapes, true},
      {"folder.delete", json{{"rel_path", "..\0"s}}, "filesystem error at " + d + "/..\0"s + escapes, true},
      {"folder.delete", json{{"rel_path", "arch\0x"s}}, "filesystem error at " + d + "/arch\0x"s + escapes,
       true},
      {"folder.move", json{{"from_rel", "arch"}, {"to_rel", "arch2\0"s}},
       "filesystem error at " + d + "/arch2\0"s + escapes},
      {"folder.move", json{{"from_rel", "arch\0x"s}, {"to_rel", "arch2"}},
       "filesystem error at " + d + "/arch\0x"s + escapes, true},
      {"template.instantiate_doc", json{{"template_id", "readme\0x"s}, {"rel_path", "n.md"}, {"title", "t"}},
       "filesystem error at " + templates + "doc/readme\0x.md"s + escapes},
      {"template.instantiate_doc", json{{"template_id", "readme"}, {"rel_path", "n.md\0x"s}, {"title", "t"}},
       "filesystem error at " + d + "/n.md\0x"s + escapes},
      {"template.instantiate_task", json{{"template_id", "bug-report\0x"s}, {"title", "t"}},
       "filesystem error at " + templates + "task/bug-report\0x.md"s + escapes},
      {"theme.read", json{{"id", "default\0x"s}},
       "filesystem error at " + root().string() + "/.vostrel/themes/default\0x"s + escapes},
      {"project.update_image", json{{"source_path", "/etc/passwd\0.png"s}},
       "filesystem error at /etc/passwd\0.png: Invalid argument (os error 22)"s},
      {"task.attachment.add",
       json{{"task_id", "T-001"}, {"filename", "a.txt\0.png"s}, {"content_base64", "YQ=="}},
       "internal error: attachment filename contains control characters"},
      {"task.read", json{{"id", "T-001\0"s}}, bad_id},
      {"task.update", json{{"id", "T-001\0x"s}, {"title", "t"}}, bad_id},
      {"task.delete", json{{"id", "T-001\0"s}}, bad_id},
      {"task.activity", json{{"task_id", "T-001\0"s}}, bad_id},
      {"task.create", json{{"title", "t"}, {"parent_id", "T-001\0"s}},
       "serialization error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"task.attachment.add",
       json{{"task_id", "T-001\0"s}, {"filename", "a.txt"}, {"content_base64", "YQ=="}}, bad_id},
      {"checklist.add", json{{"task_id", "T-001\0x"s}, {"text", "a"}}, bad_id},
      {"comment.add", json{{"task_id", "T-001\0"s}, {"body", "a"}}, bad_id},
      {"comment.list", json{{"task_id", "T-001\0"s}}, bad_id},
      {"epic.read", json{{"id", "EPIC-001\0"s}}, bad_id},
      {"epic.delete", json{{"id", "EPIC-001\0"s}}, bad_id},
      {"epic.activity", json{{"epic_id", "EPIC-001\0"s}}, bad_id},
      {"sprint.read", json{{"id", "SP-001\0"s}}, bad_id},
      {"sprint.delete", json{{"id", "SP-001\0"s}}, bad_id},
      {"milestone.read", json{{"id", "MS-001\0"s}}, bad_id},
      {"milestone.delete", json{{"id", "MS-001\0"s}}, bad_id},
  };
  for (const auto& c : cases) {
    const std::string trace = std::string(c.op) + " " + c.input.dump();
    const auto before = files_under(root());
    auto out = run(c.op, c.input);
    ASSERT_FALSE(out) << trace << " gave " << out->dump();
    EXPECT_EQ(out.error().message(), c.message) << trace;
    expect_unchanged(before, trace);
    if (!c.previewed) continue;
    auto previewed = preview(c.op, c.input);
    ASSERT_FALSE(previewed) << trace;
    EXPECT_EQ(previewed.error().message(), c.message) << trace;
  }
}

TEST_F(NulInputs, UndoRecordPathsHoldingANulAreRefused) {
  const std::string d = docs_text();
  const std::string tasks = root().string() + "/tasks";
  const std::string escapes = ": path escapes project root";
  const std::pair<const char*, json> cases[] = {
      {"doc.delete", json{{"path", d + "/intro.md\0.bak"s}, {"before", "x"}}},
      {"doc.update", json{{"path", d + "/intro.md\0.bak"s}, {"before", "x"}}},
      {"doc.create", json{{"path", d + "/intro.md\0.bak"s}}},
      {"doc.move", json{{"from_path", d + "/intro.md\0x"s}, {"to_path", d + "/arch/a.md"}}},
      {"folder.create", json{{"dir_path", d + "/arch\0x"s}}},
      {"folder.delete", json{{"abs_dir", d + "/..\0"s}, {"docs", json::array()}}},
      {"task.delete", json{{"path", tasks + "/T-001.md\0x"s}, {"before", "x"}}},
      {"task.create", json{{"path", tasks + "/T-001.md\0x"s}}},
  };
  for (const auto& [op, record] : cases) {
    const std::string bytes = record.dump();
    const auto before = files_under(root());
    auto undone = undo(op, bytes);
    ASSERT_FALSE(undone) << op << " " << bytes;
    EXPECT_EQ(undone.error().text(), "path escapes project root") << op << " " << bytes;
    EXPECT_NE(undone.error().path().find('\0'), std::string::npos) << op << " " << bytes;
    expect_unchanged(before, std::string(op) + " " + bytes);
  }
}

}  // namespace
}  // namespace vostrel::ops::explorer::testing
