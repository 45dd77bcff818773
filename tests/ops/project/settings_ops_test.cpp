// The project settings operations: custom fields, the status workflow and
// the project image.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ops/ops_fixture.h"
#include "ops/project/update_fields.h"
#include "ops/project/update_image.h"
#include "ops/project/update_statuses.h"
#include "support/files.h"

namespace vostrel::ops::project_settings {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using vostrel::test::read_file;
using vostrel::test::write_file;

// Project settings tests check what an operation stored by loading project.json back. They check
// the recorded change through entry_ and undo_bytes() from the base fixture.
class SettingsOps : public testing::ProjectOpsFixture {
 protected:
  fsys::path record() const { return root() / "project.json"; }
  // When loading fails, the EXPECT records the failure and an empty ProjectFile comes back, so
  // later field checks see defaults instead of dereferencing a failed result.
  project::schema::ProjectFile loaded() const {
    auto project = project::Project::load(root());
    EXPECT_TRUE(project);
    return project ? project->record : project::schema::ProjectFile{};
  }
  // The message of a failed run, or "" when it succeeded.
  template <class Op>
  std::string outcome(json input) {
    // A success becomes "", so a case table can list expected errors and successes in one string
    // column.
    auto out = execute(Op(), std::move(input));
    return out ? "" : out.error().message();
  }
  // A successful settings operation here changes exactly one file, the project record. An ASSERT
  // failure only leaves this helper, not the calling test.
  void expect_one_changed_record() {
    ASSERT_TRUE(entry_);
    EXPECT_EQ(entry_->files_changed, std::vector<std::string>{record().string()});
  }
};

// The kind defaults to "text", so most cases only name an id and a label.
json field(const std::string& id, const std::string& label, const std::string& kind = "text") {
  return json{{"id", id}, {"label", label}, {"kind", kind}};
}

// The reserved-key check is case-sensitive and does not cover "description": "Status" and
// "description" both pass. An id of spaces passes while "" fails, so id emptiness is not trimmed,
// but labels are trimmed (" \t " is refused). Kind "string" is accepted. An unknown kind fails as
// a serialization error, that is, while the input is parsed.
TEST_F(SettingsOps, CustomFieldRules) {
  json select_without_options = field("s", "S", "select");
  json select_blank_label = field("s", " ", "select");
  const struct {
    json fields;
    std::string error;
  } cases[] = {
      {json::array(), ""},
      {json::array({field("status", "S")}),
       "internal error: custom field id `status` collides with a reserved key"},
      {json::array({field("assigned_to", "S")}),
       "internal error: custom field id `assigned_to` collides with a reserved key"},
      {json::array({field("Status", "S"), field("description", "D")}), ""},
      {json::array({field("   ", "Spaces")}), ""},
      {json::array({field("", "Empty")}), "internal error: custom field id must not be empty"},
      {json::array({field("x", " \t ")}), "internal error: custom field `x` must have a non-empty label"},
      {json::array({field("a", "A"), field("b", "B"), field("a", "A2")}),
       "internal error: duplicate custom field id: a"},
      {json::array({select_without_options}),
       "internal error: select custom field `s` must have at least one option"},
      {json::array({select_blank_label}), "internal error: custom field `s` must have a non-empty label"},
      {json::array({field("n", "N", "string")}), ""},
      {json::array({field("n", "N", "bogus")}), "serialization error: unknown custom field kind: bogus"},
  };
  // Each case runs through both execute and preview, which shows that preview applies the same
  // validation and returns the same message.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome<ProjectUpdateFieldsOp>(json{{"fields", c.fields}}), c.error) << c.fields.dump();
    auto previewed = ProjectUpdateFieldsOp().preview(ctx(), json{{"fields", c.fields}});
    EXPECT_EQ(previewed ? "" : previewed.error().message(), c.error) << c.fields.dump();
  }
}

