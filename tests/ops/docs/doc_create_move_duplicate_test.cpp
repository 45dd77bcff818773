// "doc.create", "doc.move" and "doc.duplicate": files, index rows, audit
// entries and undo records, refusals that change nothing, previews, schemas.
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ops/docs/doc_create.h"
#include "ops/docs/doc_duplicate.h"
#include "ops/docs/doc_move.h"
#include "ops/explorer/explorer_fixture.h"
#include "ops/params_hash.h"

namespace vostrel::ops::docs::testing {
namespace {

using explorer::testing::ExplorerFixture;
using nlohmann::json;

// Adds a folder outside the project holding secret.md, and a directory link docs/link that points
// at it. Every test can then check that paths through the link are refused and that the outside
// files stay untouched.
class DocExplorerOps : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    test::write_file(outside_.path() / "secret.md", "# Secret\n");
    std::filesystem::create_directory_symlink(outside_.path(), docs() / "link");
  }

  // Reads a document's bytes by its path relative to the docs folder.
  std::string doc(const std::string& rel) { return test::read_file(docs() / rel); }
  bool present(const std::string& rel) { return std::filesystem::exists(docs() / rel); }
  // Counts the index rows in the docs table whose absolute path matches. It is 1 after a create
  // and 0 once the create is undone.
  std::int64_t doc_rows(const std::string& rel) {
    auto conn = ctx().indexer.lock();
    auto stmt = conn->db().prepare("SELECT COUNT(*) FROM docs WHERE path = ?1");
    stmt->bind_text(1, (docs() / rel).string());
    // A COUNT query always yields exactly one row, so the first step must succeed.
    EXPECT_TRUE(*stmt->step());
    return stmt->column_int64(0);
  }

  // Runs `name` and expects the refusal `message` with no file changed, in
  // the project or outside it, and no audit entry.
  void expect_refused(std::string_view name, const json& input, const std::string& message) {
    // The project and the outside folder are both snapshotted, because a refused path through the
    // link would land outside the project.
    const auto before = files_under(root());
    const auto outside_before = files_under(outside_.path());
    std::optional<audit::AuditEntry> entry;
    auto out = execute(name, input, entry);
    ASSERT_FALSE(out) << name << " " << input;
    EXPECT_EQ(out.error().message(), message) << name << " " << input;
    // A refusal must leave no audit entry, not even a partial one.
    EXPECT_FALSE(entry) << input;
    EXPECT_EQ(files_under(root()), before) << input;
    EXPECT_EQ(files_under(outside_.path()), outside_before) << input;
    EXPECT_TRUE(index_agrees_with_rebuild()) << input;
  }

  // Lives outside the project root; the docs/link made in SetUp points here.
  test::TempDir outside_;
};

