// The attachment operations: stored files, task records and their undo.
#include <string>
#include <vector>

#include "extras_fixture.h"
#include "fs/store.h"
#include "ops/tasks/attachment_common.h"

namespace vostrel::ops::tasks::testing {
namespace {

namespace fsys = std::filesystem;

const std::string kTask = "---\nid: T-001\ntitle: Ship\nstatus: todo\npriority: medium\n---\nBody\n";

class AttachmentOps : public ExtrasTest {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    put_task("T-001", kTask);
  }
  fsys::path attachments() const { return root() / "attachments"; }
};

TEST_F(AttachmentOps, AddReadRemoveRoundTripWithUndo) {
  // The settings give a user id, which comes back as the attachment's added_by.
  write_file(settings_path_, R"({"me":{"id":"me-id","display_name":"Me"}})");
  // The clock is pinned at a quarter second so the test can see that added_at keeps milliseconds
  // while the task's updated_at does not.
  timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00.250Z"); });
  std::optional<audit::AuditEntry> entry;
  // execute fills `entry` with the audit entry, so the files changed and the undo data can be
  // checked.
  auto added = execute("task.attachment.add",
                       {{"task_id", "T-001"},
                        {"filename", "  notes.txt "},
                        {"content_base64", "aGVsbG8="},
                        {"content_type", "text/plain"}},
                       entry);
  ASSERT_TRUE(added) << added.error().message();
  const std::string id = (*added)["attachment"]["id"];
  // Surrounding spaces in the filename are trimmed. The stored name is the attachment id, two
  // underscores, then that name, under attachments/<task id>.
  const std::string rel = "attachments/T-001/" + id + "__notes.txt";
  EXPECT_EQ(*added, (json{{"attachment",
                           {{"added_at", "2025-03-01T10:00:00.250Z"},
                            {"added_by", "me-id"},
                            {"content_type", "text/plain"},
                            {"filename", "notes.txt"},
                            {"id", id},
                            {"rel_path", rel},
                            {"size_bytes", 5}}},
                          {"task_id", "T-001"}}));
  const fsys::path stored = root() / rel;
  EXPECT_EQ(read_file(stored), "hello");
  auto file = fs::read_task(task("T-001"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->metadata.attachments.size(), 1u);
  EXPECT_EQ(file->metadata.attachments[0].rel_path, rel);
  // The task's updated_at drops the .250 seconds that added_at keeps.
  EXPECT_EQ(file->metadata.updated_at, at("2025-03-01T10:00:00Z"));
  ASSERT_TRUE(entry && entry->undo_data);
  // files_changed lists the task file first, then the stored file.
  EXPECT_EQ(entry->files_changed, (std::vector<std::string>{task("T-001").string(), stored.string()}));
  // Undo of the add holds the task path, the task text from before the add, and the stored file to
  // delete.
  EXPECT_EQ(*entry->undo_data,
            write_undo_attachment(UndoAttachmentAdd{task("T-001").string(), kTask, stored.string()}));
  // Both are kept so the removal can be undone first, and then the add.
  const std::string after_add = read_file(task("T-001"));
  const std::string add_undo = *entry->undo_data;

  // Read by the id in upper case: the output echoes the text as given.
  std::string upper = id;
  // The id is upper-cased to show that lookup ignores case.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto read = run("task.attachment.read", {{"task_id", "T-001"}, {"attachment_id", upper}});
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, (json{{"attachment_id", upper},
                         {"content_base64", "aGVsbG8="},
                         {"content_type", "text/plain"},
                         {"filename", "notes.txt"},
                         {"size_bytes", 5},
                         {"task_id", "T-001"}}));

  // The id is given with a urn:uuid: prefix, which must resolve to the same attachment and be
  // echoed back as given.
  auto removed =
      execute("task.attachment.remove", {{"task_id", "T-001"}, {"attachment_id", "urn:uuid:" + id}}, entry);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, (json{{"attachment_id", "urn:uuid:" + id}, {"task_id", "T-001"}}));
  EXPECT_FALSE(fsys::exists(stored));
  EXPECT_TRUE(fs::read_task(task("T-001"))->metadata.attachments.empty());
  ASSERT_TRUE(entry && entry->undo_data);
  // Undo of the removal keeps the task text from before the removal and the file's content in
  // Base64, so both can be put back.
  EXPECT_EQ(*entry->undo_data, write_undo_attachment(UndoAttachmentRemove{task("T-001").string(), after_add,
                                                                          stored.string(), "aGVsbG8="}));