TEST_F(SettingsOps, FieldsAreSavedPreviewedAndUndone) {
  const std::string before = read_file(record());
  json select = field("size", "Size", "select");
  select["options"] = {"S", "M"};
  select["required"] = true;
  const json input{{"fields", json::array({select, field("note", "Note")})}};

  auto preview = ProjectUpdateFieldsOp().preview(ctx(), input);
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->changes.size(), 1u);
  EXPECT_EQ(preview->changes[0].path, record().string());
  EXPECT_EQ(preview->changes[0].kind, preview::PreviewKind::Update);
  EXPECT_FALSE(preview->changes[0].before);
  EXPECT_EQ(preview->changes[0].after, "2 fields");
  EXPECT_EQ(read_file(record()), before);

  auto out = execute(ProjectUpdateFieldsOp(), input);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"count", 2}}));
  expect_one_changed_record();
  // The undo record holds the field list as it was before the run. The project started with none,
  // so it is empty.
  EXPECT_EQ(undo_bytes(), R"({"before":[]})");
  const auto fields = loaded().custom_fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].id, "size");
  EXPECT_EQ(fields[0].options, (std::vector<std::string>{"S", "M"}));
  EXPECT_TRUE(fields[0].required);

  // Replacing again records the stored list in its file form.
  ASSERT_TRUE(execute(ProjectUpdateFieldsOp(), json{{"fields", json::array()}}));
  EXPECT_EQ(*execute(ProjectUpdateFieldsOp(), json{{"fields", json::array()}}), (json{{"count", 0}}));
  // Undo replaces whatever list is stored with the record's list, so one field is back even though
  // the list was empty just before.
  ASSERT_TRUE(ProjectUpdateFieldsOp().undo(
      ctx(),
      R"({"before":[{"id":"size","label":"Size","kind":"select","options":["S","M"],"required":true}]})"));
  EXPECT_EQ(loaded().custom_fields.size(), 1u);
  // A record without a `before` member is refused.
  EXPECT_FALSE(ProjectUpdateFieldsOp().undo(ctx(), R"({"befor":[]})"));
}

// The stored field is written back in declared member order (id, label, kind, options, required).
// Its `required` member appears as false even though the input never set it.
TEST_F(SettingsOps, FieldsUndoRecordKeepsDeclaredMemberOrder) {
  json select = field("size", "Size", "select");
  select["options"] = {"S"};
  ASSERT_TRUE(execute(ProjectUpdateFieldsOp(), json{{"fields", json::array({select})}}));
  ASSERT_TRUE(execute(ProjectUpdateFieldsOp(), json{{"fields", json::array()}}));
  EXPECT_EQ(undo_bytes(),
            R"({"before":[{"id":"size","label":"Size","kind":"select","options":["S"],"required":false}]})");
  ASSERT_TRUE(ProjectUpdateFieldsOp().undo(ctx(), undo_bytes()));
  ASSERT_EQ(loaded().custom_fields.size(), 1u);
  EXPECT_EQ(loaded().custom_fields[0].options, std::vector<std::string>{"S"});
}

// Builds a status list of bare ids with no labels.
json statuses(std::initializer_list<const char*> ids) {
  json out = json::array();
  for (const char* id : ids) out.push_back(json{{"id", id}});
  return out;
}

TEST_F(SettingsOps, StatusRules) {
  json blank_label = statuses({"todo", "x", "done"});
  blank_label[1]["label"] = "  ";
  const struct {
    json statuses;
    std::string error;
  } cases[] = {
      {json::array(), "internal error: the status workflow must not be empty"},
      {statuses({"todo"}), "internal error: the last status must keep id `done` (the done anchor)"},
      {statuses({"done"}), "internal error: the first status must keep id `todo` (the not-started anchor)"},
      {statuses({"todo", "review", "todo", "done"}),
       "internal error: `todo` is reserved for the first status"},
      {statuses({"todo", "done", "done"}), "internal error: `done` is reserved for the last status"},
      {statuses({"todo", "Review", "done"}),
       "internal error: status id `Review` must be a kebab-case slug (lowercase letters, digits, hyphens)"},
      {statuses({"todo", "", "done"}),
       "internal error: status id `` must be a kebab-case slug (lowercase letters, digits, hyphens)"},
      {statuses({"todo", "in review", "done"}),
       "internal error: status id `in review` must be a kebab-case slug (lowercase letters, digits, "
       "hyphens)"},
      {statuses({"todo", "-in--review-", "done"}), ""},
      {blank_label, "internal error: status `x` must have a non-empty label"},
      {statuses({"todo", "x", "done"}), ""},
      {statuses({"todo", "x", "x", "done"}), "internal error: duplicate status id: x"},
      {json::array({json{{"id", 5}}}), "serialization error: invalid type: integer `5`, expected a string"},
  };
  // Only preview is run here, since it applies the same checks as execute.
  for (const auto& c : cases) {
    auto previewed = ProjectUpdateStatusesOp().preview(ctx(), json{{"statuses", c.statuses}});
    EXPECT_EQ(previewed ? "" : previewed.error().message(), c.error) << c.statuses.dump();
  }
}