TEST_F(DocExplorerOps, CreateWritesTheHeadingOrTheBody) {
  struct Case {
    json input;
    std::string file;  // relative to docs
    std::string text;
  };
  // Each case maps an input to the file it should write. A non-empty body is written as is and the
  // title is ignored. An empty body, like no body, falls back to a heading from the title. An
  // empty title gives "# \n\n", and a null title acts like an absent one ("# Untitled\n\n"). The
  // array form is positional: rel_path, then title. "a/../up.md" is resolved lexically to up.md,
  // and an absolute path inside docs is accepted.
  const std::vector<Case> cases = {
      {json{{"rel_path", "notes/intro.md"}}, "notes/intro.md", "# Untitled\n\n"},
      {json{{"rel_path", "plan.md"}, {"title", "Plan"}, {"body", ""}}, "plan.md", "# Plan\n\n"},
      {json{{"rel_path", "body.md"}, {"title", "Ignored"}, {"body", "plain\n"}}, "body.md", "plain\n"},
      {json{{"rel_path", "empty-title.md"}, {"title", ""}}, "empty-title.md", "# \n\n"},
      {json{{"rel_path", "null-title.md"}, {"title", nullptr}}, "null-title.md", "# Untitled\n\n"},
      {json::array({"notes/bare.md", "Bare"}), "notes/bare.md", "# Bare\n\n"},
      {json{{"rel_path", "a/../up.md"}}, "up.md", "# Untitled\n\n"},
      {json{{"rel_path", docs_text() + "/abs.md"}}, "abs.md", "# Untitled\n\n"},
  };
  for (const auto& c : cases) {
    std::optional<audit::AuditEntry> entry;
    auto out = execute("doc.create", c.input, entry);
    ASSERT_TRUE(out) << c.input << ": " << out.error().message();
    const std::string path = (docs() / c.file).string();
    // The output echoes rel_path exactly as given, not normalised: for "a/../up.md" the output
    // rel_path keeps the dots while path ends in /up.md.
    const std::string rel = c.input.is_array() ? c.input[0] : c.input["rel_path"];
    EXPECT_EQ(out->dump(), json({{"path", path}, {"rel_path", rel}}).dump());
    EXPECT_EQ(doc(c.file), c.text) << c.input;
    EXPECT_EQ(doc_rows(c.file), 1) << c.input;
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->op_name, "doc.create");
    // The hash is taken over the raw input, so the array and object forms of the same request hash
    // differently.
    EXPECT_EQ(entry->params_hash, audit::params_hash(c.input));
    EXPECT_EQ(entry->files_changed, std::vector<std::string>{path});
    // The create's undo record holds nothing but the absolute path of the new file.
    EXPECT_EQ(entry->undo_data, R"({"path":")" + path + R"("})");
    EXPECT_TRUE(index_agrees_with_rebuild()) << c.input;

    // Undoing removes the file and its index row, checked before the next case runs.
    ASSERT_TRUE(undo("doc.create", *entry->undo_data));
    EXPECT_FALSE(present(c.file)) << c.input;
    EXPECT_EQ(doc_rows(c.file), 0) << c.input;
    EXPECT_TRUE(index_agrees_with_rebuild()) << c.input;
  }
  // Folders made for a create are not removed by its undo.
  EXPECT_TRUE(std::filesystem::is_directory(docs() / "notes")) << "folders made for a document stay";
}

TEST_F(DocExplorerOps, CreateRefusals) {
  add_doc("taken.md", "# Mine\n");
  add_doc("real/in.md", "# In\n");
  // The link target "real" is relative and stays inside docs. Paths through it are still refused,
  // but with a different message from docs/link, whose target lies outside the project.
  std::filesystem::create_directory_symlink("real", docs() / "alias");
  const std::string d = docs_text();
  // The project's tasks folder lies inside the root but outside docs, yet it is refused as
  // escaping, so the guard is bounded by docs, not by the project root. Decoding errors come
  // before any path check.
  const std::pair<json, std::string> cases[] = {
      {json{{"rel_path", "taken.md"}}, "internal error: doc already exists: taken.md"},
      {json{{"rel_path", ""}}, "internal error: not a document path: "},
      {json{{"rel_path", "../x.md"}}, "filesystem error at " + d + "/../x.md: path escapes project root"},
      {json{{"rel_path", root().string() + "/tasks/x.md"}},
       "filesystem error at " + root().string() + "/tasks/x.md: path escapes project root"},
      {json{{"rel_path", "/tmp/x.md"}}, "filesystem error at /tmp/x.md: path escapes project root"},
      {json{{"rel_path", "link/x.md"}}, "filesystem error at " + d + "/link/x.md: path escapes project root"},
      {json{{"rel_path", "link/secret.md"}},
       "filesystem error at " + d + "/link/secret.md: path escapes project root"},
      {json{{"rel_path", "alias/new.md"}},
       "filesystem error at " + d + "/alias/new.md: path goes through a symbolic link"},
      {json{{"title", "x"}}, "serialization error: missing field `rel_path`"},
      {json::array(),
       "serialization error: invalid length 0, expected struct DocCreateInput with 3 elements"},
      {json(5), "serialization error: invalid type: integer `5`, expected struct DocCreateInput"},
  };
  for (const auto& [input, message] : cases) expect_refused("doc.create", input, message);
}

