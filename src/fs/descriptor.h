// A file descriptor that is closed when its holder goes, for the readers
// that open a file, look at it and read it on several paths out.
#pragma once

#include <unistd.h>

namespace vostrel::fs {

class Descriptor {
 public:
  // Takes `fd` (closed when this goes; a negative one is left alone).
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace vostrel::fs