// The tasks go into the index because the removal check counts indexed tasks. Both use `blocked`,
// which the default workflow contains and the new list drops.
TEST_F(SettingsOps, StatusStillUsedByIndexedTasksCannotBeRemoved) {
  for (const char* id : {"T-001", "T-002"}) {
    const fsys::path file = root() / "tasks" / (std::string(id) + ".md");
    write_file(file, std::string("---\nid: ") + id + "\ntitle: t\nstatus: blocked\n---\n");
    ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, file));
  }
  const std::string before = read_file(record());
  const json input{{"statuses", statuses({"todo", "review", "done"})}};

  // Preview does not check status usage: it succeeds where execute is refused.
  auto preview = ProjectUpdateStatusesOp().preview(ctx(), input);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->changes.at(0).after, "3 statuses");

  auto refused = execute(ProjectUpdateStatusesOp(), input);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), vostrel::error::ErrorKind::Internal);
  // The count 2 is the two tasks written above.
  EXPECT_EQ(refused.error().text(),
            "cannot delete status `blocked`: 2 task(s) still use it \xE2\x80\x94 move them to another status "
            "first");
  // A refused run leaves the record byte-identical and records no change entry.
  EXPECT_EQ(read_file(record()), before);
  EXPECT_FALSE(entry_);

  // Keeping "blocked" (and dropping the unused "in-progress") is allowed.
  const json kept{{"statuses", statuses({"todo", "blocked", "done"})}};
  auto out = execute(ProjectUpdateStatusesOp(), kept);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"count", 3}}));
  expect_one_changed_record();
  EXPECT_EQ(undo_bytes(), R"({"before":[]})");
  EXPECT_EQ(loaded().statuses.size(), 3u);

  ASSERT_TRUE(ProjectUpdateStatusesOp().undo(ctx(), undo_bytes()));
  EXPECT_TRUE(loaded().statuses.empty());
}