// A documents folder that a clone lacks (git keeps no empty folder) is an
// empty one: nothing in it to move or copy, and a create makes it.
TEST_F(DocExplorerOps, WithoutADocsFolderOnlyACreateMakesIt) {
  // The link is removed first so that docs can then be removed as an empty folder.
  std::filesystem::remove(docs() / "link");
  std::filesystem::remove(docs());
  // One input carries the fields of all three operations. Each operation must ignore the others'
  // fields, or the previews below would fail.
  const json input = {{"rel_path", "a.md"}, {"from_rel", "a.md"}, {"to_rel", "b.md"}};
  for (const char* name : {"doc.move", "doc.duplicate"}) {
    // With no docs folder there is no source, so move and duplicate report it as missing rather
    // than as a folder error.
    expect_refused(name, input, "filesystem error at " + docs_text() + "/a.md: source doc not found");
  }
  for (const char* name : {"doc.create", "doc.move", "doc.duplicate"}) {
    // Previews do not need the folder or the source to exist.
    auto shown = preview(name, input);
    ASSERT_TRUE(shown) << name << ": " << shown.error().message();
  }
  // Neither the refusals nor the previews made the docs folder.
  EXPECT_FALSE(std::filesystem::exists(docs()));

  // The create makes the missing docs folder along with the file.
  auto created = execute("doc.create", input, entry_);
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(doc("a.md"), "# Untitled\n\n");
  EXPECT_EQ(doc_rows("a.md"), 1);
}

