// A context on a real project folder (created with Project::init) with its
// own index database, and the runner to call operations by name.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index/indexer.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "project/project.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::ops::testing {

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VOSTREL_SETTINGS_PATH", (dir_.path() / "settings.json").c_str(), 1);
    auto project = project::Project::init(dir_.path() / "proj", "Demo");
    ASSERT_TRUE(project) << project.error().message();
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project), std::move(*indexer)});
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  const context::OperationContext& ctx() const { return *ctx_; }
  const std::filesystem::path& root() const { return ctx_->project.root; }

  // Writes `text` as the file at root()/rel (folders created).
  std::filesystem::path put(const std::string& rel, std::string_view text) const {
    const auto path = root() / rel;
    test::write_file(path, text);
    return path;
  }

  // The output of a read or mutating run by name.
  Result<nlohmann::json> run(std::string_view name, nlohmann::json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {});
    if (!result) return fail(result.error());
    if (auto* read = std::get_if<runner::ReadResult>(&*result)) return read->output;
    return std::get<runner::MutatingResult>(*result).output;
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

  test::TempDir dir_;
  std::optional<context::OperationContext> ctx_;
  registry::Registry registry_ = registry::default_registry();
};

}  // namespace vostrel::ops::testing
