// The operations fixture with helpers to put files, preview an operation by
// name and rebuild the index.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ops/ops_fixture.h"
#include "ops/runner.h"
#include "support/files.h"

namespace vostrel::ops::testing {

// The operations fixture plus file helpers, previews and a rebuild.
class ProjectFixture : public ProjectOpsFixture {
 protected:
  // Writes `text` as the file at root()/rel (folders created).
  std::filesystem::path put(const std::string& rel, std::string_view text) const {
    const auto path = root() / rel;
    test::write_file(path, text);
    return path;
  }

  // The preview of `name`; must succeed.
  preview::OperationPreview preview(std::string_view name, nlohmann::json input = nlohmann::json::object()) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {std::nullopt, true});
    EXPECT_TRUE(result) << result.error().message();
    if (!result) return {};
    return std::get<preview::OperationPreview>(*result);
  }

  void rebuild() {
    auto stats = ctx_->indexer.full_reindex(ctx_->project);
    ASSERT_TRUE(stats) << stats.error().message();
  }
};

}  // namespace vostrel::ops::testing