TEST_F(DocExplorerOps, MoveRenamesAndReindexesAndUndoMovesBack) {
  add_doc("notes/intro.md", "# Intro\n");
  std::optional<audit::AuditEntry> entry;
  auto out = execute("doc.move", json{{"from_rel", "notes/intro.md"}, {"to_rel", "x/y/intro.md"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  const std::string from = docs_text() + "/notes/intro.md";
  const std::string to = docs_text() + "/x/y/intro.md";
  // The dump lists keys alphabetically; "path" is the absolute destination.
  EXPECT_EQ(out->dump(), R"({"from_rel":"notes/intro.md","path":")" + to + R"(","to_rel":"x/y/intro.md"})");
  EXPECT_FALSE(present("notes/intro.md"));
  // The emptied source folder is left in place.
  EXPECT_TRUE(std::filesystem::is_directory(docs() / "notes"));
  EXPECT_EQ(doc("x/y/intro.md"), "# Intro\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->op_name, "doc.move");
  // Both ends are listed, source first, then destination.
  EXPECT_EQ(entry->files_changed, (std::vector<std::string>{from, to}));
  // The undo record holds the two absolute paths, so undo can move the file back without resolving
  // anything again.
  EXPECT_EQ(entry->undo_data, R"({"from_path":")" + from + R"(","to_path":")" + to + R"("})");
  EXPECT_TRUE(index_agrees_with_rebuild());

  ASSERT_TRUE(undo("doc.move", *entry->undo_data));
  EXPECT_EQ(doc("notes/intro.md"), "# Intro\n");
  EXPECT_FALSE(present("x/y/intro.md"));
  EXPECT_TRUE(index_agrees_with_rebuild());

  // A second undo finds nothing at the destination and changes nothing.
  const auto before = files_under(root());
  // With nothing left at to_path, undo succeeds and touches no file.
  ASSERT_TRUE(undo("doc.move", *entry->undo_data));
  EXPECT_EQ(files_under(root()), before);
}

TEST_F(DocExplorerOps, MoveRefusalsChangeNothing) {
  add_doc("a.md", "# A\n");
  add_doc("b.md", "# B\n");
  add_doc("real/in.md", "# In\n");
  std::filesystem::create_directory_symlink("real", docs() / "alias");
  std::filesystem::create_directories(docs() / "dir");
  // A folder named dir.md tests that an existing folder also counts as a taken destination.
  std::filesystem::create_directories(docs() / "dir.md");
  const std::string d = docs_text();
  auto move = [](const std::string& from, const std::string& to) {
    return json{{"from_rel", from}, {"to_rel", to}};
  };
  // Moving a file onto itself is refused as an existing destination. A directory source is refused
  // as "not a regular file", and a missing to_rel or a one-element array fails in decoding. Paths
  // through alias are refused on either side.
  const std::pair<json, std::string> cases[] = {
      {move("a.md", "b.md"), "internal error: destination already exists: b.md"},
      {move("a.md", "a.md"), "internal error: destination already exists: a.md"},
      {move("a.md", "dir.md"), "internal error: destination already exists: dir.md"},
      {move("missing.md", "b.md"), "filesystem error at " + d + "/missing.md: source doc not found"},
      {move("dir", "moved.md"), "filesystem error at " + d + "/dir: not a regular file"},
      {move("../x.md", "c.md"), "filesystem error at " + d + "/../x.md: path escapes project root"},
      {move("a.md", "../c.md"), "filesystem error at " + d + "/../c.md: path escapes project root"},
      {move("a.md", "/tmp/c.md"), "filesystem error at /tmp/c.md: path escapes project root"},
      {move("link/secret.md", "c.md"),
       "filesystem error at " + d + "/link/secret.md: path escapes project root"},
      {move("a.md", "link/a.md"), "filesystem error at " + d + "/link/a.md: path escapes project root"},
      {move("a.md", "alias/a.md"),
       "filesystem error at " + d + "/alias/a.md: path goes through a symbolic link"},
      {move("alias/in.md", "c.md"),
       "filesystem error at " + d + "/alias/in.md: path goes through a symbolic link"},
      {json{{"from_rel", "a.md"}}, "serialization error: missing field `to_rel`"},
      {json::array({"a.md"}),
       "serialization error: invalid length 1, expected struct DocMoveInput with 2 elements"},
  };
  for (const auto& [input, message] : cases) expect_refused("doc.move", input, message);
  // After every refusal both files keep their text.
  EXPECT_EQ(doc("a.md"), "# A\n");
  EXPECT_EQ(doc("b.md"), "# B\n");
}

// The file made at the old place after the move must survive. Undo fails with the OS "exists"
// error (17) instead of overwriting it, and b.md keeps the moved text.
TEST_F(DocExplorerOps, MoveUndoNeverReplacesWhatTookTheOldPlace) {
  add_doc("a.md", "# A\n");
  std::optional<audit::AuditEntry> entry;
  ASSERT_TRUE(execute("doc.move", json{{"from_rel", "a.md"}, {"to_rel", "b.md"}}, entry));
  add_doc("a.md", "# New A\n");
  auto undone = undo("doc.move", *entry->undo_data);
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().message(),
            "filesystem error at " + docs_text() + "/a.md: File exists (os error 17)");
  EXPECT_EQ(doc("a.md"), "# New A\n");
  EXPECT_EQ(doc("b.md"), "# A\n");
  EXPECT_TRUE(index_agrees_with_rebuild());
}

TEST_F(DocExplorerOps, DuplicateCopiesEveryByteUnderTheFirstFreeCopyName) {
  // Front matter plus a trailing byte that is not text: the copy must match the source byte for
  // byte, not be re-rendered.
  const std::string source = "---\ntitle: x\n---\n# Intro\n\xFF binary tail";
  add_doc("notes/intro.md", source);
  std::vector<std::string> copies;
  // Three runs with no to_rel give three derived names. Numbering starts at 2 after the bare "
  // copy" name.
  for (int i = 0; i < 3; ++i) {
    std::optional<audit::AuditEntry> entry;
    auto out = execute("doc.duplicate", json{{"rel_path", "notes/intro.md"}}, entry);
    ASSERT_TRUE(out) << out.error().message();
    copies.push_back((*out)["to_rel"]);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->files_changed, std::vector<std::string>{(*out)["path"].get<std::string>()});
    // The duplicate's undo record holds only the copy's absolute path.
    EXPECT_EQ(entry->undo_data, R"({"copy_path":")" + (*out)["path"].get<std::string>() + R"("})");
  }
  EXPECT_EQ(copies, (std::vector<std::string>{"notes/intro copy.md", "notes/intro copy 2.md",
                                              "notes/intro copy 3.md"}));
  for (const auto& copy : copies) EXPECT_EQ(doc(copy), source) << copy;
  EXPECT_TRUE(index_agrees_with_rebuild());

  std::optional<audit::AuditEntry> entry;
  // An explicit to_rel is used as the destination instead of a derived name.
  auto out = execute("doc.duplicate", json{{"rel_path", "notes/intro.md"}, {"to_rel", "other.md"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->dump(),
            R"({"path":")" + docs_text() + R"(/other.md","rel_path":"notes/intro.md","to_rel":"other.md"})");
  EXPECT_EQ(doc("other.md"), source);
  EXPECT_TRUE(index_agrees_with_rebuild());
  // Undo removes the copy and leaves the source as it was.
  ASSERT_TRUE(undo("doc.duplicate", *entry->undo_data));
  EXPECT_FALSE(present("other.md"));
  EXPECT_EQ(doc("notes/intro.md"), source);
  EXPECT_TRUE(index_agrees_with_rebuild());
}

TEST_F(DocExplorerOps, CopyNamesKeepTheFolderAndEndInMd) {
  // The last extension is dropped and ".md" is always added: pack.tar.gz gives "pack.tar copy.md",
  // and README, with no extension, keeps its name. A dotfile counts as a stem. An empty stem, from
  // "" or ".", becomes "untitled". "a/.." keeps the lexical folder "a".
  const std::pair<std::string, std::string> cases[] = {
      {"notes/intro.md", "notes/intro copy.md"},
      {"data.txt", "data copy.md"},
      {"README", "README copy.md"},
      {".hidden", ".hidden copy.md"},
      {"a/b/pack.tar.gz", "a/b/pack.tar copy.md"},
      {"", "untitled copy.md"},
      {".", "untitled copy.md"},
      {"a/..", "a/untitled copy.md"},
  };
  for (const auto& [source, copy] : cases) {
    auto derived = derive_copy_rel(root(), source);
    ASSERT_TRUE(derived) << source << ": " << derived.error().message();
    EXPECT_EQ(*derived, copy) << source;
  }
  // The escape check runs on the derived name, so the error names "../x copy.md", not the source.
  auto escaped = derive_copy_rel(root(), "../x.md");
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error().message(),
            "filesystem error at " + docs_text() + "/../x copy.md: path escapes project root");
}

TEST_F(DocExplorerOps, CopyNamesRunOutAfter999) {
  add_doc("x.md", "# X\n");
  test::write_file(docs() / "x copy.md", "");
  // Together with "x copy.md", this fills every name from "x copy 2.md" to "x copy 998.md", so 999
  // is the last free one.
  for (int i = 2; i <= 998; ++i) test::write_file(docs() / fmt::format("x copy {}.md", i), "");
  auto last = derive_copy_rel(root(), "x.md");
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, "x copy 999.md");
  test::write_file(docs() / "x copy 999.md", "");
  // The files above were written straight to disk, so the index is rebuilt for the index check
  // inside expect_refused.
  ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project));
  expect_refused("doc.duplicate", json{{"rel_path", "x.md"}},
                 "internal error: could not derive non-colliding copy name");
  // The preview runs the same derivation and gives the same refusal.
  auto shown = preview("doc.duplicate", json{{"rel_path", "x.md"}});
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message(), "internal error: could not derive non-colliding copy name");
}

