// `update-fields --file F` through the real program.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// There is no SetUp project here; most calls point at a missing one. fields_file overwrites the
// same fields.json on each call and returns its path.
class UpdateFields : public CliTest {
 protected:
  fsys::path fields_file(const std::string& text) {
    const fsys::path path = dir_.path() / "fields.json";
    write_file(path, text);
    return path;
  }
};

// Each bad file gives status 2 even with a missing project, so the file is checked first; every
// message starts with "error: invalid input: ", holds the case's fragment and names the path.
TEST_F(UpdateFields, FileChecksComeBeforeTheProject) {
  const std::string nowhere = (dir_.path() / "nowhere").string();
  const fsys::path folder = dir_.path() / "folder";
  fsys::create_directories(folder);
  const fsys::path missing = dir_.path() / "missing.json";
  const struct {
    std::string text;  // written to fields.json unless empty
    fsys::path path;
    std::string err;
  } cases[] = {
      {"{}", {}, "expected a JSON array of custom fields in "},
      {"\"x\"", {}, "expected a JSON array of custom fields in "},
      {"7", {}, "expected a JSON array of custom fields in "},
      {"[1,]", {}, " is not valid JSON: "},
      {"", missing, "failed to read "},
      {"", folder, "failed to read "},
  };
  for (const auto& c : cases) {
    // An empty text means the case's own path is used as is: both a missing file and a folder fail
    // with "failed to read".
    const fsys::path path = c.text.empty() ? c.path : fields_file(c.text);
    auto result = cli({"--project", nowhere, "update-fields", "--file", path.string()});
    EXPECT_EQ(result.status, 2) << c.text;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("error: invalid input: ")) << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(path.string()), std::string::npos) << result.err;
  }
  auto comma = cli({"update-fields", "--file", fields_file("[1,\n]").string()});
  EXPECT_NE(comma.err.find("line 2 column 1"), std::string::npos) << comma.err;
  auto object = cli({"update-fields", "--file", fields_file("{}").string()});
  EXPECT_EQ(object.err, "error: invalid input: expected a JSON array of custom fields in " +
                            (dir_.path() / "fields.json").string() + "\n");
}

// A file holding over a million JSON values is refused as it is read, as any
// unreadable file is.
TEST_F(UpdateFields, AFileOfOverAMillionValuesIsInvalidInput) {
  // "[0" plus a million ",0" holds 1,000,001 values in 2,000,003 characters; the parser stops at
  // column 2000000, before the closing bracket.
  std::string text = "[0";
  for (int i = 0; i < 1'000'000; ++i) text += ",0";
  const fsys::path path = fields_file(text + "]");
  auto result =
      cli({"--project", (dir_.path() / "nowhere").string(), "update-fields", "--file", path.string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "error: invalid input: " + path.string() +
                            " is not valid JSON: value count limit exceeded at line 1 column 2000000\n");
}

TEST_F(UpdateFields, StoresPreviewsAndRejects) {
  init_project();
  const fsys::path record = root() / "project.json";
  const fsys::path file =
      fields_file(R"([{"id": "size", "label": "Size", "kind": "select", "options": ["S"]}])");
  const std::string before = read_file(record);

  // The preview reports one change to project.json, before null and after "1 fields", and must
  // leave the file byte for byte unchanged.
  json preview = cli_json({"update-fields", "--file", file.string(), "--preview"});
  EXPECT_EQ(preview, (json{{"changes", json::array({json{{"after", "1 fields"},
                                                         {"before", nullptr},
                                                         {"kind", "update"},
                                                         {"path", record.string()}}})}}));
  EXPECT_EQ(read_file(record), before);

  json out = cli_json({"update-fields", "--file", file.string()});
  EXPECT_EQ(out["output"], (json{{"count", 1}}));
  EXPECT_NE(read_file(record).find("\"size\""), std::string::npos);

  // An empty array is accepted and clears the fields, count 0.
  json cleared = cli_json({"update-fields", "--file", fields_file("[]").string()});
  EXPECT_EQ(cleared["output"], (json{{"count", 0}}));

  // This snapshot is taken after clearing; both refused files below must leave project.json
  // exactly as it is now.
  const std::string now = read_file(record);
  auto reserved = cli({"--project", root().string(), "update-fields", "--file",
                       fields_file(R"([{"id": "status", "label": "S", "kind": "text"}])").string()});
  // A field id of `status` collides with a reserved key and fails with status 1; an unknown kind
  // such as "colour" also gives status 1, as a serialization error.
  EXPECT_EQ(reserved.status, 1);
  EXPECT_EQ(reserved.err, "error: internal error: custom field id `status` collides with a reserved key\n");
  auto unknown_kind = cli({"--project", root().string(), "update-fields", "--file",
                           fields_file(R"([{"id": "a", "label": "A", "kind": "colour"}])").string()});
  EXPECT_EQ(unknown_kind.status, 1);
  EXPECT_EQ(unknown_kind.err, "error: serialization error: unknown custom field kind: colour\n");
  EXPECT_EQ(read_file(record), now);
}

}  // namespace
}  // namespace vostrel::e2e