// The undo record omits absent label and color members instead of writing nulls. Present members
// follow id, label, color order.
TEST_F(SettingsOps, StatusUndoRecordLeavesAbsentMembersOut) {
  json with_label = statuses({"todo", "review", "done"});
  with_label[1]["label"] = "In review";
  with_label[1]["color"] = "#8b5cf6";
  ASSERT_TRUE(execute(ProjectUpdateStatusesOp(), json{{"statuses", with_label}}));
  ASSERT_TRUE(execute(ProjectUpdateStatusesOp(), json{{"statuses", statuses({"todo", "done"})}}));
  EXPECT_EQ(
      undo_bytes(),
      R"({"before":[{"id":"todo"},{"id":"review","label":"In review","color":"#8b5cf6"},{"id":"done"}]})");
}

// Image tests build source files under dir_.path()/src and read the stored copy at the project's
// fixed image path.
class ImageOps : public SettingsOps {
 protected:
  // The first bytes of an image of the format `ext` (lower case; none for
  // another), then `fill`.
  static std::string image(const std::string& ext, const std::string& fill) {
    using namespace std::string_literals;
    // These are the leading bytes for each lowercase extension; jpg and jpeg share theirs. The `s`
    // literals keep the embedded zero bytes of the webp start, which a plain C string would cut
    // off.
    const std::map<std::string, std::string> starts = {
        {"png", "\x89PNG\r\n\x1A\n"s}, {"jpg", "\xFF\xD8\xFF"s}, {"jpeg", "\xFF\xD8\xFF"s},
        {"webp", "RIFF\0\0\0\0WEBP"s},  {"gif", "GIF89a"s},       {"svg", "<svg>"s}};
    const auto start = starts.find(ext);
    // An extension with no entry gets only `fill`.
    return (start == starts.end() ? "" : start->second) + fill;
  }
  // A file of `size` bytes in all: the first bytes of the format its
  // extension names, then `fill`.
  fsys::path source(const std::string& name, std::size_t size = 12, char fill = 'p') {
    // The extension is lowercased and its dot is dropped before the lookup, so "logo.PNG" gets png
    // bytes. For size 12 the 8-byte png start leaves 4 fill bytes ("pppp"); "photo.jpg" at size 6
    // leaves 3 ("jjj").
    const fsys::path path = dir_.path() / "src" / name;
    std::string ext = fsys::path(name).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string start = image(ext.empty() ? ext : ext.substr(1), "");
    write_file(path, start + std::string(size - start.size(), fill));
    return path;
  }
  // A source_path sets the image. The empty object in clear() leaves it out, which clears, as a
  // null does.
  Result<json> set(const fsys::path& path) {
    return execute(ProjectUpdateImageOp(), json{{"source_path", path.string()}});
  }
  Result<json> clear() { return execute(ProjectUpdateImageOp(), json::object()); }
  // The stored copy is always assets/project-image.<ext>, with the extension in lower case.
  fsys::path assets(const std::string& ext) const { return root() / "assets" / ("project-image." + ext); }
};

TEST_F(ImageOps, SetReplaceAndUndo) {
  auto png = set(source("logo.PNG", 12, 'p'));
  ASSERT_TRUE(png) << png.error().message();
  EXPECT_EQ(*png, (json{{"image", "assets/project-image.png"}}));
  EXPECT_EQ(read_file(assets("png")), image("png", "pppp"));
  EXPECT_EQ(loaded().image, "assets/project-image.png");
  expect_one_changed_record();
  // The project had no image, so all prior members are null. wrote_abs_path names the new file so
  // that undo can delete it.
  EXPECT_EQ(undo_bytes(),
            R"({"prior_field":null,"prior_abs_path":null,"prior_bytes_b64":null,"wrote_abs_path":")" +
                assets("png").string() + R"("})");
  const std::string first_undo = undo_bytes();

  // A different extension replaces the png, which is removed. The undo record keeps the old field,
  // the old absolute path and the old bytes in base64, so undo can write them back.
  auto jpg = set(source("photo.jpg", 6, 'j'));
  ASSERT_TRUE(jpg);
  EXPECT_EQ(*jpg, (json{{"image", "assets/project-image.jpg"}}));
  EXPECT_FALSE(fsys::exists(assets("png")));
  EXPECT_EQ(read_file(assets("jpg")), image("jpg", "jjj"));
  EXPECT_EQ(undo_bytes(),
            R"({"prior_field":"assets/project-image.png","prior_abs_path":")" + assets("png").string() +
                R"(","prior_bytes_b64":"iVBORw0KGgpwcHBw","wrote_abs_path":")" + assets("jpg").string() +
                R"("})");

  // Undo deletes the jpg, writes the png back and restores the field. Applying the older record
  // afterwards deletes the png and clears the field, so the records are meant to be applied newest
  // first.
  ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), undo_bytes()));
  EXPECT_FALSE(fsys::exists(assets("jpg")));
  EXPECT_EQ(read_file(assets("png")), image("png", "pppp"));
  EXPECT_EQ(loaded().image, "assets/project-image.png");

  ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), first_undo));
  EXPECT_FALSE(fsys::exists(assets("png")));
  EXPECT_FALSE(loaded().image);
}

// With the same extension the file is overwritten in place. Undo rewrites the earlier bytes from
// the record ("aa": 10 bytes minus the 8-byte start).
TEST_F(ImageOps, SameExtensionReplacesInPlace) {
  ASSERT_TRUE(set(source("a.png", 10, 'a')));
  ASSERT_TRUE(set(source("b.png", 10, 'b')));
  EXPECT_EQ(read_file(assets("png")), image("png", "bb"));
  ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), undo_bytes()));
  EXPECT_EQ(read_file(assets("png")), image("png", "aa"));
}

