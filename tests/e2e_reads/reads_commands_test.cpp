// `graph`, `export` and `index-stats` through the real program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_tasks/support.h"
#include "project/export.h"
#include "project/project.h"

namespace vostrel::e2e {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

// Runs the real program from the project root, and optionally with standard output on a
// pseudo-terminal (text mode) or under a cap on file size, for the cases that plain `cli` and
// `cli_json` cannot reach.
class ReadCommands : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  test::ProgramResult run(std::vector<std::string> args, bool terminal = false,
                          std::optional<std::uint64_t> file_size_limit = std::nullopt) {
    auto spec = cli_run(std::move(args));
    // Relative paths given to the program, such as `--out ../out.ndjson`, resolve from here, so
    // the project root is the working folder.
    spec.cwd = root();
    spec.stdout_on_terminal = terminal;
    spec.file_size_limit = file_size_limit;
    return test::run_program(VOSTREL_CLI_PATH, spec);
  }

  // The store's own export text of the project (documents included).
  std::string store_export(project::export_::ExportFormat format) {
    // The project is loaded by its canonical path so that the paths inside the expected export
    // match what the program prints from its own root.
    auto project = project::Project::load(stdfs::canonical(root()));
    EXPECT_TRUE(project) << project.error().message();
    // The `true` includes documents, matching the program's default export; the reference text
    // comes from the store's exporter, so these tests check what the command adds around it, not
    // the export format itself.
    auto text = project::export_::export_project(*project, {format, true, std::nullopt});
    EXPECT_TRUE(text) << text.error().message();
    // On a failed load or export this yields an empty string, and the comparison in the caller
    // then fails alongside the EXPECT above.
    return text.value_or("");
  }

  // Names in `folder`, sorted.
  static std::set<std::string> names_in(const stdfs::path& folder) {
    // A set, so that a leftover temporary or partial file next to the output would show up as an
    // extra name.
    std::set<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
};

// ------------------------------------------------------------------- graph

TEST_F(ReadCommands, GraphTextOfAnEmptyProjectIsTheHeadingAlone) {
  // With no tasks, the text form is the styled heading with zero counts, then one blank line and
  // nothing else.
  auto result = run({"graph"}, true);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "\x1b[1mgraph:\x1b[0m 0 nodes \u00b7 0 edges\n\n");
}

TEST_F(ReadCommands, GraphTextListsEveryNodeAndCountsEdges) {
  write_file(task("T-001"), "---\nid: T-001\ntitle: Ship it\ntags:\n- web\n---\n");
  // Updating through the program puts the hand-written file into the index; a file written by hand
  // alone would not be listed, since an existing index is not rebuilt on opening.
  ASSERT_EQ(cli({"task", "update", "T-001", "--project", root().string(), "--title", "Ship it"}).status, 0);
  json snapshot = cli_json({"graph"});
  ASSERT_EQ(snapshot["nodes"].size(), 2u);
  ASSERT_EQ(snapshot["edges"].size(), 1u);

  auto result = run({"graph"}, true);
  EXPECT_EQ(result.status, 0) << result.err;
  // The expected text is built from the JSON snapshot in its node order, so the text and JSON
  // forms must list nodes in the same order.
  std::string expected = "\x1b[1mgraph:\x1b[0m 2 nodes \u00b7 1 edges\n\n";
  for (const auto& node : snapshot["nodes"]) {
    expected += "  \x1b[36m" + node["kind"].get<std::string>() + "\x1b[39m \x1b[2m" +
                node["id"].get<std::string>() + "\x1b[0m  " + node["label"].get<std::string>() + "\n";
  }
  EXPECT_EQ(result.out, expected);
  EXPECT_NE(result.out.find("\x1b[36mtask\x1b[39m \x1b[2mT-001\x1b[0m  Ship it\n"), std::string::npos);
}

TEST_F(ReadCommands, GraphJsonAndItsOptions) {
  // A dependency chain of five tasks, T-001 through T-005, so depth limits are visible as node
  // counts.
  write_file(task("T-001"), "---\nid: T-001\ntitle: One\ndepends_on:\n- T-002\n---\n");
  write_file(task("T-002"), "---\nid: T-002\ntitle: Two\ndepends_on:\n- T-003\n---\n");
  write_file(task("T-003"), "---\nid: T-003\ntitle: Three\ndepends_on:\n- T-004\n---\n");
  write_file(task("T-004"), "---\nid: T-004\ntitle: Four\ndepends_on:\n- T-005\n---\n");
  write_file(task("T-005"), "---\nid: T-005\ntitle: Five\n---\n");
  for (const char* id : {"T-001", "T-002", "T-003", "T-004", "T-005"}) {
    ASSERT_EQ(cli({"task", "update", id, "--project", root().string(), "--priority", "high"}).status, 0);
  }
  auto plain = cli({"--project", root().string(), "graph"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  json all = json::parse(plain.out);
  // Without a terminal the output is the JSON indented by two spaces, followed by exactly one
  // newline.
  EXPECT_EQ(plain.out, all.dump(2) + "\n");
  EXPECT_EQ(all["nodes"].size(), 5u);
  // Depth alone, with no focus, changes nothing: the whole graph is still shown.
  EXPECT_EQ(cli_json({"graph", "--depth", "1"}), all);
  EXPECT_EQ(cli_json({"graph", "--focus", "T-001", "--depth", "1"})["nodes"].size(), 2u);
  // From T-001, depth 3 reaches T-002, T-003 and T-004, giving 4 nodes, and depth 9 gives the same
  // answer, so T-005 at distance 4 is never reached: requested depths above 3 act as 3.
  EXPECT_EQ(cli_json({"graph", "--focus", "T-001", "--depth", "9"}),
            cli_json({"graph", "--focus", "T-001", "--depth", "3"}));
  EXPECT_EQ(cli_json({"graph", "--focus", "T-001", "--depth", "3"})["nodes"].size(), 4u);

  // A negative depth is a usage error: exit status 2 and nothing on standard output.
  auto bad = cli({"--project", root().string(), "graph", "--depth", "-1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

// ------------------------------------------------------------------ export

TEST_F(ReadCommands, ExportToStandardOutputIsTheExportTextAlone) {
  write_file(task("T-001"), "---\nid: T-001\ntitle: One\n---\nBody\n");
  write_file(root() / "docs" / "guide.md", "# Guide\n");
  struct Case {
    std::vector<std::string> args;
    project::export_::ExportFormat format;
  };
  using F = project::export_::ExportFormat;
  // The `--json` flag does not change the format, and ndjson has its own case; each must match the
  // store's export byte for byte.
  for (const Case& c : {Case{{"export"}, F::Json}, Case{{"export", "--format", "json", "--json"}, F::Json},
                        Case{{"export", "--format", "ndjson"}, F::Ndjson}}) {
    auto result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, store_export(c.format)) << c.args.back();
    // Together with the equality above, this checks the program adds no extra trailing newline
    // after the export text.
    EXPECT_NE(result.out.substr(result.out.size() - 2), "\n\n");
  }
}

TEST_F(ReadCommands, ExportFormatIsCheckedExactlyAfterTheProjectOpens) {
  // Format names are matched exactly, so upper-case spellings are rejected like unknown ones.
  for (const char* format : {"xml", "JSON", "NDJSON"}) {
    auto result = run({"export", "--format", format});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("error: invalid input: internal error: unknown export format `") +
                              format + "` (expected `json` or `ndjson`)\n");
  }
  // Run outside any project, the missing project is reported with status 3 instead of the bad
  // format, which shows the format is checked only after the project opens.
  auto elsewhere = cli({"export", "--format", "xml"});  // the test folder holds no project
  EXPECT_EQ(elsewhere.status, 3);
  EXPECT_EQ(elsewhere.err.rfind("error: no project found at ", 0), 0u) << elsewhere.err;
}

TEST_F(ReadCommands, ExportOutWritesTheFileAndPrintsNothing) {
  write_file(task("T-001"), "---\nid: T-001\ntitle: One\n---\n");
  const auto out = dir_.path() / "out.ndjson";
  // The old contents are longer than the export, so the equality below proves the file was
  // replaced, not just overwritten from its start.
  write_file(out, "older and longer contents than the export will have, surely, yes\n");
  // Relative to the working folder, which is the project root.
  auto result = run({"export", "--format", "ndjson", "--out", "../out.ndjson"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(out), store_export(project::export_::ExportFormat::Ndjson));
  // Only the output file and the project folder remain, so no temporary file is left beside the
  // output.
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"out.ndjson", "proj"}));
}

TEST_F(ReadCommands, ExportOutIntoAMissingFolderWritesNothing) {
  const auto missing = dir_.path() / "nowhere";
  auto result = run({"export", "--out", (missing / "out.json").string()});
  // Status 4 is the I/O error; the missing folder is not created.
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "error: io error: No such file or directory (os error 2)\n");
  EXPECT_FALSE(stdfs::exists(missing));
}

