// "folder.create", "folder.move" and "folder.delete": folders, index rows,
// audit entries and undo records, refusals that change nothing, previews,
// schemas.
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fs/env.h"
#include "ops/explorer/explorer_fixture.h"
#include "ops/explorer/folder_create.h"
#include "ops/explorer/folder_delete.h"
#include "ops/explorer/folder_move.h"
#include "support/faulty_file_system.h"

namespace vostrel::ops::explorer::testing {
namespace {

namespace fsys = std::filesystem;

// Runs the folder operations against a documents folder that holds "link", a link to a folder
// outside the project with a document inside it. Every refusal can then also be checked to leave
// that outside folder untouched.
class FolderOps : public ExplorerFixture {
 protected:
  // The base SetUp must run first so that docs() exists when the outward link is placed in it.
  void SetUp() override {
    ExplorerFixture::SetUp();
    test::write_file(outside_.path() / "sub" / "secret.md", "# Secret\n");
    fsys::create_directory_symlink(outside_.path(), docs() / "link");
  }

  // guides/a.md, guides/sub/b.md, and two files the index does not know.
  void write_guides() {
    // Only these two go through add_doc and so are indexed. The image and the hidden Markdown file
    // exist on disk only, and the counts in the tests show they are not treated as documents.
    add_doc("guides/a.md", "A");
    add_doc("guides/sub/b.md", "# B\n");
    test::write_file(docs() / "guides" / "img.png", "png");
    test::write_file(docs() / "guides" / ".hidden.md", "# Hidden\n");
  }

  // fsys::is_directory follows links, so a link to a folder also counts as a folder here.
  bool is_folder(const std::string& rel) { return fsys::is_directory(docs() / rel); }

  // Asserts that the operation fails with exactly this message and leaves no trace. There must be
  // no audit entry, the trees inside and outside the project must be identical, and the index must
  // still equal one rebuilt from the files.
  void expect_refused(std::string_view name, const json& input, const std::string& message) {
    // The snapshots are taken before the call. files_under records links by their target and skips
    // .vostrel, so changes to the index alone do not count as a change.
    const auto before = files_under(root());
    const auto outside_before = files_under(outside_.path());
    std::optional<audit::AuditEntry> entry;
    auto out = execute(name, input, entry);
    ASSERT_FALSE(out) << name << " " << input;
    EXPECT_EQ(out.error().message(), message) << name << " " << input;
    EXPECT_FALSE(entry) << input;
    EXPECT_EQ(files_under(root()), before) << input;
    EXPECT_EQ(files_under(outside_.path()), outside_before) << input;
    EXPECT_TRUE(index_agrees_with_rebuild()) << input;
  }

  // Runs the same checks for an undo fed raw record bytes, which produces no audit entry to
  // inspect.
  void expect_undo_refused(std::string_view name, const std::string& bytes, const std::string& message) {
    const auto before = files_under(root());
    const auto outside_before = files_under(outside_.path());
    auto undone = undo(name, bytes);
    ASSERT_FALSE(undone) << bytes;
    EXPECT_EQ(undone.error().message(), message) << bytes;
    EXPECT_EQ(files_under(root()), before) << bytes;
    EXPECT_EQ(files_under(outside_.path()), outside_before) << bytes;
    EXPECT_TRUE(index_agrees_with_rebuild()) << bytes;
  }

  // The stored audit entries, newest first.
  std::vector<audit::AuditEntry> stored_entries() const {
    // Reading the log needs the index lock. If the lock cannot be had, the expectation fails and
    // an empty list is returned so the caller can go on.
    auto conn = ctx().indexer.lock();
    EXPECT_TRUE(conn);
    if (!conn) return {};
    // An empty filter lists every stored entry.
    auto entries = audit::list_audit(conn->db(), {});
    EXPECT_TRUE(entries);
    return entries.value_or(std::vector<audit::AuditEntry>{});
  }

