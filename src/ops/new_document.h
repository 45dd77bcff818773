// Writing a document that must not exist yet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.h"

namespace vostrel::ops {

// Creates the file at `path` holding `bytes` with fs::atomic::atomic_create,
// so a file another writer put there after the caller's own check is never
// replaced. Errors: INTERNAL `exists_message` when something is at `path`;
// the other errors of atomic_create.
Status write_new_document(const std::filesystem::path& path, std::string_view bytes,
                          const std::string& exists_message);

}  // namespace vostrel::ops