TEST_F(DocExplorerOps, DuplicateRefusalsChangeNothing) {
  add_doc("a.md", "# A\n");
  std::filesystem::create_directories(docs() / "dir");
  const std::string d = docs_text();
  // Copying onto the source itself is refused as an existing destination. The other cases cover a
  // missing source, a folder source, an escaping source and escaping destinations through the link
  // or an absolute path.
  const std::pair<json, std::string> cases[] = {
      {json{{"rel_path", "a.md"}, {"to_rel", "a.md"}},
       "internal error: copy destination already exists: a.md"},
      {json{{"rel_path", "missing.md"}}, "filesystem error at " + d + "/missing.md: source doc not found"},
      {json{{"rel_path", "dir"}}, "filesystem error at " + d + "/dir: not a regular file"},
      {json{{"rel_path", "../x.md"}}, "filesystem error at " + d + "/../x.md: path escapes project root"},
      {json{{"rel_path", "link/secret.md"}},
       "filesystem error at " + d + "/link/secret.md: path escapes project root"},
      {json{{"rel_path", "a.md"}, {"to_rel", "link/copy.md"}},
       "filesystem error at " + d + "/link/copy.md: path escapes project root"},
      {json{{"rel_path", "a.md"}, {"to_rel", "/tmp/copy.md"}},
       "filesystem error at /tmp/copy.md: path escapes project root"},
  };
  for (const auto& [input, message] : cases) expect_refused("doc.duplicate", input, message);
}

