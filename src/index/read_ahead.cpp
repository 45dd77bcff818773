/*
 * Picks a worker count from the core count and adds a byte budget on top of ordered_pool. Once too
 * many bytes wait, workers return an empty slot instead of reading. The writer then reads that
 * file itself before handing it to write. A shared atomic counter rises when a worker's read
 * succeeds and falls when the writer takes that file.
 */
#include "index/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "index/ordered_pool.h"

namespace vostrel::index::indexer {

std::size_t prepare_workers(unsigned wanted) {
  const unsigned cores = std::thread::hardware_concurrency();
  // One core stays for the writer. With 4 cores and wanted 2 this gives 2; with 1 core it gives 0,
  // so everything runs on the caller.
  return cores < 2 ? 0 : std::min(cores - 1, wanted);
}

Status for_each_read_ahead(std::size_t count, std::size_t workers,
                           const std::function<Result<PreparedFile>(std::size_t)>& read,
                           const std::function<bool(std::size_t, Result<PreparedFile>&)>& write) {
  // A file read ahead, or none when the byte budget left it to the writer.
  using Ahead = std::optional<Result<PreparedFile>>;
  std::atomic<std::size_t> bytes_ahead = 0;
  const std::function<Ahead(std::size_t)> read_ahead = [&](std::size_t i) -> Ahead {
    if (bytes_ahead.load() >= kPrepareBytes) return std::nullopt;
    Result<PreparedFile> file = read(i);
    if (file) bytes_ahead += file->bytes.size();
    return file;
  };
  const std::function<bool(std::size_t, Ahead&)> consume = [&](std::size_t i, Ahead& ahead) {
    Result<PreparedFile> file = ahead ? std::move(*ahead) : read(i);
    // Only bytes a worker added are subtracted; a file the writer read itself was never counted.
    if (ahead && file) bytes_ahead -= file->bytes.size();
    return write(i, file);
  };
  return ordered_pool::for_each_ordered(count, workers, kPrepareWindow, read_ahead, consume);
}

bool vanished(const VostrelError& read_failure) {
  // Only a file-system error with one of these two codes counts as vanished.
  return read_failure.kind() == error::ErrorKind::Fs &&
         (read_failure.os_error() == std::errc::no_such_file_or_directory ||
          read_failure.os_error() == std::errc::not_a_directory);
}

}  // namespace vostrel::index::indexer