  // The folders in the project's trash, sorted.
  std::vector<fsys::path> trash_folders() const {
    std::vector<fsys::path> out;
    std::error_code error;
    // With an error_code, a missing trash folder yields no entries instead of throwing, so
    // "nothing set aside" reads as an empty list.
    for (const auto& entry : fsys::directory_iterator(root() / ".vostrel" / "trash", error)) {
      out.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the lists from two calls comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  // A folder outside the project; SetUp links docs/link to it.
  test::TempDir outside_;
};

TEST_F(FolderOps, CreateMakesEveryLevelAndUndoRemovesOnlyTheEmptyDeepest) {
  std::optional<audit::AuditEntry> entry;
  // Three levels that do not exist yet are made in one call.
  auto out = execute("folder.create", json{{"rel_path", "guides/api/v1"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->dump(), R"({"rel_path":"guides/api/v1"})");
  EXPECT_TRUE(is_folder("guides/api/v1"));
  const std::string path = docs_text() + "/guides/api/v1";
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->op_name, "folder.create");
  // Only the deepest folder is recorded, as an absolute path, not the two folders made on the way
  // to it.
  EXPECT_EQ(entry->files_changed, std::vector<std::string>{path});
  EXPECT_EQ(entry->undo_data, R"({"dir_path":")" + path + R"("})");

  // The undo removes just that deepest folder. guides/api, made by the same call, stays.
  ASSERT_TRUE(undo("folder.create", *entry->undo_data));
  EXPECT_FALSE(is_folder("guides/api/v1"));
  EXPECT_TRUE(is_folder("guides/api"));

  // A folder that holds something is left alone by the undo.
  std::optional<audit::AuditEntry> again;
  // Creating a folder that already exists succeeds, and its undo record names that folder.
  ASSERT_TRUE(execute("folder.create", json{{"rel_path", "guides/api"}}, again));
  add_doc("guides/api/x.md", "# X\n");
  // The undo succeeds but keeps the folder, because it is no longer empty.
  ASSERT_TRUE(undo("folder.create", *again->undo_data));
  EXPECT_TRUE(is_folder("guides/api"));
  EXPECT_TRUE(index_agrees_with_rebuild());
}

TEST_F(FolderOps, TheUndoOfCreatingTheDocsFolderNeverRemovesIt) {
  // The link is removed so that nothing this fixture placed keeps the docs folder from being empty
  // when the undo runs.
  fsys::remove(docs() / "link");
  // An empty path, "." and "a/.." all resolve to the docs folder itself.
  for (const char* rel : {"", ".", "a/.."}) {
    std::optional<audit::AuditEntry> entry;
    auto out = execute("folder.create", json{{"rel_path", rel}}, entry);
    ASSERT_TRUE(out) << rel << ": " << out.error().message();
    // Each spelling is recorded as the plain docs path, with no trailing dot or separator.
    EXPECT_EQ(entry->files_changed, std::vector<std::string>{docs_text()});
    ASSERT_TRUE(undo("folder.create", *entry->undo_data));
    EXPECT_TRUE(fsys::is_directory(docs())) << rel;
  }
}

TEST_F(FolderOps, CreateRefusals) {
  add_doc("a.md", "# A\n");
  const std::string d = docs_text();
  // A regular file cannot hold a folder, even further down (ENOTDIR, 20). "..", an absolute path
  // and a path through the outward link all escape the project root, and the message shows the
  // path as joined, before normalising. The array form needs exactly one element, and null is not
  // an input.
  const std::pair<json, std::string> cases[] = {
      {json{{"rel_path", "a.md"}}, "filesystem error at " + d + "/a.md: Not a directory (os error 20)"},
      {json{{"rel_path", "a.md/sub"}},
       "filesystem error at " + d + "/a.md/sub: Not a directory (os error 20)"},
      {json{{"rel_path", "../outside"}},
       "filesystem error at " + d + "/../outside: path escapes project root"},
      {json{{"rel_path", "/tmp/x"}}, "filesystem error at /tmp/x: path escapes project root"},
      {json{{"rel_path", "link/new"}}, "filesystem error at " + d + "/link/new: path escapes project root"},
      {json::array(),
       "serialization error: invalid length 0, expected struct FolderCreateInput with 1 element"},
      {json(nullptr), "serialization error: invalid type: null, expected struct FolderCreateInput"},
  };
  for (const auto& [input, message] : cases) expect_refused("folder.create", input, message);
}

TEST_F(FolderOps, MoveRenamesAndRekeysOnlyTheDocuments) {
  write_guides();
  std::optional<audit::AuditEntry> entry;
  // The parent folders x and y do not exist yet and are made.
  auto out = execute("folder.move", json{{"from_rel", "guides"}, {"to_rel", "x/y/manuals"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  // moved_count counts indexed documents only: img.png and .hidden.md move too but are not
  // counted.
  EXPECT_EQ(out->dump(), R"({"from_rel":"guides","moved_count":2,"to_rel":"x/y/manuals"})");
  const std::string d = docs_text();
  EXPECT_FALSE(is_folder("guides"));
  // The whole folder is renamed, so files that are not documents travel with it.
  EXPECT_EQ(test::read_file(docs() / "x/y/manuals/img.png"), "png");
  ASSERT_TRUE(entry);
  // The documents' old paths come first, then their new ones, all absolute.
  EXPECT_EQ(entry->files_changed,
            (std::vector<std::string>{d + "/guides/a.md", d + "/guides/sub/b.md", d + "/x/y/manuals/a.md",
                                      d + "/x/y/manuals/sub/b.md"}));
  // The record keeps both absolute folders, so an undo moves to_abs back to from_abs.
  EXPECT_EQ(entry->undo_data, R"({"from_abs":")" + d + R"(/guides","to_abs":")" + d + R"(/x/y/manuals"})");
  EXPECT_TRUE(index_agrees_with_rebuild());

  ASSERT_TRUE(undo("folder.move", *entry->undo_data));
  EXPECT_EQ(test::read_file(docs() / "guides/sub/b.md"), "# B\n");
  EXPECT_FALSE(is_folder("x/y/manuals"));
  EXPECT_TRUE(index_agrees_with_rebuild());
  const auto before = files_under(root());
  // With nothing left at to_abs, the second undo succeeds and does nothing, instead of failing.
  ASSERT_TRUE(undo("folder.move", *entry->undo_data)) << "nothing left to move back";
  EXPECT_EQ(files_under(root()), before);
}

TEST_F(FolderOps, MovingAFolderWithoutDocumentsRecordsNoFiles) {
  test::write_file(docs() / "pics" / "a.png", "png");
  std::optional<audit::AuditEntry> entry;
  auto out = execute("folder.move", json{{"from_rel", "pics"}, {"to_rel", "images"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->dump(), R"({"from_rel":"pics","moved_count":0,"to_rel":"images"})");
  // files_changed lists only documents, so it is empty when none were moved.
  EXPECT_TRUE(entry->files_changed.empty());
}

TEST_F(FolderOps, MoveRefusalsChangeNothing) {
  write_guides();
  add_doc("file.md", "# F\n");
  fsys::create_directories(docs() / "other");
  // alias is a relative link to guides, inside the docs folder.
  fsys::create_directory_symlink("guides", docs() / "alias");
  const std::string d = docs_text();
  auto move = [](const std::string& from, const std::string& to) {
    return json{{"from_rel", from}, {"to_rel", to}};
  };
  // A target that already exists, folder or file, is refused. So is a source that is missing or is
  // not a real folder. A link to an inside folder is "not a folder" when named itself and "goes
  // through a symbolic link" when passed through, on either side of the move. Any path outside the
  // docs folder, reached by "..", an absolute path or the outward link, escapes the project root.
  const std::pair<json, std::string> cases[] = {
      {move("guides", "other"), "internal error: destination folder already exists: other"},
      {move("guides", "file.md"), "internal error: destination folder already exists: file.md"},
      {move("missing", "new"), "filesystem error at " + d + "/missing: source folder not found"},
      {move("file.md", "new"), "filesystem error at " + d + "/file.md: not a folder"},
      {move("alias", "new"), "filesystem error at " + d + "/alias: not a folder"},
      {move("alias/sub", "new"),
       "filesystem error at " + d + "/alias/sub: path goes through a symbolic link"},
      {move("other", "alias/other"),
       "filesystem error at " + d + "/alias/other: path goes through a symbolic link"},
      {move("../proj", "new"), "filesystem error at " + d + "/../proj: path escapes project root"},
      {move("guides", "../moved"), "filesystem error at " + d + "/../moved: path escapes project root"},
      {move("link", "new"), "filesystem error at " + d + "/link: path escapes project root"},
      {move("link/sub", "new"), "filesystem error at " + d + "/link/sub: path escapes project root"},
      {move("guides", "link/guides"), "filesystem error at " + d + "/link/guides: path escapes project root"},
      {move("guides", "/tmp/guides"), "filesystem error at /tmp/guides: path escapes project root"},
  };
  for (const auto& [input, message] : cases) expect_refused("folder.move", input, message);
}

// A folder never moves into itself: such a target is refused, by execute and
// preview alike, before any folder on the way to it is made. A sibling whose
// name only begins with the folder's is no target inside it.
TEST_F(FolderOps, MoveIntoItselfIsRefusedBeforeAnythingIsMade) {
  write_guides();
  auto move = [](const std::string& from, const std::string& to) {
    return json{{"from_rel", from}, {"to_rel", to}};
  };
  // The message repeats both inputs exactly as given.
  const std::string refusal = "internal error: cannot move a folder into itself: ";
  const std::string d = docs_text();
  // The check works on normalised paths. A trailing slash, "./" or "guides/.." does not hide that
  // the target lies inside the source or is the source itself, and absolute spellings are caught
  // too.
  const std::pair<json, std::string> cases[] = {
      {move("guides", "guides"), refusal + "guides -> guides"},
      {move("guides", "guides/inner"), refusal + "guides -> guides/inner"},
      {move("guides", "guides/a/b/c/d"), refusal + "guides -> guides/a/b/c/d"},
      {move("guides", "guides/sub/inner"), refusal + "guides -> guides/sub/inner"},
      {move("guides/", "./guides/../guides/sub"), refusal + "guides/ -> ./guides/../guides/sub"},
      {move("guides/sub", "guides/sub/x"), refusal + "guides/sub -> guides/sub/x"},
      {move(d + "/guides", d + "/guides/x"), refusal + d + "/guides -> " + d + "/guides/x"},
  };
  for (const auto& [input, message] : cases) {
    expect_refused("folder.move", input, message);
    // The preview must fail with the same message. An unexpected success is turned into "previews
    // ..." text, so the failure shows what would have been shown.
    auto shown = preview("folder.move", input);
    EXPECT_EQ(shown ? "previews " + preview::to_json(*shown).dump() : shown.error().message(), message)
        << input;
  }

  // guidesb begins with "guides" but is a sibling, so the check compares whole path components,
  // not string prefixes.
  fsys::create_directories(docs() / "guidesb");
  // guides moves into guidesb/c and then back again. The second move starts from where the first
  // left the folder, and its target is a string prefix of its source.
  for (const auto& [from, to] : {std::pair{"guides", "guidesb/c"}, std::pair{"guidesb/c", "guides"}}) {
    ASSERT_TRUE(preview("folder.move", move(from, to))) << from << " -> " << to;
    std::optional<audit::AuditEntry> entry;
    auto out = execute("folder.move", move(from, to), entry);
    ASSERT_TRUE(out) << from << " -> " << to << ": " << out.error().message();
    EXPECT_EQ(test::read_file(docs() / to / "sub/b.md"), "# B\n");
    EXPECT_TRUE(index_agrees_with_rebuild());
  }
}

TEST_F(FolderOps, MoveUndoNeverReplacesWhatTookTheOldPlace) {
  write_guides();
  std::optional<audit::AuditEntry> entry;
  ASSERT_TRUE(execute("folder.move", json{{"from_rel", "guides"}, {"to_rel", "manuals"}}, entry));
  // An empty folder now stands where guides was.
  fsys::create_directories(docs() / "guides");
  // The undo refuses with EEXIST (17) rather than merge into or replace that folder.
  expect_undo_refused("folder.move", *entry->undo_data,
                      "filesystem error at " + docs_text() + "/guides: File exists (os error 17)");
  // The moved documents stay where the move put them.
  EXPECT_EQ(test::read_file(docs() / "manuals/a.md"), "A");
}

TEST_F(FolderOps, DeleteKeepsTheDocumentsInTheUndoRecord) {
  write_guides();
  std::optional<audit::AuditEntry> entry;
  auto out = execute("folder.delete", json{{"rel_path", "guides"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  // deleted_count counts indexed documents only.
  EXPECT_EQ(out->dump(), R"({"deleted_count":2,"rel_path":"guides"})");
  const std::string d = docs_text();
  EXPECT_FALSE(fsys::exists(docs() / "guides"));
  ASSERT_TRUE(entry);
  // The documents come first, then the folder itself.
  EXPECT_EQ(entry->files_changed,
            (std::vector<std::string>{d + "/guides/a.md", d + "/guides/sub/b.md", d + "/guides"}));
  // Each document's content is kept as an array of byte values: "A" is [65] and "# B\n" is
  // [35,32,66,10].
  EXPECT_EQ(entry->undo_data, R"({"abs_dir":")" + d + R"(/guides","docs":[{"abs_path":")" + d +
                                  R"(/guides/a.md","bytes":[65]},{"abs_path":")" + d +
                                  R"(/guides/sub/b.md","bytes":[35,32,66,10]}]})");
  EXPECT_TRUE(index_agrees_with_rebuild());

  ASSERT_TRUE(undo("folder.delete", *entry->undo_data));
  EXPECT_EQ(test::read_file(docs() / "guides/a.md"), "A");
  EXPECT_EQ(test::read_file(docs() / "guides/sub/b.md"), "# B\n");
  // The undo writes back the kept documents and the folders on their paths. The image was never
  // kept, so it does not return.
  EXPECT_FALSE(fsys::exists(docs() / "guides/img.png")) << "only documents are kept";
  EXPECT_TRUE(index_agrees_with_rebuild());

  // A second undo writes the captured bytes over what stands there now.
  add_doc("guides/a.md", "changed");
  // The undo overwrites rather than refuses, unlike the move undo, which refuses a place that is
  // taken.
  ASSERT_TRUE(undo("folder.delete", *entry->undo_data));
  EXPECT_EQ(test::read_file(docs() / "guides/a.md"), "A");
  EXPECT_TRUE(index_agrees_with_rebuild());
}

// The folder waits whole in the trash until the runner has stored the audit
// entry that keeps its documents; only then is it removed. The index never
// lists the trash, and a folder left there is never removed by a later run.
TEST_F(FolderOps, DeleteSetsTheFolderAsideUntilItsEntryIsStored) {
  write_guides();
  // The whole folder as it stands, including files that are not documents.
  const auto before = files_under(docs() / "guides");
  std::optional<audit::AuditEntry> uncommitted;
  // This uses execute, not run, so the runner never stores the entry, and the set-aside folder is
  // not removed.
  ASSERT_TRUE(execute("folder.delete", json{{"rel_path", "guides"}}, uncommitted));
  EXPECT_FALSE(fsys::exists(docs() / "guides"));
  const auto aside = trash_folders();
  ASSERT_EQ(aside.size(), 1u);
  // The name of the trash folder must be 16 lowercase hexadecimal digits.
  EXPECT_TRUE(aside[0].filename().string().size() == 16 &&
              aside[0].filename().string().find_first_not_of("0123456789abcdef") == std::string::npos)
      << aside[0];
  std::map<std::string, std::string> kept;
  // Each path in the trash is mapped back to where it stood under docs/guides, so the contents can
  // be compared with the earlier snapshot.
  for (const auto& [path, bytes] : files_under(aside[0])) {
    kept[(docs() / "guides" / fsys::path(path).lexically_relative(aside[0])).string()] = bytes;
  }
  EXPECT_EQ(kept, before) << "the whole folder, files that are not documents included";
  EXPECT_TRUE(index_agrees_with_rebuild());

  add_doc("more/c.md", "# C\n");
  // run goes through the runner, which stores the audit entry; only after that is the folder
  // removed from the trash.
  auto out = run("folder.delete", json{{"rel_path", "more"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_FALSE(fsys::exists(docs() / "more"));
  // The trash still holds just the first folder, whose entry was never stored.
  EXPECT_EQ(trash_folders(), aside) << "removed once stored; the earlier one stays";
  EXPECT_TRUE(index_agrees_with_rebuild());
  const auto stored = stored_entries();
  // Only the entry from run was stored, and its undo restores more/c.md.
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_TRUE(undo("folder.delete", *stored.front().undo_data));
  EXPECT_EQ(test::read_file(docs() / "more/c.md"), "# C\n");
  EXPECT_TRUE(index_agrees_with_rebuild());
}

// A folder that cannot be set aside (the trash on another file system) is
// refused with the file system's error and nothing changes; a failing index
// update puts the folder back.
TEST_F(FolderOps, DeleteThatCannotSetTheFolderAsideChangesNothing) {
  write_guides();
  // The trash is made beforehand, so the call that fails is the move into it, not the trash's
  // creation.
  fsys::create_directories(root() / ".vostrel" / "trash");
  {
    // Fails a file system call with EXDEV, the error a rename across file systems gets.
    test::FaultyFileSystem faulty(1, EXDEV);
    fs::env::ScopedFileSystem scope(faulty);
    expect_refused("folder.delete", json{{"rel_path", "guides"}},
                   "filesystem error at " + docs_text() + "/guides: Invalid cross-device link (os error 18)");
    // The failed call is the no-replace rename into the trash, so the folder never left its place.
    EXPECT_TRUE(
        faulty.failed_call().starts_with("rename no-replace " + (root() / ".vostrel/trash/").string()))
        << faulty.failed_call();
  }
  {
    // The lock is held only inside the braces and is released before the operation locks the index
    // itself.
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    // A TEMP trigger exists only on this connection. It makes every delete of a files_meta row
    // abort, so the index update fails after the folder has been set aside. The in-memory index
    // rebuilt for the comparison is not affected.
    ASSERT_TRUE(
        conn->db().exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON files_meta "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  // The index error is reported, and the folder is put back, leaving the tree as it was.
  expect_refused("folder.delete", json{{"rel_path", "guides"}}, "index error: refused");
  // The trash is also left empty.
  EXPECT_TRUE(trash_folders().empty());
}

// The trash is the project's own: when `.vostrel` or its trash is a link
// (leading out of the project or not, dangling or not) or anything but a
// folder, the deletion is refused before anything moves, so no document
// ever waits, or is deleted, outside the project.
TEST_F(FolderOps, DeleteRefusesATrashThatIsNotTheProjectsOwnFolder) {
  write_guides();
  const fsys::path own = root() / ".vostrel";
  const fsys::path trash = own / "trash";
  const fsys::path elsewhere = outside_.path() / "elsewhere";
  fsys::create_directories(elsewhere);
  const fsys::path moved = outside_.path() / "moved";
  // Moves the whole .vostrel folder outside the project, gives it a real trash there, and puts a
  // link to it in the old place.
  const auto own_elsewhere = [&] {
    fsys::rename(own, moved);
    fsys::create_directories(moved / "trash");
    fsys::create_directory_symlink(moved, own);
  };
  // Each case names what it builds, how it builds it, and the path the refusal must name.
  const struct {
    const char* what;
    std::function<void()> make;
    fsys::path refused;
  } cases[] = {
      {"trash links to a folder outside", [&] { fsys::create_directory_symlink(elsewhere, trash); }, trash},
      {"trash links to a folder inside", [&] { fsys::create_directory_symlink(root() / "tasks", trash); },
       trash},
      {"trash is a dangling link", [&] { fsys::create_symlink(outside_.path() / "missing", trash); }, trash},
      {"trash is a file", [&] { test::write_file(trash, "x"); }, trash},
      {".vostrel links to a folder outside", own_elsewhere, own},
  };
  for (const auto& c : cases) {
    c.make();
    // Every case is refused as "not a folder" before guides moves.
    expect_refused("folder.delete", json{{"rel_path", "guides"}},
                   "filesystem error at " + c.refused.string() + ": not a folder");
    // Nothing reached the outside folder, and the dangling link's target was not created.
    EXPECT_TRUE(fsys::is_empty(elsewhere)) << c.what;
    EXPECT_FALSE(fsys::exists(outside_.path() / "missing")) << c.what;
    // In the .vostrel case, the outside trash must stay empty. .vostrel is then moved back, so the
    // next case starts from the project's own folder.
    if (fsys::is_symlink(own)) {
      EXPECT_TRUE(fsys::is_empty(moved / "trash")) << c.what;
      fsys::remove(own);
      fsys::rename(moved, own);
    }
    // remove_all removes a link itself, not what it points to, so this clears the trash entry
    // whatever kind it was.
    fsys::remove_all(trash);
  }
  EXPECT_TRUE(fsys::is_directory(docs() / "guides"));

  // A trash folder that is missing is made, inside the project.
  ASSERT_TRUE(run("folder.delete", json{{"rel_path", "guides"}}));
  EXPECT_TRUE(fsys::is_directory(trash) && !fsys::is_symlink(trash));
  EXPECT_FALSE(fsys::exists(docs() / "guides"));
}

TEST_F(FolderOps, DeletingAFolderWithoutDocumentsRestoresItEmpty) {
  test::write_file(docs() / "pics" / "a.png", "png");
  std::optional<audit::AuditEntry> entry;
  auto out = execute("folder.delete", json{{"rel_path", "pics"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  // With no documents, deleted_count is 0 and the record's document list is empty.
  EXPECT_EQ(out->dump(), R"({"deleted_count":0,"rel_path":"pics"})");
  EXPECT_EQ(entry->undo_data, R"({"abs_dir":")" + docs_text() + R"(/pics","docs":[]})");
  // The undo still makes the folder again, but empty, since only documents are kept.
  ASSERT_TRUE(undo("folder.delete", *entry->undo_data));
  EXPECT_TRUE(is_folder("pics"));
  EXPECT_TRUE(fsys::is_empty(docs() / "pics"));
}

TEST_F(FolderOps, DeleteRefusalsChangeNothing) {
  write_guides();
  add_doc("file.md", "# F\n");
  fsys::create_directory_symlink("guides", docs() / "alias");
  // loop points from inside guides back to the docs folder.
  fsys::create_directory_symlink("..", docs() / "guides" / "loop");
  const std::string d = docs_text();
  // Every spelling of the docs folder, relative or absolute, is refused outright. A link named
  // itself is "not a folder", and a path passing through a link is refused. The outward link,
  // "..", and a folder under the project root but outside docs, such as tasks, all escape.
  const std::pair<std::string, std::string> cases[] = {
      {"", "internal error: cannot delete the docs folder"},
      {".", "internal error: cannot delete the docs folder"},
      {"guides/..", "internal error: cannot delete the docs folder"},
      {d, "internal error: cannot delete the docs folder"},
      {"missing", "filesystem error at " + d + "/missing: folder not found"},
      {"file.md", "filesystem error at " + d + "/file.md: not a folder"},
      {"alias", "filesystem error at " + d + "/alias: not a folder"},
      {"guides/loop", "filesystem error at " + d + "/guides/loop: not a folder"},
      {"alias/sub", "filesystem error at " + d + "/alias/sub: path goes through a symbolic link"},
      {"guides/loop/guides",
       "filesystem error at " + d + "/guides/loop/guides: path goes through a symbolic link"},
      {"link", "filesystem error at " + d + "/link: path escapes project root"},
      {"link/sub", "filesystem error at " + d + "/link/sub: path escapes project root"},
      {"../proj", "filesystem error at " + d + "/../proj: path escapes project root"},
      {root().string() + "/tasks",
       "filesystem error at " + root().string() + "/tasks: path escapes project root"},
  };
  for (const auto& [rel, message] : cases) expect_refused("folder.delete", json{{"rel_path", rel}}, message);
  // The document behind the outward link is still intact.
  EXPECT_EQ(test::read_file(outside_.path() / "sub" / "secret.md"), "# Secret\n");
}

// A folder within the one moved or deleted that is there but cannot be
// listed may hold documents that neither the re-keying of their rows nor the
// undo record would see: both operations refuse naming it (the deletion's
// preview too, which lists the documents) and nothing changes.
TEST_F(FolderOps, MoveAndDeleteRefuseAFolderWithinThatCannotBeListed) {
  write_guides();
  const fsys::path locked = docs() / "guides" / "sub";
  const std::string message = "filesystem error at " + locked.string() + ": Permission denied (os error 13)";
  // The flag says whether the preview must fail too. The deletion's preview lists the documents
  // and so reaches the unlistable folder; the move's preview does not list them and succeeds.
  const std::tuple<const char*, json, bool> calls[] = {
      {"folder.move", json{{"from_rel", "guides"}, {"to_rel", "moved"}}, false},
      {"folder.delete", json{{"rel_path", "guides"}}, true},
  };
  const auto before = files_under(root());
  for (const auto& [name, input, preview_lists] : calls) {
    SCOPED_TRACE(name);
    std::optional<audit::AuditEntry> entry;
    {
      // Reads of guides/sub fail with EACCES only while this scope lasts.
      test::FaultyFileSystem faulty;
      faulty.fail_reads_of(locked, EACCES);
      const vostrel::fs::env::ScopedFileSystem in_force(faulty);
      auto previewed = preview(name, input);
      // A successful preview compares as an empty message.
      EXPECT_EQ(previewed ? std::string() : previewed.error().message(), preview_lists ? message : "");
      auto out = execute(name, input, entry);
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), message);
    }
    // Checked after the faulty file system is gone: no entry, no change to the files, nothing in
    // the trash, and an intact index.
    EXPECT_FALSE(entry);
    EXPECT_EQ(files_under(root()), before);
    EXPECT_TRUE(trash_folders().empty());
    EXPECT_TRUE(index_agrees_with_rebuild());
  }
}

TEST_F(FolderOps, DeleteRefusesAnUndoRecordTooLargeForTheAuditLog) {
  // Two documents of 300 bytes each.
  add_doc("big/a.md", std::string(300, 'x'));
  add_doc("big/b.md", std::string(300, 'y'));
  {
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    // 600 bytes of documents take 2400 characters as numbers.
    sqlite3_limit(conn->db().handle(), SQLITE_LIMIT_LENGTH, 4096 + 2000);
  }
  const auto before = files_under(root());
  std::optional<audit::AuditEntry> entry;
  auto out = execute("folder.delete", json{{"rel_path", "big"}}, entry);
  ASSERT_FALSE(out);
  // The undo record is measured against that limit before anything moves. The deletion is refused
  // with both sizes named, and nothing changes.
  EXPECT_EQ(out.error().message(),
            "internal error: undo record too large for the audit log: 6494 bytes, limit 6096");
  EXPECT_FALSE(entry);
  EXPECT_EQ(files_under(root()), before);
  EXPECT_TRUE(index_agrees_with_rebuild());
}

TEST_F(FolderOps, PreviewsTestNothingAndWriteNothing) {
  write_guides();
  const std::string d = docs_text();
  // These previews check less than execution does. Creating a folder that exists previews a
  // "create", and a move from a missing folder to a path outside previews an "update" with the
  // inputs as given. A deletion previews one "delete" per indexed document, skipping the image and
  // the hidden file. A missing folder previews no changes.
  const std::pair<std::pair<const char*, json>, std::string> cases[] = {
      {{"folder.create", json{{"rel_path", "guides"}}},
       R"({"changes":[{"path":")" + d + R"(/guides","kind":"create","before":null,"after":null}]})"},
      {{"folder.move", json{{"from_rel", "missing"}, {"to_rel", "../anything"}}},
       R"({"changes":[{"path":")" + d +
           R"(/missing","kind":"update","before":"missing","after":"../anything"}]})"},
      {{"folder.delete", json{{"rel_path", "guides"}}},
       R"({"changes":[{"path":")" + d +
           R"(/guides/a.md","kind":"delete","before":null,"after":null},{"path":")" + d +
           R"(/guides/sub/b.md","kind":"delete","before":null,"after":null}]})"},
      {{"folder.delete", json{{"rel_path", "missing"}}}, R"({"changes":[]})"},
  };
  const auto before = files_under(root());
  for (const auto& [call, expected] : cases) {
    auto shown = preview(call.first, call.second);
    ASSERT_TRUE(shown) << call.second << ": " << shown.error().message();
    EXPECT_EQ(preview::to_json(*shown).dump(), expected);
  }
  EXPECT_EQ(files_under(root()), before);
  // The docs folder itself is refused even in a preview.
  auto docs_folder = preview("folder.delete", json{{"rel_path", ""}});
  ASSERT_FALSE(docs_folder);
  EXPECT_EQ(docs_folder.error().message(), "internal error: cannot delete the docs folder");
}

// A preview refuses what execute refuses, with the same error, so it never
// shows a change that cannot happen: a link to the documents folder itself
// would otherwise preview the deletion of every document.
TEST_F(FolderOps, PreviewsRefuseWhatExecuteRefuses) {
  write_guides();
  add_doc("file.md", "# F\n");
  // self points at the docs folder itself, so a deletion through it would reach every document.
  fsys::create_directory_symlink(".", docs() / "self");
  fsys::create_directory_symlink("guides", docs() / "alias");
  const std::string d = docs_text();
  const std::tuple<const char*, json, std::string> cases[] = {
      {"folder.delete", json{{"rel_path", "self"}}, "filesystem error at " + d + "/self: not a folder"},
      {"folder.delete", json{{"rel_path", "alias"}}, "filesystem error at " + d + "/alias: not a folder"},
      {"folder.delete", json{{"rel_path", "file.md"}}, "filesystem error at " + d + "/file.md: not a folder"},
      {"folder.delete", json{{"rel_path", "."}}, "internal error: cannot delete the docs folder"},
      {"folder.move", json{{"from_rel", "self"}, {"to_rel", "new"}},
       "filesystem error at " + d + "/self: not a folder"},
      {"folder.move", json{{"from_rel", "alias"}, {"to_rel", "new"}},
       "filesystem error at " + d + "/alias: not a folder"},
      {"folder.move", json{{"from_rel", "file.md"}, {"to_rel", "new"}},
       "filesystem error at " + d + "/file.md: not a folder"},
  };
  // For each case, execute and preview must fail with the same message.
  for (const auto& [name, input, message] : cases) {
    std::optional<audit::AuditEntry> entry;
    auto executed = execute(name, input, entry);
    ASSERT_FALSE(executed) << name << " " << input;
    EXPECT_EQ(executed.error().message(), message) << name << " " << input;
    auto shown = preview(name, input);
    // As before, an unexpected preview success is turned into text so the failure shows it.
    EXPECT_EQ(shown ? "previews " + preview::to_json(*shown).dump() : shown.error().message(), message)
        << name << " " << input;
  }
}

TEST_F(FolderOps, UndoRecordsAreCheckedBeforeAnythingChanges) {
  const std::string d = docs_text();
  const std::string tasks = root().string() + "/tasks";
  const std::string out = outside_.path().string();
  // An undo record is checked before anything is done with it. Each path must lie inside the docs
  // folder, and the project's tasks folder does not.
  expect_undo_refused("folder.create", R"({"dir_path":")" + tasks + R"("})",
                      "filesystem error at " + tasks + ": path escapes project root");
  expect_undo_refused("folder.move", R"({"from_abs":")" + tasks + R"(","to_abs":")" + d + R"(/x"})",
                      "filesystem error at " + tasks + ": path escapes project root");
  // abs_dir lies outside the project altogether.
  expect_undo_refused("folder.delete", R"({"abs_dir":")" + out + R"(/restored","docs":[]})",
                      "filesystem error at " + out + "/restored: path escapes project root");
  // Every document must lie under abs_dir. other/b.md is refused even though the first document is
  // fine, and nothing is written, not even that first one.
  expect_undo_refused("folder.delete",
                      R"({"abs_dir":")" + d + R"(/g","docs":[{"abs_path":")" + d +
                          R"(/g/a.md","bytes":[65]},)" + R"({"abs_path":")" + d +
                          R"(/other/b.md","bytes":[66]}]})",
                      "filesystem error at " + d + "/other/b.md: path escapes project root");
  // A document path that climbs out of abs_dir with ".." is refused, even though it still lies
  // inside the project.
  expect_undo_refused(
      "folder.delete",
      R"({"abs_dir":")" + d + R"(/g","docs":[{"abs_path":")" + d + R"(/g/../../tasks/T.md","bytes":[65]}]})",
      "filesystem error at " + d + "/g/../../tasks/T.md: path escapes project root");
  // A record's folder behind the outward link escapes, and one behind the inside link "alias" goes
  // through a symbolic link.
  expect_undo_refused("folder.delete", R"({"abs_dir":")" + d + R"(/link/sub","docs":[]})",
                      "filesystem error at " + d + "/link/sub: path escapes project root");
  fsys::create_directories(docs() / "real");
  fsys::create_directory_symlink("real", docs() / "alias");
  expect_undo_refused("folder.delete", R"({"abs_dir":")" + d + R"(/alias/g","docs":[]})",
                      "filesystem error at " + d + "/alias/g: path goes through a symbolic link");
  // A record that does not parse is refused with the parser's position. A value above 255 is not a
  // byte.
  expect_undo_refused("folder.delete", R"({"docs":[]})",
                      "serialization error: missing field `abs_dir` at line 1 column 11");
  expect_undo_refused("folder.delete", R"({"abs_dir":"x","docs":[{"abs_path":"y","bytes":[256]}]})",
                      "serialization error: invalid value: integer `256`, expected u8 at line 1 column 51");
  // The tasks folder named in the first records was not touched.
  EXPECT_TRUE(fsys::is_directory(root() / "tasks"));
}

TEST(FolderSchemas, InputAndOutputDocuments) {
  // Every schema begins with this dialect declaration.
  const std::string dialect = R"("$schema":"https://json-schema.org/draft/2020-12/schema",)";
  // The create input requires rel_path. The move and delete outputs require every field and give
  // their counts as unsigned integers.
  EXPECT_EQ(
      FolderCreateOp().input_schema().dump(),
      "{" + dialect +
          R"x("properties":{"rel_path":{"description":"Project-relative path under `<root>/docs/`, e.g. `guides/api`.","type":"string"}},"required":["rel_path"],"title":"FolderCreateInput","type":"object"})x");
  EXPECT_EQ(
      FolderMoveOp().output_schema().dump(),
      "{" + dialect +
          R"x("properties":{"from_rel":{"type":"string"},"moved_count":{"format":"uint","minimum":0,"type":"integer"},"to_rel":{"type":"string"}},"required":["from_rel","to_rel","moved_count"],"title":"FolderMoveOutput","type":"object"})x");
  EXPECT_EQ(
      FolderDeleteOp().output_schema().dump(),
      "{" + dialect +
          R"x("properties":{"deleted_count":{"format":"uint","minimum":0,"type":"integer"},"rel_path":{"type":"string"}},"required":["rel_path","deleted_count"],"title":"FolderDeleteOutput","type":"object"})x");
  EXPECT_EQ(FolderDeleteOp().input_schema()["required"].dump(), R"(["rel_path"])");
}

}  // namespace
}  // namespace vostrel::ops::explorer::testing
