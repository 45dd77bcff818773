// A file system for tests that wraps the real one, counts its write calls
// and fails a chosen one (or the reads of a chosen path), and keeps a
// journal of what the calls put at each path, so a test can tell new bytes
// from mangled ones. Header-only; include only from test programs that link
// the fs module.
#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "error/error.h"
#include "fs/env.h"

namespace vostrel::test {

class FaultyFileSystem final : public fs::env::FileSystem {
 public:
  // A file's state: its bytes, or nothing when no file is there.
  using State = std::optional<std::string>;

  // Fails call number `fail_at` (counting from 1; 0 fails none) with the
  // operating-system error `error`, without performing it (calls are
  // counted by this object alone). The one
  // exception is close_file, which releases the descriptor all the same (as
  // a failed close does) before reporting the error.
  explicit FaultyFileSystem(std::size_t fail_at = 0, int error = ENOSPC) {
    if (fail_at != 0) faults_[fail_at] = error;
  }

  // Fails call number `n` as well, with `error`.
  FaultyFileSystem& also_fail(std::size_t n, int error) {
    faults_[n] = error;
    return *this;
  }

  // Fails every opening of the file `path` for reading, and every listing of
  // the folder `path`, with `error`. Reads are not counted: call numbers
  // stay those of the writes.
  FaultyFileSystem& fail_reads_of(const std::filesystem::path& path, int error) {
    read_faults_[path] = error;
    return *this;
  }

  // Calls made so far.
  std::size_t calls() const { return calls_; }
  // The failed calls ("rename /p/tasks/T-001.md"), "; " between them,
  // empty while none failed.
  const std::string& failed_call() const { return failed_call_; }
  // Per path, the states the calls that succeeded put there, in order: the
  // bytes the caller wrote to a temporary file it then renamed or linked
  // there, the bytes of whatever else was moved there, nothing for a
  // removed name or a name moved away.
  const std::map<std::filesystem::path, std::vector<State>>& journal() const { return journal_; }

  Result<int> create_exclusive(const std::filesystem::path& path) override {
    if (auto refused = fault("create", path)) return fail(*refused);
    auto fd = real().create_exclusive(path);
    if (fd) {
      open_[*fd] = path;
      written_[path] = std::string();
    }
    return fd;
  }

  Result<int> open_lock_file(const std::filesystem::path& path) override {
    if (auto refused = fault("open lock", path)) return fail(*refused);
    auto fd = real().open_lock_file(path);
    if (fd) journal_[path].push_back(read(path));
    return fd;
  }

  Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path) override {
    // What the caller means the file to hold, whether or not it gets there.
    if (auto it = open_.find(fd); it != open_.end()) written_[it->second] += bytes;
    if (auto refused = fault("write", path)) return fail(*refused);
    return real().write_all(fd, bytes, path);
  }

  Status sync_file(int fd, const std::filesystem::path& path) override {
    if (auto refused = fault("fsync", path)) return fail(*refused);
    return real().sync_file(fd, path);
  }

  Status close_file(int fd, const std::filesystem::path& path) override {
    open_.erase(fd);
    auto refused = fault("close", path);
    auto closed = real().close_file(fd, path);
    if (refused) return fail(*refused);
    return closed;
  }

  Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (auto refused = fault("rename", to)) return fail(*refused);
    auto contents = contents_of(from);
    auto done = real().rename(from, to);
    if (done) note_move(from, to, contents);
    return done;
  }

  Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (auto refused = fault("rename no-replace", to)) return fail(*refused);
    auto contents = contents_of(from);
    auto done = real().rename_noreplace(from, to);
    if (done) note_move(from, to, contents);
    return done;
  }

  Status link(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (auto refused = fault("link", to)) return fail(*refused);
    auto done = real().link(from, to);
    if (done) journal_[to].push_back(intended_or_read(from));
    return done;
  }

  Status sync_folder(const std::filesystem::path& folder) override {
    if (auto refused = fault("fsync folder", folder)) return fail(*refused);
    return real().sync_folder(folder);
  }

  Status unlink(const std::filesystem::path& path) override {
    if (auto refused = fault("unlink", path)) return fail(*refused);
    auto done = real().unlink(path);
    if (done) {
      journal_[path].push_back(std::nullopt);
      written_.erase(path);
    }
    return done;
  }

  Status make_folder(const std::filesystem::path& path) override {
    if (auto refused = fault("mkdir", path)) return fail(*refused);
    return real().make_folder(path);
  }

  Status remove_folder(const std::filesystem::path& path) override {
    if (auto refused = fault("rmdir", path)) return fail(*refused);
    return real().remove_folder(path);
  }

  Result<int> open_for_reading(const std::filesystem::path& path) override {
    if (auto refused = read_fault(path)) return fail(*refused);
    return real().open_for_reading(path);
  }

  Result<std::vector<fs::env::FolderEntry>> list_folder(const std::filesystem::path& folder) override {
    if (auto refused = read_fault(folder)) return fail(*refused);
    return real().list_folder(folder);
  }

  // The bytes of the file at `path`; nothing when no regular file is there.
  static State read(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
      return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static fs::env::FileSystem& real() { return fs::env::posix(); }

  // Counts the call; the error to report when it is the one to fail.
  std::optional<VostrelError> fault(std::string_view call, const std::filesystem::path& path) {
    const auto it = faults_.find(++calls_);
    if (it == faults_.end()) return std::nullopt;
    if (!failed_call_.empty()) failed_call_ += "; ";
    failed_call_ += std::string(call) + " " + path.string();
    return VostrelError::fs_errno(path, it->second);
  }

  std::optional<VostrelError> read_fault(const std::filesystem::path& path) const {
    const auto it = read_faults_.find(path);
    if (it == read_faults_.end()) return std::nullopt;
    return VostrelError::fs_errno(path, it->second);
  }

  State intended_or_read(const std::filesystem::path& path) const {
    if (auto it = written_.find(path); it != written_.end()) return it->second;
    return read(path);
  }

  // The files at or below `from` (relative names, "" for `from` itself as a
  // file) with the bytes each will carry to its new place.
  std::map<std::filesystem::path, State> contents_of(const std::filesystem::path& from) const {
    std::map<std::filesystem::path, State> out;
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(from, error))) {
      for (std::filesystem::recursive_directory_iterator it(from, error), end; !error && it != end;
           it.increment(error)) {
        if (it->is_regular_file()) out[it->path().lexically_relative(from)] = read(it->path());
      }
    } else {
      out[std::filesystem::path()] = intended_or_read(from);
    }
    return out;
  }

  void note_move(const std::filesystem::path& from, const std::filesystem::path& to,
                 const std::map<std::filesystem::path, State>& contents) {
    for (const auto& [rel, state] : contents) {
      journal_[rel.empty() ? from : from / rel].push_back(std::nullopt);
      journal_[rel.empty() ? to : to / rel].push_back(state);
    }
    written_.erase(from);
  }

  std::map<std::size_t, int> faults_;  // call number -> error
  std::map<std::filesystem::path, int> read_faults_;
  std::size_t calls_ = 0;
  std::string failed_call_;
  std::map<int, std::filesystem::path> open_;
  std::map<std::filesystem::path, std::string> written_;
  std::map<std::filesystem::path, std::vector<State>> journal_;
};

}  // namespace vostrel::test