// 5242880 bytes (5 × 1024 × 1024) is accepted and one byte more is refused. The .bmp source does
// not exist, yet the error names its type, so the extension is checked before the file is opened.
TEST_F(ImageOps, SourceChecks) {
  EXPECT_TRUE(set(source("limit.gif", 5242880)));
  ASSERT_TRUE(execute(ProjectUpdateImageOp(), json{{"source_path", nullptr}}));
  const struct {
    fsys::path path;
    std::string error;
  } cases[] = {
      {source("big.gif", 5242881),
       "internal error: project image too large (5242881 bytes) \xE2\x80\x94 max is 5242880 bytes"},
      {source("noext"), "internal error: project image source has no file extension"},
      {dir_.path() / "missing.bmp",
       "internal error: unsupported project image type `.bmp` \xE2\x80\x94 allowed: png, jpg, jpeg, webp, "
       "gif, svg"},
  };
  const std::string cleared = read_file(record());
  for (const auto& c : cases) {
    auto out = set(c.path);
    ASSERT_FALSE(out) << c.path;
    EXPECT_EQ(out.error().message(), c.error);
  }
  // A folder, a FIFO and a missing file all carry an allowed extension, and each fails as a
  // filesystem error instead of a content error.
  fsys::create_directories(dir_.path() / "folder.png");
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.png").c_str(), 0600), 0);
  for (const char* name : {"folder.png", "pipe.png", "absent.png"}) {
    auto out = set(dir_.path() / name);
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error().kind(), vostrel::error::ErrorKind::Fs) << name;
  }
  // None of the failures changed the record or wrote an image.
  EXPECT_EQ(read_file(record()), cleared);
  EXPECT_FALSE(fsys::exists(assets("png")));
}

// A source is copied in only when its first bytes are those of the format
// its extension names; a text named like an image, or a link to one, is
// refused before anything is written, naming the path as given.
TEST_F(ImageOps, OnlyAnImageOfTheNamedFormatIsCopiedIn) {
  using namespace std::string_literals;
  // The bytes of a minimal image of the format its name gives. The `s` literal keeps the zero
  // bytes.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s;
  const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
  write_file(dir_.path() / "passwd", text);
  fsys::create_directories(dir_.path() / "src");
  // A link named like a png leads to the text file. It is refused on content, and the message
  // names the link path as given.
  fsys::create_symlink(dir_.path() / "passwd", dir_.path() / "src" / "pw.png");
  const auto file = [&](const std::string& name, const std::string& bytes) {
    write_file(dir_.path() / "src" / name, bytes);
    return dir_.path() / "src" / name;
  };
  const struct {
    fsys::path source;
    std::string ext;  // of the stored image, lower case
    std::string refused;  // the format named when refused
  } cases[] = {
      {file("min.png", png), "png", ""},
      {file("photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01"s), "jpg", ""},
      {file("photo.JPEG", "\xFF\xD8\xFF\xDB\0\x43\0"s), "jpeg", ""},
      {file("anim.webp", "RIFF\x1A\0\0\0WEBPVP8L\x0D\0\0\0\x2F\0\0\0"s), "webp", ""},
      {file("dot.gif", "GIF89a\x01\0\x01\0\x80\0\0"s), "gif", ""},
      {file("icon.svg",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- icon -->\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"/>\n"),
       "svg", ""},
      {file("secret.png", text), "png", "png"},
      {dir_.path() / "src" / "pw.png", "png", "png"},
      {file("empty.gif", ""), "gif", "gif"},
      {file("png.jpg", png), "jpg", "jpg"},
      {file("notes.SVG", "# Notes\n<svg>\n"), "svg", "svg"},
  };
  // entry_ is reset so that a refused case can show it recorded no change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string());
    const std::string record_before = read_file(record());
    entry_.reset();
    auto out = set(c.source);
    if (c.refused.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      // The stored copy matches the source byte for byte. Clearing afterwards gives the next case
      // a project with no image.
      EXPECT_EQ(read_file(assets(c.ext)), read_file(c.source));
      ASSERT_TRUE(clear());
      continue;
    }
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "internal error: project image source is not a " + c.refused +
                                         " image: " + c.source.string());
    EXPECT_FALSE(entry_);
    EXPECT_EQ(read_file(record()), record_before);
    EXPECT_FALSE(fsys::exists(assets(c.ext)));
  }
  // The link's target is only read, never changed.
  EXPECT_EQ(read_file(dir_.path() / "passwd"), text);
}

