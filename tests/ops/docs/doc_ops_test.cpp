// The document operations: path resolution, the body splice, update and
// delete with their previews and undo records.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ops/docs/doc_delete.h"
#include "ops/docs/doc_read.h"
#include "ops/docs/doc_update.h"
#include "ops/docs/splice.h"
#include "ops/ops_fixture.h"
#include "ops/undo_records.h"
#include "support/files.h"

namespace vostrel::ops::docs {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using vostrel::test::read_file;
using vostrel::test::write_file;

struct SpliceCase {
  const char* name;
  std::string text;
  std::string expected;
};

// Covers a front matter block with a BOM, CR LF ends and comments, and an empty block. The block
// is kept byte for byte and everything after its closing line is replaced. With no block, or one
// never closed, the whole text is replaced. A closing line at the end of the text gets a break
// matching the block's style: "\n" after LF, "\r\n" after CR LF, and a lone trailing CR is
// completed to "\r\n".
TEST(SpliceDocBody, KeepsTheBlockByteForByte) {
  const std::string bom = "\xEF\xBB\xBF";
  const SpliceCase cases[] = {
      {"no front matter", "# Old\nold body\n", "NEW"},
      {"LF block", "---\ntitle: x\n---\nold\n", "---\ntitle: x\n---\nNEW"},
      {"BOM, CRLF and comments", bom + "---\r\n# note\r\nb: 2\r\na: 1 # c\r\n---\r\nold\r\n",
       bom + "---\r\n# note\r\nb: 2\r\na: 1 # c\r\n---\r\nNEW"},
      {"adjacent lines", "---\n---\nold", "---\n---\nNEW"},
      {"unterminated block", "---\ntitle: x\nold\n", "NEW"},
      {"closing line last without break (LF)", "---\ntitle: x\n---", "---\ntitle: x\n---\nNEW"},
      {"closing line last without break (CRLF)", "---\r\ntitle: x\r\n---", "---\r\ntitle: x\r\n---\r\nNEW"},
      {"closing line last ending in CR", "---\r\ntitle: x\r\n---\r", "---\r\ntitle: x\r\n---\r\nNEW"},
      {"closing line last with break", "---\ntitle: x\n---\n", "---\ntitle: x\n---\nNEW"},
  };
  for (const auto& c : cases) EXPECT_EQ(splice_doc_body(c.text, "NEW"), c.expected) << c.name;
  // The spliced end-of-file case reads back with the new body.
  EXPECT_EQ(splice_doc_body(splice_doc_body("---\na: 1\n---", "x\n"), "y"), "---\na: 1\n---\ny");
}

class DocOps : public testing::ProjectOpsFixture {
 protected:
  // Root of the document paths every operation here resolves against.
  fsys::path docs() const { return root() / "docs"; }
  // Runs the read operation through the fixture, with the given path as input.
  Result<json> read(const std::string& path) { return execute(DocReadOp(), json{{"path", path}}); }
};

TEST_F(DocOps, PathTable) {
  write_file(docs() / "notes" / "intro.md", "# Intro\n");
  write_file(docs() / "b.md", "# B\n");
  struct Case {
    std::string path;
    std::string resolved;  // empty: refused with the path guard's error
  };
  // Relative paths are resolved lexically against docs ("a/../b.md", "notes/./intro.md"). An
  // absolute path inside docs is accepted as is. Any path that resolves outside docs, relative or
  // absolute, gets the guard's error.
  const Case cases[] = {
      {"notes/intro.md", (docs() / "notes" / "intro.md").string()},
      {"a/../b.md", (docs() / "b.md").string()},
      {"notes/./intro.md", (docs() / "notes" / "intro.md").string()},
      {(docs() / "b.md").string(), (docs() / "b.md").string()},
      {"../project.json", ""},
      {"notes/../../project.json", ""},
      {(root() / "project.json").string(), ""},
  };
  for (const auto& c : cases) {
    auto out = read(c.path);
    if (c.resolved.empty()) {
      ASSERT_FALSE(out) << c.path;
      EXPECT_EQ(out.error().kind(), vostrel::error::ErrorKind::Fs) << c.path;
      EXPECT_EQ(out.error().text(), "path escapes project root") << c.path;
    } else {
      ASSERT_TRUE(out) << c.path << ": " << out.error().message();
      EXPECT_EQ((*out)["path"], c.resolved) << c.path;
      // rel_path echoes the input unchanged, even when it is absolute or holds dots.
      EXPECT_EQ((*out)["rel_path"], c.path) << c.path;
    }
  }
  // An empty path resolves to the docs folder itself, which cannot be read as a document. The
  // error names that folder.
  auto folder = read("");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), vostrel::error::ErrorKind::Fs);
  EXPECT_EQ(folder.error().path(), docs().string());
}

