// A read-only file system under a test, without root on the host: the test
// process moves into a user and mount namespace of its own (as `unshare -rm`
// does), where a folder can be bound onto itself read-only. Programs the
// test starts afterwards inherit the namespace and see the folder read-only;
// nothing outside the process changes.
#pragma once

#include <filesystem>
#include <string>

namespace vostrel::e2e {

// Moves this process into its own user and mount namespace, once; later
// calls only repeat the first answer. Empty when done, else why it could
// not (for a skip message). The process must have a single thread.
std::string enter_private_namespaces();

// `folder` bound onto itself read-only while the object lives (inside the
// namespaces entered above); the bind goes again with the object. A failure
// to bind is reported as a test failure and `active()` is false.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::filesystem::path folder);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool active() const { return active_; }

 private:
  std::filesystem::path folder_;
  bool active_ = false;
};

}  // namespace vostrel::e2e