// Clearing with no image returns a null image and an all-null undo record, and undoing that record
// changes nothing.
TEST_F(ImageOps, ClearCases) {
  auto nothing = clear();
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, (json{{"image", nullptr}}));
  EXPECT_EQ(undo_bytes(),
            R"({"prior_field":null,"prior_abs_path":null,"prior_bytes_b64":null,"wrote_abs_path":null})");
  ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), undo_bytes()));
  EXPECT_FALSE(loaded().image);

  // Clearing deletes the owned file, and undo writes it back from the record ("sssss": the 5-byte
  // svg start plus 5 fill bytes).
  ASSERT_TRUE(set(source("logo.svg", 10, 's')));
  auto cleared = clear();
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(fsys::exists(assets("svg")));
  EXPECT_FALSE(loaded().image);
  ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), undo_bytes()));
  EXPECT_EQ(read_file(assets("svg")), image("svg", "sssss"));
  EXPECT_EQ(loaded().image, "assets/project-image.svg");

  // A named file that has gone: the clear succeeds and undo restores only the field.
  fsys::remove(assets("svg"));
  ASSERT_TRUE(clear());
  ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), undo_bytes()));
  EXPECT_EQ(loaded().image, "assets/project-image.svg");
  EXPECT_FALSE(fsys::exists(assets("svg")));
}

// The stored value escapes the project root. Clearing neither reads that file (no bytes are saved
// in the record) nor deletes it.
TEST_F(ImageOps, PreviousImageOutsideTheProjectIsNeitherReadNorDeleted) {
  write_file(dir_.path() / "outside.png", "keep");
  auto project = project::Project::load(root());
  ASSERT_TRUE(project);
  ASSERT_TRUE(project->set_image("../outside.png"));
  ASSERT_TRUE(clear());
  EXPECT_EQ(read_file(dir_.path() / "outside.png"), "keep");
  EXPECT_EQ(json::parse(undo_bytes())["prior_bytes_b64"], nullptr);
  // An undo record naming a path outside is refused.
  EXPECT_FALSE(ProjectUpdateImageOp().undo(
      ctx(), R"({"wrote_abs_path":")" + (dir_.path() / "outside.png").string() + R"("})"));
  EXPECT_EQ(read_file(dir_.path() / "outside.png"), "keep");
}

// A stored value that is not exactly the project's own image file names a
// file the picture does not own: clearing or replacing the picture only
// changes the field, the file stays, and the undo record keeps no copy.
TEST_F(ImageOps, OnlyTheProjectsOwnImageFileIsEverDeleted) {
  // Each value is the image field pointing at a file that is not exactly
  // assets/project-image.<lowercase ext>. Each is tried with both a clear and a replace.
  write_file(root() / "tasks" / "T-001.md", "task");
  write_file(root() / "assets" / "project-image.bmp", "bmp");
  write_file(root() / "assets" / "logo.png", "logo");
  write_file(root() / "assets" / "project-image.png", "png");
  write_file(root() / "assets" / "project-image.PNG", "PNG");
  for (const std::string value :
       {"tasks/T-001.md", "project.json", ".vostrel/index.db", "assets/project-image.bmp", "assets/logo.png",
        "./assets/project-image.png", "assets/project-image.PNG"}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(value + (replace ? " replaced" : " cleared"));
      auto project = project::Project::load(root());
      ASSERT_TRUE(project);
      ASSERT_TRUE(project->set_image(value));
      const fsys::path named = root() / value;
      const std::string before = read_file(named);
      auto out = replace ? set(source("new.jpg")) : clear();
      ASSERT_TRUE(out) << out.error().message();
      ASSERT_TRUE(fsys::exists(named));
      // The record and the index are rewritten by the operation itself, so for them only their
      // existence is checked.
      if (value != ".vostrel/index.db" && value != "project.json") {
        EXPECT_EQ(read_file(named), before);
      }
      EXPECT_EQ(loaded().image,
                replace ? std::optional<std::string>("assets/project-image.jpg") : std::nullopt);
      EXPECT_EQ(json::parse(undo_bytes())["prior_bytes_b64"], nullptr);
      // Undo restores the stored value exactly as it was and removes the jpg that a replace wrote.
      ASSERT_TRUE(ProjectUpdateImageOp().undo(ctx(), undo_bytes()));
      EXPECT_EQ(loaded().image, value);
      EXPECT_FALSE(fsys::exists(assets("jpg")));
    }
  }
  EXPECT_EQ(read_file(root() / "tasks" / "T-001.md"), "task");
  // assets/project-image.png survives every round, because "./assets/project-image.png" did not
  // count as the owned path.
  EXPECT_EQ(read_file(assets("png")), "png");
}

