// formcast: writes the schema bundle into the repository it was built from,
// or with --check reports whether the stored copy has drifted.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "schema/bundle.h"
#include "schema/repo_root.h"

namespace {

constexpr const char* kRegenerateHint =
    "run `cmake --build build --target formcast && build/formcast` to regenerate.";

int write_mode(const std::filesystem::path& folder, const vostrel::schema::export_::Bundle& bundle) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    // The folder and the error as every filesystem error shows them.
    const auto error = vostrel::error::VostrelError::fs(folder, ec);
    fmt::print(stderr, "failed to create {}: {}\n", error.path(), error.text());
    return 1;
  }
  if (auto written = vostrel::schema::export_::write_bundle(folder, bundle); !written) {
    fmt::print(stderr, "write failed: {}\n", written.error().message());
    return 1;
  }
  fmt::print("wrote {} type schemas + {} operation schemas + openapi.json to {}\n", bundle.types.size(),
             bundle.operations.size(), folder.string());
  return 0;
}

int check_mode(const std::filesystem::path& folder, const vostrel::schema::export_::Bundle& bundle) {
  if (auto same = vostrel::schema::export_::check_in_sync(folder, bundle); !same) {
    fmt::print(stderr, "schema drift detected:\n  {}\n\n{}\n", same.error().message(), kRegenerateHint);
    return 1;
  }
  fmt::print("schemas in sync: {} types, {} operations\n", bundle.types.size(), bundle.operations.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the process's file-size limit must end in "write failed"
  // and the error status, not a signal death.
  std::signal(SIGXFSZ, SIG_IGN);
  bool check = false;
  for (int i = 1; i < argc; ++i) check = check || std::string_view(argv[i]) == "--check";
  const auto bundle = vostrel::schema::export_::build_bundle();
  const auto root = vostrel::schema::export_::find_repo_root(VOSTREL_FORMCAST_START_DIR);
  const auto folder = vostrel::schema::export_::schema_folder(root);
  const int status = check ? check_mode(folder, bundle) : write_mode(folder, bundle);
  std::fflush(stdout);
  return status;
}