TEST_F(DocExplorerOps, UndoRecordsAreCheckedBeforeAnythingChanges) {
  add_doc("a.md", "# A\n");
  test::write_file(root() / "tasks" / "T-001.md", "task");
  // The task file is indexed here so that the final index check covers it.
  ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project));
  const std::string d = docs_text();
  const std::string task = root().string() + "/tasks/T-001.md";
  const std::string secret = outside_.path().string() + "/secret.md";
  // Each undo record is checked for paths before anything is touched. A task path inside the
  // project but outside docs, a path through the link, a path outside the project and a ".." path
  // into tasks are all refused. Malformed records give reader errors with a position. For the last
  // case the prefix {"copy_path":" is 14 characters and /a.md"} is 7, so the brace ends at column
  // d.size() + 21 and the "x" stands at d.size() + 23.
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"doc.create", R"({"path":")" + task + R"("})",
       "filesystem error at " + task + ": path escapes project root"},
      {"doc.create", R"({"path":")" + d + R"(/link/secret.md"})",
       "filesystem error at " + d + "/link/secret.md: path escapes project root"},
      {"doc.duplicate", R"({"copy_path":")" + secret + R"("})",
       "filesystem error at " + secret + ": path escapes project root"},
      {"doc.move", R"({"from_path":")" + task + R"(","to_path":")" + d + R"(/a.md"})",
       "filesystem error at " + task + ": path escapes project root"},
      {"doc.move", R"({"from_path":")" + d + R"(/b.md","to_path":")" + d + R"(/../tasks/T-001.md"})",
       "filesystem error at " + d + "/../tasks/T-001.md: path escapes project root"},
      {"doc.create", R"({})", "serialization error: missing field `path` at line 1 column 2"},
      {"doc.move", R"({"from_path":"a"} x)", "serialization error: trailing characters at line 1 column 19"},
      {"doc.duplicate", R"({"copy_path":")" + d + R"(/a.md"} x)",
       "serialization error: trailing characters at line 1 column " + std::to_string(d.size() + 23)},
  };
  for (const auto& [name, bytes, message] : cases) {
    const auto before = files_under(root());
    const auto outside_before = files_under(outside_.path());
    // Undo is called with the raw record text, as stored in the audit log.
    auto undone = undo(name, bytes);
    ASSERT_FALSE(undone) << bytes;
    EXPECT_EQ(undone.error().message(), message) << bytes;
    EXPECT_EQ(files_under(root()), before) << bytes;
    EXPECT_EQ(files_under(outside_.path()), outside_before) << bytes;
  }
  // No refused undo changed the index.
  EXPECT_TRUE(index_agrees_with_rebuild());
}

TEST_F(DocExplorerOps, UndoOfACreateWhoseFileIsGoneOnlyClearsItsRows) {
  std::optional<audit::AuditEntry> entry;
  ASSERT_TRUE(execute("doc.create", json{{"rel_path", "gone.md"}}, entry));
  // The file goes while its row stays, so the undo below has only the row left to clear.
  std::filesystem::remove(docs() / "gone.md");
  EXPECT_EQ(doc_rows("gone.md"), 1);
  // Undo still succeeds and removes just the index row.
  ASSERT_TRUE(undo("doc.create", *entry->undo_data));
  EXPECT_EQ(doc_rows("gone.md"), 0);
  EXPECT_TRUE(index_agrees_with_rebuild());
}

