/*
 * Builds the schema bundle in memory from the published type schemas and a registry's operations,
 * then derives the OpenAPI document from the collected operations. bundle_files flattens the
 * bundle into (relative path, value) pairs, and both writing and checking go through that one list
 * and file_text. Because of this, a folder written by write_bundle always compares equal under
 * check_in_sync for the same bundle.
 */
#include "schema/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "fs/read.h"
#include "ops/side_effect_class.h"
#include "schema/openapi.h"
#include "schema/types.h"

namespace vostrel::schema::export_ {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127. Only ASCII letters
  // change in the default locale.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Status create_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // An existing folder is not an error, so writing into an earlier bundle folder works.
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(VostrelError::fs(folder, ec));
  return {};
}

}  // namespace

nlohmann::json to_json_value(const OperationSchemas& record) {
  return {{"name", record.name},
          {"side_effect_class", record.side_effect_class},
          {"input", record.input},
          {"output", record.output}};
}

Bundle build_bundle() { return build_bundle_with(ops::registry::default_registry()); }

Bundle build_bundle_with(const ops::registry::Registry& registry) {
  Bundle bundle;
  bundle.types = type_schemas();
  for (auto name : registry.names()) {
    auto op = registry.get(name);
    // The map is keyed by name, so if a name were listed twice, emplace would keep the first
    // entry.
    bundle.operations.emplace(
        std::string(name),
        OperationSchemas{std::string(name),
                         lower(ops::runner::side_effect_class_name(op->side_effect_class())),
                         op->input_schema(), op->output_schema()});
  }
  // This runs after the loop because the OpenAPI document is built from the finished operations
  // map.
  bundle.openapi = build_openapi(bundle.operations);
  return bundle;
}

std::vector<std::pair<std::filesystem::path, nlohmann::json>> bundle_files(const Bundle& bundle) {
  std::vector<std::pair<std::filesystem::path, nlohmann::json>> files;
  for (const auto& [name, schema] : bundle.types) {
    files.emplace_back(std::filesystem::path("types") / (name + ".schema.json"), schema);
  }
  for (const auto& [name, record] : bundle.operations) {
    files.emplace_back(std::filesystem::path("operations") / (operation_stem(name) + ".schema.json"),
                       to_json_value(record));
  }
  files.emplace_back("openapi.json", bundle.openapi);
  return files;
}

std::string file_text(const nlohmann::json& value) {
  return value.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict) + "\n";
}

Status write_pretty(const std::filesystem::path& path, const nlohmann::json& value) {
  std::string text;
  try {
    text = file_text(value);
  } catch (const nlohmann::json::exception& e) {
    return fail(VostrelError::serde(e.what()));
  }
  // O_TRUNC replaces any old content in place. The 0666 mode is still reduced by the process
  // umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(VostrelError::fs_errno(path, errno));
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      const int err = errno;
      ::close(fd);
      return fail(VostrelError::fs_errno(path, err));
    }
    // write may accept fewer bytes than asked for. The loop resumes from the first unwritten byte
    // until the whole text is written.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // A failing close is reported too, since a write error can surface only at close.
  if (::close(fd) != 0) return fail(VostrelError::fs_errno(path, errno));
  return {};
}

Result<bool> file_matches(const std::filesystem::path& path, const nlohmann::json& value) {
  auto stored = fs::read::read_text_file(path, fs::read::kJsonRecordLimit);
  if (!stored) return fail(stored.error());
  try {
    // The stored text must match the fresh file form byte for byte, including the final line feed.
    return *stored == file_text(value);
  } catch (const nlohmann::json::exception& e) {
    return fail(VostrelError::serde(e.what()));
  }
}

Status write_bundle(const std::filesystem::path& folder, const Bundle& bundle) {
  for (const char* sub : {"types", "operations"}) {
    if (auto made = create_folder(folder / sub); !made) return made;
  }
  for (const auto& [rel, value] : bundle_files(bundle)) {
    if (auto written = write_pretty(folder / rel, value); !written) return written;
  }
  return {};
}

Status check_in_sync(const std::filesystem::path& folder, const Bundle& bundle) {
  std::vector<std::string> drifted;
  for (const auto& [rel, value] : bundle_files(bundle)) {
    const auto path = folder / rel;
    struct stat info {};
    // Any stat failure, not only a missing file, counts as drift; the check then moves on to the
    // next file.
    if (::stat(path.c_str(), &info) != 0) {
      drifted.push_back(path.string());
      continue;
    }
    auto same = file_matches(path, value);
    // A read or encoding failure stops the whole check at once, so files after it are not
    // compared.
    if (!same) return fail(same.error());
    if (!*same) drifted.push_back(path.string());
  }
  if (drifted.empty()) return {};
  // For two drifted paths a and b, the message reads "schema drift in 2 file(s): a, b".
  std::string joined;
  for (const auto& path : drifted) {
    if (!joined.empty()) joined += ", ";
    joined += path;
  }
  return fail(
      VostrelError::internal("schema drift in " + std::to_string(drifted.size()) + " file(s): " + joined));
}

}  // namespace vostrel::schema::export_
