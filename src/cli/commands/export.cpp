// `export`: the whole project as one JSON document or as NDJSON records, to
// standard output or to a file.
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/tree.h"
#include "fs/atomic.h"
#include "project/export.h"

namespace vostrel::cli::args {

struct ExportArgs {
  std::string format = "json";
  std::optional<std::filesystem::path> out;
};

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::export_ {

namespace {

namespace pe = project::export_;

std::optional<pe::ExportFormat> parse_format(const std::string& text) {
  if (text == "json") return pe::ExportFormat::Json;
  if (text == "ndjson") return pe::ExportFormat::Ndjson;
  return std::nullopt;
}

// The text replaces the file at `path` only once it is complete: it is
// written to a temporary file in the same folder and renamed over it, so a
// failed write leaves an earlier file as it was and no partial file behind.
// The folder must exist. The project never reads an export back, so it may
// be larger than any file the project reads.
error::CliResult write_out(const std::filesystem::path& path, const std::string& text) {
  auto written = fs::atomic::atomic_write_unbounded(path, text);
  if (written) return {};
  if (written.error().kind() == vostrel::error::ErrorKind::Fs) {
    return error::fail(error::CliError::io(written.error().os_error()));
  }
  return error::fail(error::CliError::core(written.error()));
}

}  // namespace

// Opens the project (the no-project error comes before the format check),
// exports tasks and documents without a scope, and writes the text unchanged.
error::CliResult run(const std::optional<std::filesystem::path>& project, const args::ExportArgs& a) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto format = parse_format(a.format);
  if (!format) {
    return error::fail(error::CliError::invalid_input(
        VostrelError::internal(
            fmt::format("unknown export format `{}` (expected `json` or `ndjson`)", a.format))
            .message()));
  }
  pe::ExportOptions options;
  options.format = *format;
  options.include_docs = true;
  auto text = pe::export_project(ctx->project, options);
  if (!text) return error::fail(error::CliError::core(text.error()));
  if (a.out) return write_out(*a.out, *text);
  return common::print(*text);
}

namespace {

const tree::Registration kRegistration({
    .path = {"export"},
    .order = 10,
    .about = "Export the entire project as JSON or NDJSON",
    .setup =
        [](tree::Command& command) {
          struct Options {
            args::ExportArgs args;
            std::optional<std::string> format;
          };
          auto& o = command.args<Options>();
          auto& app = command.app();
          argparse::add_text(app, "--format", o.format, "FORMAT",
                             "`json` (single object) or `ndjson` (one row per line)")
              ->default_str("json");
          argparse::add_path(app, "--out", o.args.out, "OUT", "Write to this path. Default: stdout");
          command.on_run([p = &o](const tree::Invocation& inv) {
            p->args.format = p->format.value_or("json");
            return run(inv.project, p->args);
          });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::export_
