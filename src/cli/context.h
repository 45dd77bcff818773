// Opening the project a command works on, and how a command waits for the
// project's write lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "cli/error.h"
#include "fs/write_lock.h"
#include "workspace/open.h"

namespace vostrel::cli::context {

// The wait of every command that takes the project's write lock: the
// library's limit, and once it has lasted a second, one line on standard
// error: "waiting for another writer of this project ({lock file})", kept to
// one line safe for a terminal whatever the project's folder is called.
fs::write_lock::Wait write_lock_wait();

// The project found from `project` and opened as workspace::open_project
// does (a missing index built with write_lock_wait()), with a page cache of
// `cache_kib` KiB; a failure as the command line's error
// (CliError::open_failed): no project (status 3), the io error when the
// current folder cannot be determined (status 4), library failures as Core.
std::expected<workspace::OpenedProject, error::CliError> load_project(
    const std::optional<std::filesystem::path>& project, std::int64_t cache_kib);

}  // namespace vostrel::cli::context
