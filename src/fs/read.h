// Reading a whole file of a project or a per-user folder. Every such read
// goes through here, so none can block on a FIFO, read a device without end
// or take more memory than its bound.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "error/error.h"

namespace vostrel::fs::read {

// The bounds, in bytes, by what the file holds.
// Entity files, documents, comment sidecars and attachments.
inline constexpr std::size_t kMarkdownLimit = std::size_t{64} << 20;
// JSON records: project.json, settings, themes and the like.
inline constexpr std::size_t kJsonRecordLimit = std::size_t{16} << 20;
// Plugin manifests.
inline constexpr std::size_t kManifestLimit = std::size_t{256} << 10;

// The bytes of the regular file at `path`, unchecked (no UTF-8 test), when it
// holds at most `limit` bytes. The file is opened through the file system in
// force (fs/env.h), read-only and without blocking (links are followed: where a path may lead is the path
// guard's business, see fs/paths.h), must then be a regular file, and is read until its end or one byte past
// the limit, whatever size it claims. Errors, all FS naming `path`: the operating-system error of open or
// read (missing, no permission, EISDIR for a folder); a FIFO, device or socket: kind invalid_argument, text
// "not a regular file"; more than `limit` bytes: kind file_too_large, text "file too large (over {limit}
// bytes)".
Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit);

// read_file, and the bytes must be UTF-8: otherwise the FS error naming
// `path` of kind illegal_byte_sequence, text "stream did not contain valid
// UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace vostrel::fs::read
