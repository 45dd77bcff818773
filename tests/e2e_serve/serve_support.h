// A fixture that runs `vostrel-cli serve` on a fresh project with the given
// input lines and hands back its reply lines.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {

// What one server run printed and its exit status.
struct Served {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> replies;  // standard output split at line feeds
};

class ServeTest : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  // Runs the server on root() with `input` as standard input.
  Served serve(const std::string& input, std::vector<std::string> extra = {}) {
    const auto in = dir_.path() / "stdin";
    write_file(in, input);
    std::vector<std::string> args{"--project", root().string(), "serve"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = cli(args, in);
    Served served{run.status, run.out, run.err, {}};
    std::size_t start = 0;
    while (start < run.out.size()) {
      std::size_t end = run.out.find('\n', start);
      EXPECT_NE(end, std::string::npos) << "reply without line feed: " << run.out.substr(start);
      if (end == std::string::npos) end = run.out.size();
      served.replies.push_back(run.out.substr(start, end - start));
      start = end + 1;
    }
    return served;
  }

  // One request line; `params` left out when null, `id` when `with_id` is false.
  static std::string request(const nlohmann::json& id, const std::string& method,
                             const nlohmann::json& params = nullptr, bool with_id = true) {
    nlohmann::ordered_json line{{"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) line["params"] = params;
    if (with_id) line["id"] = id;
    return line.dump() + "\n";
  }

  // The `result` of the one reply to one request; the server must answer it
  // with success and exit 0.
  nlohmann::json result_of(const std::string& method, const nlohmann::json& params = nullptr,
                           std::vector<std::string> extra = {}) {
    auto served = serve(request(1, method, params), std::move(extra));
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.replies.size(), 1u);
    if (served.replies.size() != 1) return nullptr;
    auto reply = nlohmann::json::parse(served.replies[0]);
    EXPECT_TRUE(reply.contains("result")) << served.replies[0];
    return reply["result"];
  }

  // The text and error flag of a tools/call result.
  struct ToolAnswer {
    std::string text;
    bool is_error = false;
  };
  ToolAnswer call_tool(const std::string& name, const nlohmann::json& arguments) {
    auto result = result_of("tools/call", {{"name", name}, {"arguments", arguments}});
    if (!result.is_object()) return {};
    return {result["content"][0]["text"].get<std::string>(), result["isError"].get<bool>()};
  }

  // The loaded project's id, as resource addresses carry it.
  std::string project_id() {
    return nlohmann::json::parse(read_file(root() / "project.json"))["id"].get<std::string>();
  }

  // Names of the task files, sorted.
  std::vector<std::string> task_files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "tasks"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace vostrel::e2e