  // Undo the removal: record and file back.
  ASSERT_TRUE(op("task.attachment.remove").undo(ctx(), *entry->undo_data));
  EXPECT_EQ(read_file(task("T-001")), after_add);
  EXPECT_EQ(read_file(stored), "hello");
  // Undo the addition: the original task text, no stored file.
  ASSERT_TRUE(op("task.attachment.add").undo(ctx(), add_undo));
  EXPECT_EQ(read_file(task("T-001")), kTask);
  EXPECT_FALSE(fsys::exists(stored));
  // Again with the file already gone.
  EXPECT_TRUE(op("task.attachment.add").undo(ctx(), add_undo));
}

// Runs twice: once with content_type sent as null, and once with it not sent at all. The "absent"
// value is only a marker and is never sent.
TEST_F(AttachmentOps, EmptyContentStoresAZeroByteFileAndNullTypeIsLeftOut) {
  for (const json& type : {json(nullptr), json("absent")}) {
    json input = {{"task_id", "T-001"}, {"filename", "empty.bin"}, {"content_base64", ""}};
    if (type.is_null()) input["content_type"] = nullptr;
    auto out = run("task.attachment.add", input);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["attachment"]["size_bytes"], 0);
    EXPECT_FALSE((*out)["attachment"].contains("content_type"));
    // Each run adds a separate attachment with its own id, so the two rel_paths do not collide.
    EXPECT_EQ(fsys::file_size(root() / (*out)["attachment"]["rel_path"].get<std::string>()), 0u);
    auto read =
        run("task.attachment.read", {{"task_id", "T-001"}, {"attachment_id", (*out)["attachment"]["id"]}});
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE((*read)["content_type"].is_null());
    EXPECT_EQ((*read)["content_base64"], "");
  }
}

