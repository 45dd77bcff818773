// A fixture for what only the project's owner sees refused: permissions
// taken from a folder of the project. Root may change any file whatever its
// permissions, so when the tests run as root the program runs as "nobody",
// made the owner of everything in the test folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serve_support.h"
#include "support/other_user.h"

namespace vostrel::e2e {

class OwnerServeTest : public ServeTest {
 protected:
  static void SetUpTestSuite() {
    if (test::running_as_root()) program_.emplace(VOSTREL_CLI_PATH);
  }

  static void TearDownTestSuite() { program_.reset(); }

  void TearDown() override {
    for (const auto& folder : restricted_) {
      std::error_code gone;  // a folder the test moved away is restored where it went
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, gone);
    }
  }

  // Makes everything in the test folder the owner's, the account the runs
  // below use: "nobody" when the tests run as root.
  void give_to_owner() const {
    if (!test::running_as_root()) return;
    const auto own = [](const std::filesystem::path& path) {
      ASSERT_EQ(::lchown(path.c_str(), test::kNobody.uid, test::kNobody.gid), 0) << path;
    };
    own(dir_.path());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) own(entry.path());
  }

  // Leaves `folder` only `allowed`, to its owner too, until the test ends.
  void restrict(const std::filesystem::path& folder, std::filesystem::perms allowed) {
    std::filesystem::permissions(folder, allowed);
    restricted_.push_back(folder);
  }

  // A run of the program by the project's owner.
  test::ProgramResult as_owner(std::vector<std::string> args,
                               std::optional<std::filesystem::path> stdin_file = std::nullopt) const {
    auto run = cli_run(std::move(args));
    run.stdin_file = std::move(stdin_file);
    if (test::running_as_root()) run.account = test::kNobody;
    return test::run_program(program_ ? program_->path() : std::filesystem::path(VOSTREL_CLI_PATH), run);
  }

  // The owner's server run on one call of `tool` with `arguments`, before
  // the program's options `options`.
  test::ProgramResult serve_call_as_owner(const std::string& tool, const nlohmann::json& arguments,
                                          std::vector<std::string> options = {}) const {
    const std::filesystem::path in = dir_.path() / "stdin";
    write_file(in, request(1, "tools/call", {{"name", tool}, {"arguments", arguments}}));
    give_to_owner();
    options.insert(options.end(), {"--project", root().string(), "serve"});
    return as_owner(std::move(options), in);
  }

  // The reply of the owner's server to one call of `tool`: its text and
  // whether it is an error.
  std::pair<std::string, bool> call_as_owner(
      const std::string& tool, const nlohmann::json& arguments = nlohmann::json::object()) const {
    auto served = serve_call_as_owner(tool, arguments);
    EXPECT_EQ(served.status, 0) << served.err;
    const nlohmann::json reply = nlohmann::json::parse(served.out, nullptr, false);
    if (!reply.contains("result")) {
      ADD_FAILURE() << served.out;
      return {};
    }
    return {reply["result"]["content"][0]["text"].get<std::string>(), reply["result"]["isError"].get<bool>()};
  }

  static std::string denied(const std::filesystem::path& path) {
    return "filesystem error at " + path.string() + ": Permission denied (os error 13)";
  }

 private:
  std::vector<std::filesystem::path> restricted_;
  static inline std::optional<test::ReachableProgram> program_;
};

}  // namespace vostrel::e2e
