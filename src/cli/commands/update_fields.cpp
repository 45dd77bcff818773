// `update-fields --file F`: replaces the project's custom-field definitions
// with the JSON array in F. The file is read and shape-checked before the
// project is opened; the definitions themselves are the operation's to check.
#include <filesystem>
#include <optional>
#include <string>

#include "cli/argparse.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/tree.h"
#include "fs/read.h"
#include "json/reader.h"
#include "ops/project/settings_records.h"
#include "unicode/unicode.h"

namespace vostrel::cli::args {

struct UpdateFieldsArgs {
  std::filesystem::path file;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::project_fields {

namespace {

// The array held by `file`, or the invalid-input error naming the file.
std::expected<nlohmann::json, error::CliError> read_fields(const std::filesystem::path& file) {
  const std::string shown = unicode::lossy_utf8(file.string());
  auto text = fs::read::read_text_file(file, fs::read::kJsonRecordLimit);
  if (!text) {
    return std::unexpected(
        error::CliError::invalid_input("failed to read " + shown + ": " + text.error().text()));
  }
  auto value = json::parse(*text);
  if (!value) {
    return std::unexpected(error::CliError::invalid_input(shown + " is not valid JSON: " + value.error()));
  }
  if (!value->is_array()) {
    return std::unexpected(
        error::CliError::invalid_input("expected a JSON array of custom fields in " + shown));
  }
  return std::move(*value);
}

}  // namespace

error::CliResult run(const std::optional<std::filesystem::path>& project, bool json,
                     const args::UpdateFieldsArgs& a) {
  auto fields = read_fields(a.file);
  if (!fields) return error::fail(fields.error());
  using In = ops::project_settings::ProjectUpdateFieldsInput;
  auto input = OpInput<In>().set(&In::fields, *fields);
  return mutate::run(project, "project.update_fields", input.json(), {a.idempotency_key, a.preview}, json);
}

namespace {

const tree::Registration kRegistration({
    .path = {"update-fields"},
    .order = 9,
    .about = "Update the project's custom-field schema",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::UpdateFieldsArgs>();
          auto& app = command.app();
          argparse::add_required_path(
              app, "--file", a.file, "FILE",
              "Path to a JSON file whose top-level shape is `[{ id, label, kind, ... }]`");
          argparse::add_flag(app, "--preview", a.preview);
          argparse::add_text(app, "--idempotency-key", a.idempotency_key, "IDEMPOTENCY_KEY");
          command.on_run([p = &a](const tree::Invocation& inv) { return run(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::project_fields
