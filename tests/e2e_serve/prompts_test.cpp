// prompts/list and prompts/get through the real program.
#include <string>
#include <vector>

#include "serve_support.h"

namespace vostrel::e2e {
namespace {

// The names are compared as one ordered list, so a prompt added, dropped or moved to another place
// fails the test, not only a renamed one.
TEST_F(ServeTest, ServesThePromptsInTheirOrder) {
  auto prompts = result_of("prompts/list")["prompts"];
  std::vector<std::string> names;
  for (const auto& prompt : prompts) names.push_back(prompt["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"review-open-tasks", "find-blocked-work", "weekly-summary",
                                             "task-dependencies", "subtask-roll-up", "draft-sprint-plan"}));

  // A single prompts/get of draft-sprint-plan with the goal "Beta"; the goal has to appear quoted
  // inside the returned message text.
  auto served =
      serve(request(1, "prompts/get", {{"name", "draft-sprint-plan"}, {"arguments", {{"goal", "Beta"}}}}));
  ASSERT_EQ(served.status, 0) << served.err;
  // The reply is compared byte for byte, so the key order seen here (content before role, text
  // before type) matters as much as the wording.
  EXPECT_EQ(
      served.replies,
      std::vector<std::string>{
          R"({"jsonrpc":"2.0","id":1,"result":{"description":"Propose a sprint plan covering the goal.",)"
          R"("messages":[{"content":{"text":"Call the `search` tool with the goal \"Beta\" as the query. Of the )"
          R"(matching open tasks, propose a sprint of 8 tasks ordered by priority and dependency. Flag anything )"
          R"(that needs to be broken down or unblocked first.","type":"text"},"role":"user"}]}})"});
}

}  // namespace
}  // namespace vostrel::e2e