// An undo record is input too: it may delete or write back only the
// project's own image file, and a record naming anything else changes
// nothing at all.
TEST_F(ImageOps, UndoTouchesNoFileButTheProjectsOwnImage) {
  // Undo records are built to name files the picture does not own. In the last case the wrote path
  // is the real image, yet the bad prior path fails the whole record first and the png stays. So
  // all paths are checked before any file is touched.
  const fsys::path task = root() / "tasks" / "T-001.md";
  write_file(task, "task");
  write_file(root() / "assets" / "logo.png", "logo");
  write_file(assets("png"), "png");
  const std::string record_before = read_file(record());
  // Builds a `"name":"path"` JSON member by concatenation.
  const auto path_member = [](const char* name, const fsys::path& path) {
    return "\"" + std::string(name) + "\":\"" + path.string() + "\"";
  };
  const struct {
    std::string undo;
    fsys::path named;
  } cases[] = {
      {"{" + path_member("wrote_abs_path", task) + "}", task},
      {"{" + path_member("wrote_abs_path", record()) + "}", record()},
      {"{" + path_member("wrote_abs_path", root() / ".vostrel" / "index.db") + "}",
       root() / ".vostrel" / "index.db"},
      {"{" + path_member("prior_abs_path", task) +
           R"(,"prior_bytes_b64":"eA==","prior_field":"tasks/T-001.md"})",
       task},
      {"{" + path_member("prior_abs_path", root() / "assets" / "logo.png") + R"(,"prior_bytes_b64":"eA=="})",
       root() / "assets" / "logo.png"},
      {"{" + path_member("wrote_abs_path", assets("png")) + "," + path_member("prior_abs_path", record()) +
           R"(,"prior_bytes_b64":"eA=="})",
       record()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.undo);
    auto undone = ProjectUpdateImageOp().undo(ctx(), c.undo);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().message(),
              "filesystem error at " + c.named.string() + ": not the project image");
    EXPECT_EQ(read_file(task), "task");
    EXPECT_EQ(read_file(root() / "assets" / "logo.png"), "logo");
    EXPECT_EQ(read_file(assets("png")), "png");
    EXPECT_EQ(read_file(record()), record_before);
    EXPECT_TRUE(fsys::exists(root() / ".vostrel" / "index.db"));
  }
}

// Preview accepts a source that does not exist with an unsupported type, so it validates nothing
// about the source.
TEST_F(ImageOps, PreviewChecksNothing) {
  for (const auto& [input, after] : {std::pair{json{{"source_path", "/nowhere/x.bmp"}}, "set image"},
                                     std::pair{json::object(), "clear image"}}) {
    auto preview = ProjectUpdateImageOp().preview(ctx(), input);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->changes.size(), 1u);
    EXPECT_EQ(preview->changes[0].path, record().string());
    EXPECT_FALSE(preview->changes[0].before);
    EXPECT_EQ(preview->changes[0].after, after);
  }
  // `x` is not the project image either, yet the base64 error is the one reported, so decoding
  // comes before the path check.
  auto bad_base64 = ProjectUpdateImageOp().undo(ctx(), R"({"prior_abs_path":"x","prior_bytes_b64":"@@"})");
  ASSERT_FALSE(bad_base64);
  EXPECT_TRUE(bad_base64.error().message().starts_with("internal error: invalid base64 in undo: "));
}

// The image input's source_path may be a string or null, defaults to null and is not required. The
// fields input requires an array of CustomField references.
TEST(SettingsSchemas, InputsAreDeclaredOnce) {
  const json image = ProjectUpdateImageOp().input_schema();
  EXPECT_EQ(image["title"], "ProjectUpdateImageInput");
  EXPECT_EQ(
      image["properties"]["source_path"].dump(),
      R"({"default":null,"description":"Absolute path to the source image file. `Some(path)` copies it into the\n)"
      R"(project and sets the image; `None` clears any existing project image.","type":["string","null"]})");
  EXPECT_FALSE(image.contains("required"));
  const json fields = ProjectUpdateFieldsOp().input_schema();
  EXPECT_EQ(fields["properties"]["fields"].dump(),
            R"({"items":{"$ref":"#/$defs/CustomField"},"type":"array"})");
  EXPECT_EQ(fields["required"], json::array({"fields"}));
  EXPECT_TRUE(ProjectUpdateStatusesOp().input_schema()["$defs"].contains("StatusDef"));
}

}  // namespace
}  // namespace vostrel::ops::project_settings
