// A folder delete is made once its audit entry is stored: what the server
// then cannot remove from the trash (a folder inside the deleted one that
// its owner keeps from changes) stays there, and the server answers with the
// delete it made and logs what it left.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "owner_support.h"
#include "support/project_index.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class FolderDeleteTrash : public OwnerServeTest {
 protected:
  // The folders in the project's trash.
  std::vector<fsys::path> trash_folders() const {
    std::vector<fsys::path> folders;
    for (const auto& entry : fsys::directory_iterator(root() / ".vostrel" / "trash"))
      folders.push_back(entry);
    return folders;
  }
};

TEST_F(FolderDeleteTrash, WhatCannotBeRemovedFromTheTrashStaysThereAndTheDeleteIsMade) {
  const fsys::path folder = root() / "docs" / "architecture";
  write_file(folder / "overview.md", "# Overview\n");
  write_file(folder / "data-model.md", "# Data model\n");
  write_file(folder / "diagrams" / "flow.png", "img\n");
  const auto read_and_enter = fsys::perms::owner_read | fsys::perms::owner_exec | fsys::perms::group_read |
                              fsys::perms::group_exec | fsys::perms::others_read | fsys::perms::others_exec;
  give_to_owner();
  restrict(folder / "diagrams", read_and_enter);

  const auto served = serve_call_as_owner("folder.delete", {{"rel_path", "architecture"}}, {"--verbose"});
  ASSERT_EQ(served.status, 0) << served.err;
  const json reply = json::parse(served.out);
  const std::string text = reply["result"]["content"][0]["text"];
  ASSERT_FALSE(reply["result"]["isError"].get<bool>()) << text;
  const json answer = json::parse(text);
  EXPECT_EQ(answer["kind"], "mutating");
  EXPECT_EQ(answer["output"], json::parse(R"({"deleted_count":2,"rel_path":"architecture"})"));
  std::string stored_id;
  test::with_project_index(root(), [&](index::sqlite::Database& db) {
    auto stmt = db.prepare("SELECT id FROM audit_log WHERE op_name = 'folder.delete'");
    ASSERT_TRUE(stmt) << stmt.error().message();
    ASSERT_TRUE(*stmt->step());
    stored_id = stmt->column_text(0);
  });
  EXPECT_EQ(answer["audit_id"], stored_id);

  EXPECT_FALSE(fsys::exists(folder));
  const auto trash = trash_folders();
  ASSERT_EQ(trash.size(), 1u);
  const fsys::path left = trash.front() / "diagrams" / "flow.png";
  restrict(left.parent_path(), read_and_enter);  // where the kept folder went, for the clean-up
  EXPECT_EQ(read_file(left), "img\n");

  // The log names what was left.
  json warning;
  std::istringstream lines(served.err);
  for (std::string line; std::getline(lines, line);) {
    const json logged = json::parse(line, nullptr, false);
    if (logged.is_object() && logged["level"] == "WARN") warning = logged["fields"];
  }
  EXPECT_EQ(warning, (json{{"message", "a step after the change's commit failed; the change stands"},
                           {"op", "folder.delete"},
                           {"audit_id", stored_id},
                           {"path", left.string()},
                           {"error", denied(left)}}))
      << served.err;
}

}  // namespace
}  // namespace vostrel::e2e