TEST_F(ReadCommands, ExportOutThatFailsPartWayLeavesTheEarlierFileAsItWas) {
  // An export far larger than the child may write.
  write_file(task("T-001"), "---\nid: T-001\ntitle: Big\n---\n" + std::string(256 * 1024, 'x') + "\n");
  const auto out = dir_.path() / "export.json";
  const std::string earlier = "{\"earlier\": true}\n";
  write_file(out, earlier);
  // A 64 KiB cap against an export of over 256 KiB makes a write fail part way with EFBIG instead
  // of killing the child.
  auto result = run({"export", "--out", out.string()}, false, std::uint64_t{64 * 1024});
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_EQ(result.err, "error: io error: File too large (os error 27)\n");
  // The earlier file keeps its contents, and the name check below shows no partial file was left
  // either.
  EXPECT_EQ(read_file(out), earlier);
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"export.json", "proj"}));
}

// ------------------------------------------------------------- index-stats

TEST_F(ReadCommands, IndexStatsJsonKeysAndUtcTime) {
  write_file(task("T-001"), "---\nid: T-001\ntitle: One\n---\n");
  ASSERT_EQ(cli({"task", "update", "T-001", "--project", root().string(), "--priority", "high"}).status, 0);
  write_file(task("T-002"), "---\nid: T-002\ntitle: Two\n---\n");  // not indexed
  json stats = cli_json({"index-stats"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : stats.items()) keys.push_back(key);
  // The key list comes out of the object in sorted order, so this fixes the exact set of keys.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"db_size_bytes", "docs_indexed", "files_on_disk", "last_indexed_at",
                                      "missing_from_index", "orphaned_rows", "stale_rows", "tasks_indexed"}));
  EXPECT_EQ(stats["tasks_indexed"], 1);
  EXPECT_EQ(stats["missing_from_index"], 1);
  EXPECT_GT(stats["db_size_bytes"].get<std::uint64_t>(), 0u);
  const std::string at = stats["last_indexed_at"];
  ASSERT_GE(at.size(), 20u);
  EXPECT_EQ(at.back(), 'Z');
  // A bare UTC time such as `YYYY-MM-DDTHH:MM:SSZ` is 20 characters; with a fraction, the dot
  // takes one more, so a 24-character value has 24 − 21 = 3 fraction digits.
  const std::size_t fraction = at.size() == 20 ? 0 : at.size() - 21;
  EXPECT_TRUE(fraction == 0 || fraction == 3 || fraction == 6 || fraction == 9) << at;
}

TEST_F(ReadCommands, IndexStatsTextLabelsLineUp) {
  write_file(task("T-001"), "---\nid: T-001\ntitle: One\n---\n");
  ASSERT_EQ(cli({"task", "update", "T-001", "--project", root().string(), "--priority", "high"}).status, 0);
  json stats = cli_json({"index-stats"});
  auto result = run({"index-stats"}, true);
  EXPECT_EQ(result.status, 0) << result.err;
  // The text form shows the first 19 characters (seconds, no fraction or `Z`), with the `T` at
  // index 10 shown as a space.
  std::string when = stats["last_indexed_at"].get<std::string>().substr(0, 19);
  when[10] = ' ';
  auto n = [&](const char* key) { return std::to_string(stats[key].get<std::uint64_t>()); };
  EXPECT_EQ(result.out,
            "\x1b[36m\x1b[1mIndex Health\x1b[0m\x1b[39m\n"
            "  tasks indexed      : " +
                n("tasks_indexed") +
                "\n"
                "  docs indexed       : " +
                n("docs_indexed") +
                "\n"
                "  files on disk      : " +
                n("files_on_disk") +
                "\n"
                "  orphaned rows      : " +
                n("orphaned_rows") +
                "\n"
                "  missing from index : " +
                n("missing_from_index") +
                "\n"
                "  stale rows         : " +
                n("stale_rows") +
                "\n"
                "  last indexed at    : " +
                when +
                " UTC\n"
                "  db size            : " +
                n("db_size_bytes") + " bytes\n");
}

TEST_F(ReadCommands, IndexStatsOfAnIndexNeverWritten) {
  // Added by hand to a project that had no file when its index was built:
  // an index that is there is opened as it is, never re-indexed.
  write_file(task("T-001"), "---\nid: T-001\ntitle: One\n---\n");
  // With no file indexed, the last-indexed time is null, and every file on disk counts as missing
  // from the index.
  json stats = cli_json({"index-stats"});
  EXPECT_EQ(stats["last_indexed_at"], nullptr);
  EXPECT_EQ(stats["tasks_indexed"], 0);
  EXPECT_EQ(stats["missing_from_index"], stats["files_on_disk"]);
  auto text = run({"index-stats"}, true);
  // In the text form, the null time prints as `(never)` under the same aligned label.
  EXPECT_NE(text.out.find("\n  last indexed at    : (never)\n"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace vostrel::e2e
