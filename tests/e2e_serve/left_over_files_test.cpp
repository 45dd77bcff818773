// What writes killed halfway left beside attachments and comment sidecars
// (an upload cut off with the server) is cleared away by the server's
// reconcile and rebuild once it is more than an hour old.
#include <chrono>
#include <filesystem>
#include <string>

#include "serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class LeftOverFiles : public ServeTest {};

TEST_F(LeftOverFiles, ReconcileAndRebuildRemoveOldTemporaryFilesOfAttachmentsAndComments) {
  const std::string tmp = ".vostrel-tmp-31337-00c0ffee00c0ffee";
  const fsys::path upload =
      root() / "attachments" / "T-010" / ("0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b__logs.zip" + tmp);
  const fsys::path sidecar = root() / ".vostrel" / "comments" / ("T-011.jsonl" + tmp);
  const fsys::path recent =
      root() / "attachments" / "T-010" / ("0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5c__new.zip" + tmp);
  for (const char* tool : {"index.reconcile", "index.rebuild"}) {
    SCOPED_TRACE(tool);
    for (const auto& path : {upload, sidecar}) {
      write_file(path, std::string(6 << 10, 'x'));
      fsys::last_write_time(path, fsys::file_time_type::clock::now() - std::chrono::hours(3));
    }
    write_file(recent, "still being uploaded");
    auto answer = call_tool(tool, json::object());
    ASSERT_FALSE(answer.is_error) << answer.text;
    EXPECT_FALSE(fsys::exists(upload));
    EXPECT_FALSE(fsys::exists(sidecar));
    EXPECT_EQ(read_file(recent), "still being uploaded");
  }
}

}  // namespace
}  // namespace vostrel::e2e