TEST_F(DocExplorerOps, PreviewsTestNothingAndWriteNothing) {
  add_doc("a.md", "# A\n");
  const std::string d = docs_text();
  // Previews do not check for conflicts or sources. A create over the existing a.md still shows
  // its new text. A move from a missing file shows a delete and a create with both texts null. A
  // duplicate of a missing file with to_rel still shows the create. Without to_rel, the derived
  // name "a copy.md" is shown.
  const std::pair<std::pair<const char*, json>, std::string> cases[] = {
      {{"doc.create", json{{"rel_path", "a.md"}, {"title", "T"}}},
       R"({"changes":[{"path":")" + d + R"(/a.md","kind":"create","before":null,"after":"# T\n\n"}]})"},
      {{"doc.move", json{{"from_rel", "missing.md"}, {"to_rel", "a.md"}}},
       R"({"changes":[{"path":")" + d +
           R"(/missing.md","kind":"delete","before":null,"after":null},{"path":")" + d +
           R"(/a.md","kind":"create","before":null,"after":null}]})"},
      {{"doc.duplicate", json{{"rel_path", "a.md"}}},
       R"({"changes":[{"path":")" + d + R"(/a copy.md","kind":"create","before":null,"after":null}]})"},
      {{"doc.duplicate", json{{"rel_path", "missing.md"}, {"to_rel", "b.md"}}},
       R"({"changes":[{"path":")" + d + R"(/b.md","kind":"create","before":null,"after":null}]})"},
  };
  const auto before = files_under(root());
  for (const auto& [call, expected] : cases) {
    auto shown = preview(call.first, call.second);
    ASSERT_TRUE(shown) << call.second << ": " << shown.error().message();
    EXPECT_EQ(preview::to_json(*shown).dump(), expected);
  }
  // No preview wrote anything.
  EXPECT_EQ(files_under(root()), before);
  // Path escapes are still refused at preview time.
  auto refused = preview("doc.move", json{{"from_rel", "a.md"}, {"to_rel", "../b.md"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "filesystem error at " + d + "/../b.md: path escapes project root");
}

TEST_F(DocExplorerOps, RunThroughTheRunnerStoresOneAuditEntry) {
  // run goes through the runner, which stores the audit entry itself, unlike execute, which hands
  // it back.
  auto out = run("doc.create", json{{"rel_path", "r.md"}});
  ASSERT_TRUE(out) << out.error().message();
  auto conn = ctx().indexer.lock();
  auto stmt = conn->db().prepare("SELECT op_name, files_changed, undo_data FROM audit_log");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->column_text(0), "doc.create");
  // files_changed is stored as a JSON array text and undo_data as the record's JSON text.
  EXPECT_EQ(stmt->column_text(1), R"([")" + docs_text() + R"(/r.md"])");
  EXPECT_EQ(stmt->column_text(2), R"({"path":")" + docs_text() + R"(/r.md"})");
  // Exactly one audit row exists.
  EXPECT_FALSE(*stmt->step());
}

TEST(DocExplorerSchemas, InputAndOutputDocuments) {
  const std::string dialect = R"("$schema":"https://json-schema.org/draft/2020-12/schema",)";
  // Optional fields default to null and allow string or null. Only rel_path is required.
  EXPECT_EQ(
      DocCreateOp().input_schema().dump(),
      "{" + dialect +
          R"x("properties":{"body":{"default":null,"type":["string","null"]},)x"
          R"x("rel_path":{"description":"Project-relative path under `<root>/docs/`, e.g. `notes/intro.md`.","type":"string"},)x"
          R"x("title":{"default":null,"type":["string","null"]}},"required":["rel_path"],"title":"DocCreateInput","type":"object"})x");
  EXPECT_EQ(
      DocCreateOp().output_schema().dump(),
      "{" + dialect +
          R"x("properties":{"path":{"type":"string"},"rel_path":{"type":"string"}},"required":["path","rel_path"],"title":"DocCreateOutput","type":"object"})x");
  EXPECT_EQ(
      DocMoveOp().input_schema().dump(),
      "{" + dialect +
          R"x("properties":{"from_rel":{"type":"string"},"to_rel":{"type":"string"}},"required":["from_rel","to_rel"],"title":"DocMoveInput","type":"object"})x");
  // Output "required" lists follow the fields' declared order, not the alphabetical order of the
  // dumped output.
  EXPECT_EQ(DocMoveOp().output_schema()["required"].dump(), R"(["from_rel","to_rel","path"])");
  EXPECT_EQ(
      DocDuplicateOp().input_schema().dump(),
      "{" + dialect +
          R"x("properties":{"rel_path":{"type":"string"},"to_rel":{"default":null,"type":["string","null"]}},"required":["rel_path"],"title":"DocDuplicateInput","type":"object"})x");
  EXPECT_EQ(DocDuplicateOp().output_schema()["required"].dump(), R"(["rel_path","to_rel","path"])");
}

}  // namespace
}  // namespace vostrel::ops::docs::testing