TEST_F(AttachmentOps, RefusedContentAndNamesWriteNothing) {
  struct Case {
    std::string filename;
    std::string content;
    std::string message;
  };
  for (const Case& c : {
           // Each case is a bad Base64 payload or a refused filename, paired with the exact error
           // text that task.attachment.add must return.
           Case{"a.txt", "QQ", "internal error: invalid base64 content: Invalid padding"},
           Case{"a.txt", "QQ=", "internal error: invalid base64 content: Invalid padding"},
           Case{"a.txt", "QUJD\nREVG",
                "internal error: invalid base64 content: Invalid symbol 10, offset 4."},
           Case{"a.txt", "ab-_", "internal error: invalid base64 content: Invalid symbol 45, offset 2."},
           Case{"a.txt", "QR==", "internal error: invalid base64 content: Invalid last symbol 82, offset 1."},
           Case{"a.txt", "QUJDR", "internal error: invalid base64 content: Invalid input length: 5"},
           Case{"a.txt", "QQ==QQ==", "internal error: invalid base64 content: Invalid symbol 61, offset 2."},
           Case{"a/b.txt", "QQ==", "internal error: attachment filename must not contain path separators"},
           Case{"a\\b.txt", "QQ==", "internal error: attachment filename must not contain path separators"},
           Case{"a..b", "QQ==", "internal error: attachment filename must not contain '..'"},
           Case{".env", "QQ==", "internal error: attachment filename cannot start with '.'"},
           Case{"a\x01.txt", "QQ==", "internal error: attachment filename contains control characters"},
           Case{"   ", "QQ==", "internal error: attachment filename empty"},
           Case{"build.vostrel-tmp-1-0123456789abcdef",
                "QQ==", "internal error: attachment filename must not contain '.vostrel-tmp-'"},
           Case{"notes.vostrel-tmp-.txt",
                "QQ==", "internal error: attachment filename must not contain '.vostrel-tmp-'"},
       }) {
    auto out = run("task.attachment.add",
                   {{"task_id", "T-001"}, {"filename", c.filename}, {"content_base64", c.content}});
    ASSERT_FALSE(out) << c.filename << " " << c.content;
    EXPECT_EQ(out.error().message(), c.message);
  }
  // A task that does not exist fails after the input checks, before storing.
  auto missing =
      run("task.attachment.add", {{"task_id", "T-404"}, {"filename", "a.txt"}, {"content_base64", "QQ=="}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(missing.error().path(), task("T-404").string());
  // No attachment directory exists for either task, so none of the refused cases above stored
  // anything.
  EXPECT_FALSE(fsys::exists(attachments() / "T-001"));
  EXPECT_FALSE(fsys::exists(attachments() / "T-404"));
  EXPECT_EQ(read_file(task("T-001")), kTask);
  // No audit row was written for any of the failed adds.
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(AttachmentOps, RemovingWithTheStoredFileGoneSucceedsAndUndoRestoresOnlyTheText) {
  auto added =
      run("task.attachment.add", {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "QQ=="}});
  ASSERT_TRUE(added);
  const fsys::path stored = root() / (*added)["attachment"]["rel_path"].get<std::string>();
  // The stored file is deleted by hand, so the removal has no content to copy.
  fsys::remove(stored);
  const std::string before = read_file(task("T-001"));
  std::optional<audit::AuditEntry> entry;
  auto out = execute("task.attachment.remove",
                     {{"task_id", "T-001"}, {"attachment_id", (*added)["attachment"]["id"]}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_TRUE(entry && entry->undo_data);
  // The stored path is still listed as changed even though the file was already gone.
  EXPECT_EQ(entry->files_changed, (std::vector<std::string>{task("T-001").string(), stored.string()}));
  // With no file, the undo record carries no Base64 content.
  EXPECT_EQ(*entry->undo_data, write_undo_attachment(UndoAttachmentRemove{task("T-001").string(), before,
                                                                          stored.string(), std::nullopt}));
  // Undo restores the task text and does not recreate the stored file.
  ASSERT_TRUE(op("task.attachment.remove").undo(ctx(), *entry->undo_data));
  EXPECT_EQ(read_file(task("T-001")), before);
  EXPECT_FALSE(fsys::exists(stored));
}

// A stored file over the read bound (put there by hand) does not block its
// own removal: it is deleted without a copy, and undo restores the text only.
TEST_F(AttachmentOps, AStoredFileOverTheReadBoundIsRemovedWithoutACopy) {
  auto added =
      run("task.attachment.add", {{"task_id", "T-001"}, {"filename", "big.bin"}, {"content_base64", "QQ=="}});
  ASSERT_TRUE(added);
  const fsys::path stored = root() / (*added)["attachment"]["rel_path"].get<std::string>();
  // The file grows to 64 MiB plus one byte (67108865 bytes) as a sparse file, so it takes little
  // disk space.
  fsys::resize_file(stored, (std::uintmax_t{64} << 20) + 1);  // sparse
  const std::string before = read_file(task("T-001"));
  std::optional<audit::AuditEntry> entry;
  auto out = execute("task.attachment.remove",
                     {{"task_id", "T-001"}, {"attachment_id", (*added)["attachment"]["id"]}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_FALSE(fsys::exists(stored));
  ASSERT_TRUE(entry && entry->undo_data);
  // The content field is empty, so undo of this removal can bring back only the task text.
  EXPECT_EQ(*entry->undo_data, write_undo_attachment(UndoAttachmentRemove{task("T-001").string(), before,
                                                                          stored.string(), std::nullopt}));
  auto file = fs::read_task(task("T-001"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->metadata.attachments.empty());
}

TEST_F(AttachmentOps, UnknownIdsAndMissingFiles) {
  auto added =
      run("task.attachment.add", {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "QQ=="}});
  ASSERT_TRUE(added);
  // A well-formed id that is not on the task, written in upper case inside braces.
  const std::string other = "{0190A6B2-7C00-7000-8000-0000000000FF}";
  for (const char* name : {"task.attachment.read", "task.attachment.remove"}) {
    auto out = run(name, {{"task_id", "T-001"}, {"attachment_id", other}});
    ASSERT_FALSE(out);
    // The message shows the id in lower-case hyphenated form, without braces.
    EXPECT_EQ(out.error().message(),
              "internal error: attachment 0190a6b2-7c00-7000-8000-0000000000ff not found on task T-001");
    auto bad = run(name, {{"task_id", "T-001"}, {"attachment_id", "xyz"}});
    ASSERT_FALSE(bad);
    // Only the start of the message is checked; the parser's text follows it.
    EXPECT_EQ(bad.error().message().rfind("internal error: invalid attachment id: ", 0), 0u)
        << bad.error().message();
  }
  const fsys::path stored = root() / (*added)["attachment"]["rel_path"].get<std::string>();
  // The record still lists the attachment but the file is gone, so the read fails with an Fs error
  // that names the stored path.
  fsys::remove(stored);
  auto read =
      run("task.attachment.read", {{"task_id", "T-001"}, {"attachment_id", (*added)["attachment"]["id"]}});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(read.error().path(), stored.string());
}

TEST_F(AttachmentOps, NonUtf8TaskFileIsRefusedAndKept) {
  // The body holds a byte that is not valid UTF-8.
  const std::string bytes = "---\nid: T-002\ntitle: a\n---\nbad \xff\n";
  write_file(task("T-002"), bytes);
  auto out =
      run("task.attachment.add", {{"task_id", "T-002"}, {"filename", "a.txt"}, {"content_base64", "QQ=="}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Fs);
  // The refused file is left byte-for-byte as it was, and no attachment directory is made for it.
  EXPECT_EQ(read_file(task("T-002")), bytes);
  EXPECT_FALSE(fsys::exists(attachments() / "T-002"));
}

TEST_F(AttachmentOps, HandEditedUndoRecordsNamingPathsOutsideAreRefused) {
  auto added =
      run("task.attachment.add", {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "QQ=="}});
  ASSERT_TRUE(added);
  const std::string task_text = read_file(task("T-001"));
  const std::string project_json = read_file(root() / "project.json");
  const std::string stored = (root() / (*added)["attachment"]["rel_path"].get<std::string>()).string();
  const std::string outside = (root() / "project.json").string();
  const std::string task_path = task("T-001").string();
  // Each undo record names a task or stored path outside the project root. One path starts inside
  // attachments and leaves it through "..".
  for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::string>>{
           {"task.attachment.add", write_undo_attachment(UndoAttachmentAdd{task_path, "evil", outside})},
           {"task.attachment.add", write_undo_attachment(UndoAttachmentAdd{outside, "evil", stored})},
           {"task.attachment.add", write_undo_attachment(UndoAttachmentAdd{
                                       task_path, "evil", root().string() + "/attachments/../project.json"})},
           {"task.attachment.remove",
            write_undo_attachment(UndoAttachmentRemove{task_path, "evil", outside, "QQ=="})},
           {"task.attachment.remove",
            write_undo_attachment(UndoAttachmentRemove{task_path, "evil", "/tmp/vostrel-evil", "QQ=="})},
           {"task.attachment.remove",
            write_undo_attachment(UndoAttachmentRemove{"/etc/passwd", "evil", stored, std::nullopt})},
       }) {
    // Each undo must fail and mention that the path escapes the project root.
    auto undone = op(name).undo(ctx(), bytes);
    ASSERT_FALSE(undone) << bytes;
    EXPECT_NE(undone.error().message().find("path escapes project root"), std::string::npos)
        << undone.error().message();
  }
  // After all the refusals, the task file, project.json and the stored file are unchanged.
  EXPECT_EQ(read_file(task("T-001")), task_text);
  EXPECT_EQ(read_file(root() / "project.json"), project_json);
  EXPECT_EQ(read_file(stored), "A");
  EXPECT_FALSE(fsys::exists("/tmp/vostrel-evil"));
  // Bad Base64 in a removal's undo record is its own error, after the text is back.
  auto bad =
      op("task.attachment.remove")
          .undo(ctx(), write_undo_attachment(UndoAttachmentRemove{task_path, task_text, stored, "QQ"}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "internal error: invalid base64 in undo: Invalid padding");
}

TEST_F(AttachmentOps, SchemasAndPreview) {
  json add = op("task.attachment.add").input_schema();
  EXPECT_EQ(add["title"], "TaskAttachmentAddInput");
  EXPECT_EQ(add["required"], json::array({"task_id", "filename", "content_base64"}));
  EXPECT_EQ(add["properties"]["content_base64"]["description"],
            "File contents, base64-standard-encoded. Transport choice is base64\nover JSON IPC so payloads "
            "stay terse.");
  // content_type is a nullable string with a null default, which is why both null and leaving it
  // out are accepted.
  EXPECT_EQ(add["properties"]["content_type"], (json{{"type", {"string", "null"}}, {"default", nullptr}}));
  EXPECT_EQ(op("task.attachment.read").input_schema()["required"], json::array({"task_id", "attachment_id"}));
  EXPECT_EQ(op("task.attachment.remove").output_schema()["title"], "AnyValue");
  // Preview with null input returns an empty list of changes.
  EXPECT_TRUE(op("task.attachment.add").preview(ctx(), nullptr)->changes.empty());
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing
