// The bundle on disk: its file form, writing it and checking a stored copy.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "schema/bundle.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::schema::export_ {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

// Built once on first use and shared by every test in this file, so each test compares against the
// same bundle. TwoBuildsAreIdentical builds a second one separately.
const Bundle& default_bundle() {
  static const Bundle bundle = build_bundle();
  return bundle;
}

// Counts only the regular files directly inside the folder; subfolders and what they hold are not
// counted.
std::size_t files_in(const stdfs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : stdfs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// Every file under `folder` with its bytes, in path order.
std::map<std::string, std::string> snapshot(const stdfs::path& folder) {
  // Keys are paths relative to the folder, so two snapshots of the same folder taken at different
  // times compare equal exactly when every file's bytes match.
  std::map<std::string, std::string> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).string()] = read_file(entry.path());
  }
  return files;
}

// Builds the expected drift error. For example, paths a and b give "internal error: schema drift
// in 2 file(s): a, b", with no separator before the first path.
std::string drift_message(const std::vector<stdfs::path>& paths) {
  std::string joined;
  for (const auto& path : paths) joined += (joined.empty() ? "" : ", ") + path.string();
  return "internal error: schema drift in " + std::to_string(paths.size()) + " file(s): " + joined;
}

TEST(FileForm, PrettyJsonWithSortedKeysAndOnlyControlCharactersEscaped) {
  struct Case {
    const char* what;
    json value;
    const char* text;
  };
  // Together the cases pin the file text. Keys are sorted at every depth, with "$defs" before "z".
  // Indent is two spaces and the text ends in a line feed. Only control characters are escaped,
  // with \x7f left as it is. Integers are written plainly up to the largest u64. Floats are
  // written in their shortest form, with .0 on whole numbers and 1e21 as 1e+21.
  const Case cases[] = {
      {"empty containers", json{{"b", json::array()}, {"a", json::object()}},
       "{\n  \"a\": {},\n  \"b\": []\n}\n"},
      {"nesting and key order", json::parse(R"({"z": [1, {"y": true, "x": null}], "$defs": "d"})"),
       "{\n  \"$defs\": \"d\",\n  \"z\": [\n    1,\n    {\n      \"x\": null,\n      \"y\": true\n    }\n  "
       "]\n}\n"},
      {"short escapes", json("\b\t\n\f\r\"\\"), "\"\\b\\t\\n\\f\\r\\\"\\\\\"\n"},
      {"other controls in lower-case hex", json(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"\n"},
      {"solidus and non-ASCII as they are", json("a/b — ⇒ …"), "\"a/b — ⇒ …\"\n"},
      {"integers plain", json::array({0, 255, 18446744073709551615ull, -3}),
       "[\n  0,\n  255,\n  18446744073709551615,\n  -3\n]\n"},
      {"floats shortest, integral ones with .0", json::array({1.0, 0.1, 1.149999976158142, 1e21}),
       "[\n  1.0,\n  0.1,\n  1.149999976158142,\n  1e+21\n]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_text(c.value), c.text) << c.what;
}

TEST(FileForm, TextThatIsNotUtf8IsASerdeErrorAndWritesNothing) {
  test::TempDir dir;
  const auto path = dir.path() / "bad.json";
  // A lone 0xff byte is not valid UTF-8, so the write must fail before creating the file.
  auto written = write_pretty(path, json(std::string("\xff")));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), error::ErrorKind::Serde);
  EXPECT_TRUE(written.error().message().starts_with("serialization error: ")) << written.error().message();
  EXPECT_FALSE(stdfs::exists(path));
}

TEST(OperationRecords, StoredByStemWithMembersInKeyOrder) {
  const auto files = bundle_files(default_bundle());
  const auto it = std::find_if(files.begin(), files.end(), [](const auto& file) {
    return file.first == stdfs::path("operations") / "task_attachment_add.schema.json";
  });
  ASSERT_NE(it, files.end());
  std::vector<std::string> keys;
  for (const auto& [key, value] : it->second.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"input", "name", "output", "side_effect_class"}));
  EXPECT_EQ(it->second.at("name"), "task.attachment.add");
  EXPECT_EQ(it->second.at("side_effect_class"), "mutating");
  EXPECT_EQ(default_bundle().operations.at("search").side_effect_class, "readonly");
}

TEST(OperationRecords, FilesFollowTypesThenOperationNamesThenOpenApi) {
  const Bundle& bundle = default_bundle();
  const auto files = bundle_files(bundle);
  // One file per type, one per operation, plus openapi.json, in that order, with names sorted
  // within each group.
  ASSERT_EQ(files.size(), bundle.types.size() + bundle.operations.size() + 1);
  EXPECT_EQ(files.front().first, stdfs::path("types") / "ActivityItem.schema.json");
  EXPECT_EQ(files[bundle.types.size()].first, stdfs::path("operations") / "audit_list.schema.json");
  EXPECT_EQ(files.back().first, stdfs::path("openapi.json"));
}

TEST(BundleBuild, TwoBuildsAreIdentical) {
  const Bundle again = build_bundle();
  const auto first = bundle_files(default_bundle());
  const auto second = bundle_files(again);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].first, second[i].first);
    // Files are compared through their written text, so any difference in key order or number form
    // between builds would show up here.
    EXPECT_EQ(file_text(first[i].second), file_text(second[i].second)) << first[i].first;
  }
}

class BundleOnDisk : public ::testing::Test {
 protected:
  // Every test in the fixture starts from a freshly written bundle in its own temp folder; if that
  // write fails, the test stops here.
  void SetUp() override { ASSERT_TRUE(write_bundle(folder(), default_bundle())); }
  stdfs::path folder() const { return dir_.path() / "schemas"; }
  stdfs::path type_file(const std::string& name) const {
    return folder() / "types" / (name + ".schema.json");
  }
  stdfs::path operation_file(const std::string& stem) const {
    return folder() / "operations" / (stem + ".schema.json");
  }
  Status check() const { return check_in_sync(folder(), default_bundle()); }

  test::TempDir dir_;
};

TEST_F(BundleOnDisk, WritesEveryFileIntoAFreshFolderAndChecksInSync) {
  // The bundle is expected to hold 45 types.
  EXPECT_EQ(files_in(folder() / "types"), 45u);
  EXPECT_EQ(files_in(folder() / "operations"), default_bundle().operations.size());
  EXPECT_EQ(read_file(folder() / "openapi.json"), file_text(default_bundle().openapi));
  EXPECT_EQ(read_file(type_file("Counters")), file_text(default_bundle().types.at("Counters")));
  EXPECT_TRUE(check());
}

TEST_F(BundleOnDisk, SecondWriteChangesNoByte) {
  const auto before = snapshot(folder());
  ASSERT_TRUE(write_bundle(folder(), default_bundle()));
  // Rewriting an unchanged bundle must leave every byte the same.
  EXPECT_EQ(snapshot(folder()), before);
  EXPECT_TRUE(check());
}

// Each edit makes exactly that one file drift, named by its full path.
TEST_F(BundleOnDisk, AnyByteDifferenceIsDriftOfThatFile) {
  struct Case {
    const char* what;
    std::string (*edit)(const std::string& text);
  };
  // Every edit keeps the JSON content or changes only white space, yet each one counts as drift,
  // so the check compares bytes, not parsed values.
  const Case cases[] = {
      {"last line feed removed", [](const std::string& t) { return t.substr(0, t.size() - 1); }},
      {"extra line feed", [](const std::string& t) { return t + "\n"; }},
      {"CR LF line ends",
       [](const std::string& t) {
         std::string out;
         for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return out;
       }},
      {"byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"trailing space", [](const std::string& t) { return t.substr(0, t.size() - 1) + " \n"; }},
      {"same content, other indentation", [](const std::string& t) { return json::parse(t).dump(4) + "\n"; }},
      {"same content, last two members swapped",
       [](const std::string& t) {
         // Relies on sorted keys putting "title" before "type" at the end of this file. Swapping
         // them keeps the same JSON object but changes the bytes.
         const std::string tail = "  \"title\": \"StartupSettings\",\n  \"type\": \"object\"\n}\n";
         EXPECT_TRUE(t.ends_with(tail));
         return t.substr(0, t.size() - tail.size()) +
                "  \"type\": \"object\",\n  \"title\": \"StartupSettings\"\n}\n";
       }},
  };
  const auto path = type_file("StartupSettings");
  const std::string original = read_file(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.edit(original));
    auto checked = check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), error::ErrorKind::Internal);
    EXPECT_EQ(checked.error().message(), drift_message({path}));
  }
  // Puts back the original bytes, and check() must then pass again, so no edit leaves anything
  // behind.
  write_file(path, original);
  EXPECT_TRUE(check());
}

TEST_F(BundleOnDisk, MissingFilesAreListedInBundleOrder) {
  stdfs::remove(folder() / "openapi.json");
  stdfs::remove(operation_file("search"));
  stdfs::remove(type_file("TaskStatus"));
  // A file whose content has changed and a file that is gone both count as drift. The expected
  // order is bundle order (types alphabetically, then operations, then openapi.json), not the
  // order in which the files were spoiled.
  write_file(type_file("AppSettings"), "{}\n");
  auto checked = check();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), drift_message({type_file("AppSettings"), type_file("TaskStatus"),
                                                      operation_file("search"), folder() / "openapi.json"}));
}

