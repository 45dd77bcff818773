// The sample operation inputs that the interoperability check validates
// against the published input schemas are inputs the operations really
// decode: run on an empty project, no sample fails with a decoding (SERDE)
// error, while an empty input fails so wherever the schema requires a field.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ops/audit_writers.h"
#include "ops/registry.h"
#include "ops/side_effect_class.h"
#include "ops/test_context.h"
#include "support/files.h"

namespace vostrel::schema::export_ {
namespace {

using nlohmann::json;

const json& samples() {
  static const json all = json::parse(
      test::read_file(std::filesystem::path(VOSTREL_SOURCE_DIR) / "tests/interop/schemas/samples.json"));
  return all;
}

class SampleInputs : public ops::testing::ContextFixture {
 protected:
  // The operation's result on `input`; its audit entry, if any, is dropped.
  Result<json> run(const ops::Operation& op, const json& input) {
    if (op.side_effect_class() == ops::runner::SideEffectClass::ReadOnly) {
      ops::runner::NoopAudit audit;
      return op.execute(*ctx_, input, audit);
    }
    ops::runner::BufferingAuditWriter audit;
    return op.execute(*ctx_, input, audit);
  }
};

TEST_F(SampleInputs, EverySampleDecodes) {
  const auto registry = ops::registry::default_registry();
  std::vector<std::string> without_samples;
  for (auto name : registry.names()) {
    const std::string key(name);
    if (!samples().contains(key)) {
      without_samples.push_back(key);
      continue;
    }
    const auto op = registry.get(name);
    for (const json& input : samples()[key]) {
      SCOPED_TRACE(key + " " + input.dump());
      auto result = run(*op, input);
      if (!result) {
        EXPECT_NE(result.error().kind(), error::ErrorKind::Serde) << result.error().message();
      }
    }
  }
  // Operations added since the samples were written are only listed.
  for (const auto& name : without_samples) std::cout << "no sample input for " << name << "\n";
  for (const auto& [name, inputs] : samples().items()) {
    EXPECT_TRUE(registry.get(name)) << "sample for an operation that does not exist: " << name;
  }
}

TEST_F(SampleInputs, AnEmptyInputFailsToDecodeExactlyWhenAFieldIsRequired) {
  const auto registry = ops::registry::default_registry();
  for (auto name : registry.names()) {
    const auto op = registry.get(name);
    const json schema = op->input_schema();
    if (schema.value("type", "") != "object") continue;
    SCOPED_TRACE(std::string(name));
    auto result = run(*op, json::object());
    if (schema.contains("required")) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(),
                "serialization error: missing field `" + schema["required"][0].get<std::string>() + "`");
    } else if (!result) {
      EXPECT_NE(result.error().kind(), error::ErrorKind::Serde) << result.error().message();
    }
  }
}

}  // namespace
}  // namespace vostrel::schema::export_
