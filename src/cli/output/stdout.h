// Standard output as the printers use it: written straight to file
// descriptor 1 under one process-wide lock, with write failures reported.
#pragma once

#include <expected>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>

namespace vostrel::cli::output {

// Holds the standard-output lock while alive. Text streamed into stream() is
// buffered and written to descriptor 1; the first write error is kept and
// later writes are skipped.
class LockedStdout {
 public:
  LockedStdout();
  ~LockedStdout();
  LockedStdout(const LockedStdout&) = delete;
  LockedStdout& operator=(const LockedStdout&) = delete;

  std::ostream& stream() { return stream_; }
  // Flushes the buffer; returns the first write error, or success.
  std::expected<void, std::error_code> finish();

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
    std::error_code error() const { return error_; }
    int sync() override;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

   private:
    void write_all(const char* data, std::size_t size);
    char storage_[1 << 16];
    std::error_code error_;
  };

  std::unique_lock<std::mutex> lock_;
  Buffer buffer_;
  std::ostream stream_;
};

// Writes `text` to standard output in full; returns the first write error.
std::expected<void, std::error_code> write_stdout(std::string_view text);

}  // namespace vostrel::cli::output
