// A failed save of the settings leaves the earlier file whole: the new text
// goes to a temporary file that is only renamed over the old one once
// written.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::settings {
namespace {

TEST(SettingsSave, AFailedWriteLeavesTheOldFileWhole) {
  test::TempDir dir;
  const auto path = dir.path() / "settings.json";
  ::setenv("VOSTREL_SETTINGS_PATH", path.c_str(), 1);
  AppSettings first;
  first.me = Identity{"ada", "Ada", AvatarTone::Amber};
  ASSERT_TRUE(save(first));
  const std::string before = test::read_file(path);

  // Files may grow to 64 bytes only: the next write of the whole record fails.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  AppSettings second = first;
  second.me = Identity{"grace", "Grace Hopper", AvatarTone::Rose};
  auto saved = save(second);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ::unsetenv("VOSTREL_SETTINGS_PATH");

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(test::read_file(path), before);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vostrel::settings
