/*
 * Holds the process-wide logging state and the path each event takes. init runs set_up once.
 * set_up builds a Destinations object and tries to open the log folder; on success it starts a
 * detached writer thread that drains a LineQueue into a DailyFile. The object is published through
 * an atomic pointer only once filled in, so event and flush see either nothing or a complete
 * object. event filters, formats once, writes to standard error at once and queues for the file
 * without waiting.
 */
#include "logging/logging.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "error/os_error.h"
#include "logging/daily_file.h"
#include "logging/filter.h"
#include "logging/queue.h"
#include "platform/user_dirs.h"
#include "timestamp/timestamp.h"

namespace vostrel::logging {

namespace {

// Once this many lines wait, event drops lines for the file, so an emitting thread never waits on
// file I/O.
constexpr std::size_t kQueueCapacity = 128000;

// Where events go once set up. Created once and never released: the writer
// thread runs until the process ends.
struct Destinations {
  Filter console_filter;
  std::optional<Filter> file_filter;
  LineQueue* file_queue = nullptr;
};

// Stays null until set_up has filled the object. The default sequentially consistent store and
// load make the fields written before the store visible to readers.
std::atomic<const Destinations*> destinations{nullptr};

using error::os_error_text;

std::expected<std::filesystem::path, std::string> choose_folder() {
  // A folder from the environment is used as given, ahead of the state directory.
  if (auto chosen = platform::env_text("VOSTREL_LOG_DIR")) return std::filesystem::path(*chosen);
  auto state = platform::state_dir();
  if (!state) return std::unexpected(std::string("home directory not resolvable"));
  return *state / "vostrel" / "logs";
}

// Steps 1-3 of the set-up: the folder with today's file open in it.
std::expected<std::pair<std::filesystem::path, DailyFile>, std::string> open_log_folder() {
  auto folder = choose_folder();
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  // create_directories also succeeds when the folder already exists.
  std::filesystem::create_directories(*folder, error);
  if (error) return std::unexpected(os_error_text(error));
  auto file = DailyFile::open(*folder);
  if (!file) return std::unexpected(os_error_text(file.error()));
  return std::pair{std::move(*folder), std::move(*file)};
}

void write_stderr_line(std::string_view line) {
  while (!line.empty()) {
    // Writes straight to descriptor 2, with no stream buffer. Short writes continue, EINTR
    // retries, and any other error drops the rest of the line.
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

void set_up() {
  // The console filter is set before the folder is tried, so console logging works even when file
  // logging is disabled.
  auto* chosen = new Destinations{Filter::from_environment(), std::nullopt, nullptr};
  auto opened = open_log_folder();
  if (!opened) {
    // Written directly because event has no destinations to use until the store below.
    write_stderr_line(fmt::format("vostrel: file logging disabled ({})\n", opened.error()));
    destinations.store(chosen);
    return;
  }
  auto& [folder, file] = *opened;
  // Parsed again from the same environment, so the file filter holds the same directives as the
  // console filter.
  chosen->file_filter = Filter::from_environment();
  chosen->file_queue = new LineQueue(kQueueCapacity);
  // The file is moved to the heap and never freed, since the writer thread keeps using it until
  // the process ends.
  auto* writer_file = new DailyFile(std::move(file));
  std::thread([queue = chosen->file_queue, writer_file] {
    while (true) {
      // A line that cannot be written for want of memory is dropped, as a
      // failed write is: an exception must not leave the thread.
      try {
        writer_file->write(queue->pop());
      } catch (...) {
      }
      // done follows every pop, even one whose write threw, so wait_until_empty is never left
      // waiting on handling_.
      queue->done();
    }
  }).detach();
  // Published before the upkeep below, so events from other threads already reach the file while
  // it runs.
  destinations.store(chosen);

  // Runs after today's file exists, so that file is among the candidates for latest.log and the
  // manifest. These calls deal with their own failures.
  remove_old_logs(folder, timestamp::now());
  refresh_latest_link(folder);
  write_manifest(folder);
}

}  // namespace

void init() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait until set_up returns.
  std::call_once(once, set_up);
}

void event(Level level, std::string_view target, std::string_view message, const Fields& fields) {
  const Destinations* to = destinations.load();
  if (to == nullptr) return;
  bool console = to->console_filter.enabled(level, target);
  // file_filter is set whenever file_queue is, so the dereference only happens with a filter
  // present.
  bool file = to->file_queue != nullptr && to->file_filter->enabled(level, target);
  if (!console && !file) return;
  std::string line = format_line(timestamp::now(), level, target, message, fields);
  if (console) write_stderr_line(console_line(line));
  // try_push's result is ignored: a full queue drops the line from the file only.
  if (file) to->file_queue->try_push(std::move(line));
}

bool flush(std::chrono::milliseconds timeout) {
  const Destinations* to = destinations.load();
  // Without a file nothing is ever queued, so there is nothing to wait for.
  if (to == nullptr || to->file_queue == nullptr) return true;
  return to->file_queue->wait_until_empty(timeout);
}

}  // namespace vostrel::logging