TEST_F(BundleOnDisk, AMissingFolderMakesEveryFileDriftAndCreatesNothing) {
  const auto missing = dir_.path() / "nowhere";
  // With no folder at all, every bundle file is reported, and the check must not create the
  // folder.
  auto checked = check_in_sync(missing, default_bundle());
  ASSERT_FALSE(checked);
  const std::size_t total = default_bundle().types.size() + default_bundle().operations.size() + 1;
  EXPECT_TRUE(checked.error().message().starts_with(
      "internal error: schema drift in " + std::to_string(total) +
      " file(s): " + (missing / "types").string() + "/ActivityItem.schema.json, "));
  EXPECT_TRUE(checked.error().message().ends_with(", " + (missing / "openapi.json").string()));
  EXPECT_FALSE(stdfs::exists(missing));
}

// A file the check cannot read ends it with that file's FS error, even when
// other files have drifted before it.
TEST_F(BundleOnDisk, UnreadableStoredFileIsItsFilesystemError) {
  struct Case {
    const char* what;
    const char* type;
    void (*spoil)(const stdfs::path& path);
    const char* reason;
  };
  const Case cases[] = {
      {"a folder in its place", "TaskPriority",
       [](const stdfs::path& p) {
         stdfs::remove(p);
         stdfs::create_directory(p);
       },
       "Is a directory (os error 21)"},
      {"bytes that are not UTF-8", "TraySettings", [](const stdfs::path& p) { write_file(p, "{\xff}\n"); },
       "stream did not contain valid UTF-8"},
  };
  // Putting drift earlier in bundle order shows that an unreadable file still turns the result
  // into its filesystem error instead of a drift list.
  write_file(type_file("AppSettings"), "{}\n");  // drift found before the bad file
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = type_file(c.type);
    const std::string original = read_file(path);
    c.spoil(path);
    auto checked = check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), error::ErrorKind::Fs);
    EXPECT_EQ(checked.error().message(), "filesystem error at " + path.string() + ": " + c.reason);
    // remove_all is needed because one case leaves a directory at the path; then the original
    // bytes are put back for the next case.
    stdfs::remove_all(path);
    write_file(path, original);
  }
}

// Files outside the bundle play no part in the check, and a write neither deletes them nor changes
// them.
TEST_F(BundleOnDisk, FilesOutsideTheBundleAreIgnoredAndKept) {
  const auto stale = operation_file("task_retired");
  write_file(stale, "old");
  write_file(folder() / "notes.txt", "kept");
  EXPECT_TRUE(check());
  ASSERT_TRUE(write_bundle(folder(), default_bundle()));
  EXPECT_EQ(read_file(stale), "old");
  EXPECT_EQ(read_file(folder() / "notes.txt"), "kept");
}

TEST_F(BundleOnDisk, WriteRestoresDriftedFiles) {
  // One file that no longer matches and one that is missing are both rewritten by a single
  // write_bundle call.
  write_file(type_file("Counters"), "{}");
  stdfs::remove(folder() / "openapi.json");
  ASSERT_TRUE(write_bundle(folder(), default_bundle()));
  EXPECT_TRUE(check());
}

TEST(BundleWrite, FailuresNameTheFolderOrFile) {
  test::TempDir dir;
  // A file where the `types` folder should be.
  const auto blocked = dir.path() / "blocked";
  // write_file creates "blocked" as a folder with a file named types inside it, so creating the
  // types folder fails with the OS error for that path.
  write_file(blocked / "types", "not a folder");
  auto written = write_bundle(blocked, default_bundle());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(written.error().message(),
            "filesystem error at " + (blocked / "types").string() + ": Not a directory (os error 20)");

  // A folder where the first type file should be: the files before it stay.
  const auto taken = dir.path() / "taken";
  stdfs::create_directories(taken / "types" / "AdminIndexStats.schema.json");
  written = write_bundle(taken, default_bundle());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "filesystem error at " +
                                           (taken / "types" / "AdminIndexStats.schema.json").string() +
                                           ": Is a directory (os error 21)");
  // ActivityItem comes before AdminIndexStats in bundle order, so it is already written when the
  // write stops. openapi.json comes last, so it is never written.
  EXPECT_TRUE(stdfs::is_regular_file(taken / "types" / "ActivityItem.schema.json"));
  EXPECT_FALSE(stdfs::exists(taken / "openapi.json"));
}

}  // namespace
}  // namespace vostrel::schema::export_
