// Through the real program: a file-size limit on the process is an FS error,
// never a signal death, and no failed write leaves its temporary file behind;
// a file over the read bound already in the project spoils only itself.
#include <filesystem>
#include <string>
#include <vector>

#include "base64/base64.h"
#include "e2e_safety/failed_files.h"
#include "e2e_serve/serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// Every path under `folder` whose name marks a temporary file of a write.
std::vector<std::string> temporary_files(const fsys::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fsys::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(".vostrel-tmp-") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

class WriteBoundsTest : public ServeTest {
 protected:
  static std::string call(int id, const std::string& name, const json& arguments) {
    return request(id, "tools/call", {{"name", name}, {"arguments", arguments}});
  }

};

constexpr std::uint64_t kFileSizeLimit = 100 * 1024;
const std::string kTooLarge = ": File too large (os error 27)";

TEST_F(WriteBoundsTest, AFileSizeLimitIsTheFsErrorAndLeavesNoTemporaryFile) {
  const fsys::path doc = root() / "docs" / "intro.md";
  write_file(doc, "# Intro\n");
  const std::string task_id = cli_json({"task", "create", "--title", "Holder"})["output"]["id"];
  const std::string task_text = read_file(task(task_id));
  const std::string body(120 * 1024, 'x');
  file_size_limit_ = kFileSizeLimit;

  auto updated = cli({"--project", root().string(), "doc", "update", "intro.md", "--body", body});
  EXPECT_EQ(updated.status, 4);
  EXPECT_EQ(updated.out, "");
  EXPECT_TRUE(updated.err.starts_with("error: filesystem error at " + doc.string() + ".vostrel-tmp-"))
      << updated.err;
  EXPECT_TRUE(updated.err.ends_with(kTooLarge + "\n")) << updated.err;
  EXPECT_EQ(read_file(doc), "# Intro\n");

  // The server answers both oversized calls with the error and goes on.
  auto served =
      serve(call(1, "doc.create", {{"rel_path", "big.md"}, {"body", body}}) +
            call(2, "task.attachment.add",
                 {{"task_id", task_id}, {"filename", "big.bin"}, {"content_base64", base64::encode(body)}}) +
            call(3, "doc.create", {{"rel_path", "small.md"}, {"body", "small"}}));
  EXPECT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), 3u) << served.out;
  for (int i : {0, 1}) {
    const json result = json::parse(served.replies[i])["result"];
    EXPECT_TRUE(result["isError"].get<bool>()) << served.replies[i];
    EXPECT_NE(result["content"][0]["text"].get<std::string>().find(kTooLarge), std::string::npos)
        << served.replies[i];
  }
  EXPECT_FALSE(json::parse(served.replies[2])["result"]["isError"].get<bool>()) << served.replies[2];
  EXPECT_FALSE(fsys::exists(root() / "docs" / "big.md"));
  EXPECT_NE(read_file(root() / "docs" / "small.md").find("small"), std::string::npos);
  EXPECT_EQ(read_file(task(task_id)), task_text);
  EXPECT_EQ(temporary_files(root()), std::vector<std::string>{});
}

// A document over the read bound, put there by hand: rebuild and reconcile
// record it as failed and index the rest, and deleting it, the way to get
// rid of it, works, after which the export does again.
TEST_F(WriteBoundsTest, ADocumentOverTheReadBoundSpoilsOnlyItselfAndCanBeDeleted) {
  const fsys::path big = root() / "docs" / "big.md";
  write_file(big, "");
  fsys::resize_file(big, (std::uintmax_t{64} << 20) + 1);  // sparse
  write_file(root() / "docs" / "guide.md", "# Guide\n\nzebracorn\n");
  const std::string too_large =
      "filesystem error at " + big.string() + ": file too large (over 67108864 bytes)";

  for (const char* op : {"index.rebuild", "index.reconcile"}) {
    SCOPED_TRACE(op);
    auto served = serve(call(1, op, json::object()));
    EXPECT_EQ(served.status, 0) << served.err;
    ASSERT_EQ(served.replies.size(), 1u) << served.out;
    EXPECT_FALSE(json::parse(served.replies[0])["result"]["isError"].get<bool>()) << served.replies[0];
    EXPECT_EQ(failed_files(root()), big.string() + "|" + too_large + "\n");
    auto found = cli({"--project", root().string(), "search", "zebracorn"});
    EXPECT_EQ(found.err, "warning: docs/big.md is not indexed: " + too_large + "\n");
    EXPECT_EQ(json::parse(found.out).size(), 1u);
  }

  EXPECT_EQ(cli({"--project", root().string(), "doc", "show", "big.md"}).err,
            "error: not found: doc big.md\n");
  auto exported = cli({"--project", root().string(), "export"});
  EXPECT_EQ(exported.status, 4);
  EXPECT_EQ(exported.err, "error: " + too_large + "\n");

  auto deleted = cli({"--project", root().string(), "doc", "delete", "big.md"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(fsys::exists(big));
  EXPECT_EQ(failed_files(root()), "");
  EXPECT_EQ(cli_json({"export"})["docs"].size(), 1u);
}

}  // namespace
}  // namespace vostrel::e2e