TEST_F(DocOps, ReadGivesTitleMetadataAndBody) {
  write_file(docs() / "task-like.md", "---\nid: T-009\ntitle: Spec\n---\nBody\n");
  write_file(docs() / "plain.md", "intro\n  # Heading  \ntext\n");
  write_file(docs() / "open.md", "---\ntitle: x\n");

  auto task_like = read("task-like.md");
  ASSERT_TRUE(task_like) << task_like.error().message();
  EXPECT_EQ((*task_like)["kind"], "doc");
  // The title comes from the front matter and the body starts after the closing line.
  EXPECT_EQ((*task_like)["title"], "Spec");
  EXPECT_EQ((*task_like)["body"], "Body\n");
  EXPECT_EQ((*task_like)["metadata"]["id"], "T-009");
  EXPECT_EQ((*task_like)["metadata"].size(), 23u);

  auto plain = read("plain.md");
  ASSERT_TRUE(plain);
  // Without front matter the title comes from the first heading line, trimmed ("  # Heading  "
  // gives "Heading"), and metadata is null.
  EXPECT_EQ(plain->dump(), json({{"body", "intro\n  # Heading  \ntext\n"},
                                 {"kind", "doc"},
                                 {"metadata", nullptr},
                                 {"path", (docs() / "plain.md").string()},
                                 {"rel_path", "plain.md"},
                                 {"title", "Heading"}})
                               .dump());

  auto open = read("open.md");
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().kind(), vostrel::error::ErrorKind::Parse);
  // Reading refuses an unclosed block with a parse error, while update treats the same text as
  // having no front matter.
  EXPECT_EQ(open.error().text(), "frontmatter block is not terminated by ---");
}

TEST_F(DocOps, UpdateKeepsTheBlockIndexesAuditsAndUndoes) {
  const std::string original = "\xEF\xBB\xBF---\r\n# keep\r\ntitle: Plan\r\n---\r\nold body\r\n";
  const fsys::path file = docs() / "plan.md";
  write_file(file, original);
  const json input{{"path", "plan.md"}, {"body", "new body\n"}};

  // The preview computes the new text without writing, as the check of the file's bytes below
  // shows.
  auto preview = DocUpdateOp().preview(ctx(), input);
  ASSERT_TRUE(preview) << preview.error().message();
  ASSERT_EQ(preview->changes.size(), 1u);
  const auto& change = preview->changes[0];
  EXPECT_EQ(change.path, file.string());
  EXPECT_EQ(change.kind, preview::PreviewKind::Update);
  EXPECT_EQ(change.before, original);
  // The new body takes the file's CR LF line ends.
  const std::string expected = "\xEF\xBB\xBF---\r\n# keep\r\ntitle: Plan\r\n---\r\nnew body\r\n";
  EXPECT_EQ(change.after, expected);
  EXPECT_EQ(read_file(file), original);

  auto out = execute(DocUpdateOp(), input);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"path", file.string()}, {"rel_path", "plan.md"}}));
  EXPECT_EQ(read_file(file), expected);
  // The index stores the body with the file's CR LF ends.
  EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE path = ?1 AND body = 'new body\r\n'", file.string()), 1);
  ASSERT_TRUE(entry_);
  EXPECT_EQ(entry_->op_name, "doc.update");
  EXPECT_EQ(entry_->files_changed, std::vector<std::string>{file.string()});
  // The undo record holds the path and the whole original text, BOM and block included.
  EXPECT_EQ(undo_bytes(), write_undo(UndoUpdate{file.string(), original}));

  // The same body again still writes and audits.
  entry_.reset();
  ASSERT_TRUE(execute(DocUpdateOp(), input));
  EXPECT_TRUE(entry_);
  // This record holds the text from before the second write, which equals the first write's
  // result.
  const std::string second_undo = undo_bytes();

  // Undoing the second update rewrites the same text; the original returns only with the first
  // record.
  ASSERT_TRUE(DocUpdateOp().undo(ctx(), second_undo));
  EXPECT_EQ(read_file(file), expected);
  ASSERT_TRUE(DocUpdateOp().undo(ctx(), write_undo(UndoUpdate{file.string(), original})));
  EXPECT_EQ(read_file(file), original);
  // The index keeps describing the updated text until the file is indexed again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE path = ?1 AND body = 'new body\r\n'", file.string()), 1);
}

