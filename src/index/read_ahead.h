// Reading files ahead of the one thread that writes the index: while it
// writes the rows of one file, worker threads read (and hash, or parse) the
// next ones. The batched re-index and the full rebuild share it.
#pragma once

#include <cstddef>
#include <functional>

#include "error/error.h"
#include "index/file_kinds.h"

namespace vostrel::index::indexer {

// How many files the workers may read ahead of the writer: enough to keep
// them busy, few enough to bound the memory held.
inline constexpr std::size_t kPrepareWindow = 256;
// A file read ahead holds its text until it is written. Once this many bytes
// are waiting, the workers leave the next files to the writer, which reads
// them itself, so a folder of huge files never piles up in memory.
inline constexpr std::size_t kPrepareBytes = 64 << 20;

// Threads reading ahead of the one writing thread, at most `wanted`. A
// rebuild's parsing takes about half as long as writing the rows, so two keep
// ahead of the writer and more only compete with it for the CPU; a reconcile
// mostly reads and hashes unchanged files, which more threads share.
std::size_t prepare_workers(unsigned wanted);

// Calls `write(i, file)` for every i in [0, count) in order, with `read(i)`
// run ahead on `workers` threads (see ordered_pool). Files read ahead hold
// their bytes until written: once kPrepareBytes of them wait, the workers
// leave the next files to the writer, which reads them itself. `write` gets
// a failed read as it is and returns false to stop. Fails as
// ordered_pool::for_each_ordered does, for an exception of either.
Status for_each_read_ahead(std::size_t count, std::size_t workers,
                           const std::function<Result<PreparedFile>(std::size_t)>& read,
                           const std::function<bool(std::size_t, Result<PreparedFile>&)>& write);

// Whether the read of a listed file failed because the file is gone since
// the listing (removed, or a folder on its path replaced): a rebuild or a
// batched re-index gives it no rows, as if it had not been listed. Every
// other read failure (over the bound, no permission, not a regular file) is
// recorded as the file's failure, so one bad file spoils only itself.
bool vanished(const VostrelError& read_failure);

}  // namespace vostrel::index::indexer
