// Running code on a thread with a small stack, to show that it needs no more
// stack for a deep input than for a shallow one: code that recursed once
// per level of its input would overflow it and end the program.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace vostrel::test {

// Runs `body` to its end on a new thread whose stack is `bytes` long.
inline void run_on_small_stack(const std::function<void()>& body, std::size_t bytes = 128 * 1024) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int created = ::pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
  ::pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  ::pthread_join(thread, nullptr);
}

// Creates below `base` a chain of one-letter folders "d/d/d/…" as deep as a
// path the system accepts allows, one level at a time from the level above,
// and returns the innermost folder.
inline std::filesystem::path make_deep_chain(const std::filesystem::path& base) {
  std::filesystem::create_directories(base);
  std::filesystem::path deepest = base;
  int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (folder >= 0 && deepest.native().size() + 4 < 4000) {
    EXPECT_EQ(::mkdirat(folder, "d", 0777), 0);
    const int inner = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = inner;
    deepest /= "d";
  }
  EXPECT_GE(folder, 0);
  if (folder >= 0) ::close(folder);
  return deepest;
}

}  // namespace vostrel::test