TEST_F(DocOps, UpdateWithoutFrontMatterOrUnterminatedReplacesEverything) {
  write_file(docs() / "a.md", "# A\nold\n");
  write_file(docs() / "b.md", "---\ntitle: x\nold\n");
  ASSERT_TRUE(execute(DocUpdateOp(), json{{"path", "a.md"}, {"body", "fresh"}}));
  // The array form is positional: path, then body.
  ASSERT_TRUE(execute(DocUpdateOp(), json::array({"b.md", "fresh"})));
  EXPECT_EQ(read_file(docs() / "a.md"), "fresh");
  EXPECT_EQ(read_file(docs() / "b.md"), "fresh");
}

TEST_F(DocOps, UpdateRefusesTextThatIsNotUtf8) {
  const std::string bytes = "---\ntitle: x\n---\n\xFF\xFE\n";
  write_file(docs() / "bin.md", bytes);
  const json input{{"path", "bin.md"}, {"body", "x"}};
  auto previewed = DocUpdateOp().preview(ctx(), input);
  // Preview and execute both fail with a filesystem error rather than splicing bytes that are not
  // text.
  ASSERT_FALSE(previewed);
  EXPECT_EQ(previewed.error().kind(), vostrel::error::ErrorKind::Fs);
  auto executed = execute(DocUpdateOp(), input);
  ASSERT_FALSE(executed);
  EXPECT_EQ(executed.error().kind(), vostrel::error::ErrorKind::Fs);
  // The failed update leaves the file's bytes as they were.
  EXPECT_EQ(read_file(docs() / "bin.md"), bytes);
}

TEST_F(DocOps, DeleteRemovesFileAndRowsAndUndoRestores) {
  const std::string original = "---\ntitle: Gone\n---\r\nbody \xE2\x9C\x93\n";
  // A .txt file in a sub folder is accepted, so delete does not require a .md name.
  const fsys::path file = docs() / "sub" / "gone.txt";
  write_file(file, original);
  // The file is indexed first so the delete has a row to remove.
  ASSERT_TRUE(ctx().indexer.upsert_doc_path(ctx().project, file));
  const json input{{"path", "sub/gone.txt"}};

  auto preview = DocDeleteOp().preview(ctx(), input);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->changes.at(0).kind, preview::PreviewKind::Delete);
  EXPECT_EQ(preview->changes.at(0).before, original);
  EXPECT_FALSE(preview->changes.at(0).after);
  EXPECT_TRUE(fsys::exists(file));

  auto out = execute(DocDeleteOp(), input);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"path", file.string()}, {"rel_path", "sub/gone.txt"}}));
  EXPECT_FALSE(fsys::exists(file));
  EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE path = ?1", file.string()), 0);
  // The undo record keeps the path and the full text so undo can write the file back.
  EXPECT_EQ(undo_bytes(), write_undo(UndoDelete{file.string(), original}));

  // Undo restores the file and also indexes it again, unlike the update undo above.
  ASSERT_TRUE(DocDeleteOp().undo(ctx(), undo_bytes()));
  EXPECT_EQ(read_file(file), original);
  EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE path = ?1", file.string()), 1);

  // Undo after the folder is gone fails with the write's error.
  fsys::remove_all(docs() / "sub");
  // Undo writes the file without making its missing folder, so the write fails.
  auto lost = DocDeleteOp().undo(ctx(), write_undo(UndoDelete{file.string(), original}));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().kind(), vostrel::error::ErrorKind::Fs);
}

// A document over the read bound cannot be read, but it can be deleted, as
// that is how one gets rid of it. Its text is not kept: the preview shows
// none and the audit entry has no undo record.
TEST_F(DocOps, DeleteRemovesADocumentOverTheReadBoundWithoutAnUndoRecord) {
  const fsys::path file = docs() / "big.md";
  write_file(file, "");
  // (64 << 20) + 1 is 67108865 bytes, one byte over 64 MiB. The file is sparse, so it takes little
  // disk space.
  fsys::resize_file(file, (std::uintmax_t{64} << 20) + 1);  // sparse
  // Registered by path in files_meta without its text being read.
  ASSERT_TRUE(ctx().indexer.upsert_paths(ctx().project, {{index::indexer::FileKind::Doc, file.string()}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE path = ?1", file.string()), 1);
  const json input{{"path", "big.md"}};

  auto preview = DocDeleteOp().preview(ctx(), input);
  ASSERT_TRUE(preview) << preview.error().message();
  ASSERT_EQ(preview->changes.size(), 1u);
  EXPECT_EQ(preview->changes[0].kind, preview::PreviewKind::Delete);
  // The preview shows no before text for a file too big to read.
  EXPECT_FALSE(preview->changes[0].before);
  EXPECT_TRUE(fsys::exists(file));

  auto out = execute(DocDeleteOp(), input);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"path", file.string()}, {"rel_path", "big.md"}}));
  EXPECT_FALSE(fsys::exists(file));
  // The delete also removes the file's files_meta row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE path = ?1", file.string()), 0);
  ASSERT_TRUE(entry_);
  EXPECT_EQ(entry_->files_changed, std::vector<std::string>{file.string()});
  EXPECT_FALSE(entry_->undo_data);
}

TEST_F(DocOps, DeleteKeepsFilesItCannotReadAsText) {
  write_file(docs() / "bin.md", "\xFF");
  fsys::create_directories(docs() / "folder.md");
  // A file that is not text, a folder and a missing path all fail with a filesystem error, and
  // nothing is removed.
  for (const char* path : {"bin.md", "folder.md", "missing.md"}) {
    auto out = execute(DocDeleteOp(), json{{"path", path}});
    ASSERT_FALSE(out) << path;
    EXPECT_EQ(out.error().kind(), vostrel::error::ErrorKind::Fs) << path;
  }
  EXPECT_TRUE(fsys::exists(docs() / "bin.md"));
  EXPECT_TRUE(fsys::is_directory(docs() / "folder.md"));
}

TEST_F(DocOps, LinksLeadingOutOfDocsAreRefusedEverywhere) {
  write_file(root() / "outside.md", "secret\n");
  // One link points at a file in the project root and the other at the root itself, so both lead
  // out of docs while staying in the project.
  fsys::create_symlink(root() / "outside.md", docs() / "link.md");
  fsys::create_directory_symlink(root(), docs() / "up");
  for (const char* path : {"link.md", "up/outside.md"}) {
    const json read_in{{"path", path}};
    const json update_in{{"path", path}, {"body", "x"}};
    auto r = read(path);
    auto u = execute(DocUpdateOp(), update_in);
    auto up = DocUpdateOp().preview(ctx(), update_in);
    auto d = execute(DocDeleteOp(), read_in);
    auto dp = DocDeleteOp().preview(ctx(), read_in);
    // Read, update, delete and both previews all give the guard's text for either link.
    for (const auto* failure : {&r.error(), &u.error(), &up.error(), &d.error(), &dp.error()}) {
      EXPECT_EQ(failure->text(), "path escapes project root") << path;
    }
  }
  // The file outside docs is never written through a link.
  EXPECT_EQ(read_file(root() / "outside.md"), "secret\n");
}

// git keeps no empty folder: a clone made before the first document has
// no docs folder, which reads as an empty one.
TEST_F(DocOps, NoDocsFolderReadsAsAnEmptyOne) {
  fsys::remove_all(docs());
  auto out = read("a.md");
  ASSERT_FALSE(out);
  // The error is the OS not-found error for the file, not one about the folder.
  EXPECT_EQ(out.error().message(),
            "filesystem error at " + (docs() / "a.md").string() + ": No such file or directory (os error 2)");
  // A read does not create the missing docs folder.
  EXPECT_FALSE(fsys::exists(docs()));
}

TEST_F(DocOps, UndoPathsOutsideDocsAreRefused) {
  const std::string outside = (root() / "project.json").string();
  const std::string before = read_file(root() / "project.json");
  // Undo records are guarded like inputs: a path outside docs is refused for update and for delete
  // alike.
  EXPECT_FALSE(DocUpdateOp().undo(ctx(), write_undo(UndoUpdate{outside, "x"})));
  EXPECT_FALSE(DocDeleteOp().undo(ctx(), write_undo(UndoDelete{outside, "x"})));
  EXPECT_EQ(read_file(root() / "project.json"), before);
}

TEST_F(DocOps, InputsDecodeWithTheReaderMessages) {
  auto missing = execute(DocUpdateOp(), json{{"path", "a.md"}});
  ASSERT_FALSE(missing);
  // Decoding errors carry the reader's message, with no line or column, unlike the malformed undo
  // records above.
  EXPECT_EQ(missing.error().message(), "serialization error: missing field `body`");
  auto empty = execute(DocReadOp(), json::array());
  ASSERT_FALSE(empty);
  // The array form must have exactly as many elements as the input has fields; for read that is
  // one.
  EXPECT_EQ(empty.error().message(),
            "serialization error: invalid length 0, expected struct DocReadInput with 1 element");
  EXPECT_EQ(
      DocUpdateOp().input_schema()["properties"].dump(),
      R"({"body":{"description":"New body content. Existing YAML frontmatter (if any) is preserved verbatim.","type":"string"},)"
      R"("path":{"description":"Project-relative path under `<root>/docs/`.","type":"string"}})");
  // "required" follows the fields' declared order: path, then body.
  EXPECT_EQ(DocUpdateOp().input_schema()["required"], json::array({"path", "body"}));
}

}  // namespace
}  // namespace vostrel::ops::docs
