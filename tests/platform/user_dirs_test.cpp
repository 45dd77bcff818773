// Per-user folders follow the XDG rules.
#include "platform/user_dirs.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vostrel::platform {
namespace {

// Variables are set for the whole process and are not restored here, so each test sets what it
// relies on.
TEST(UserDirsTest, XdgVariablesWinWhenAbsolute) {
  ::setenv("HOME", "/tmp/vostrel-home", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/vostrel-config", 1);
  ::setenv("XDG_STATE_HOME", "/tmp/vostrel-state", 1);
  EXPECT_EQ(config_dir(), std::filesystem::path("/tmp/vostrel-config"));
  EXPECT_EQ(state_dir(), std::filesystem::path("/tmp/vostrel-state"));
  // The plugins folder lies under the config folder's vostrel folder.
  EXPECT_EQ(default_plugins_dir(), std::filesystem::path("/tmp/vostrel-config/vostrel/plugins"));

  // An empty or relative XDG value counts as unset, so the folders fall back to .config and
  // .local/state under HOME.
  for (const char* ignored : {"", "relative/path"}) {
    ::setenv("XDG_CONFIG_HOME", ignored, 1);
    ::setenv("XDG_STATE_HOME", ignored, 1);
    EXPECT_EQ(config_dir(), std::filesystem::path("/tmp/vostrel-home/.config"));
    EXPECT_EQ(state_dir(), std::filesystem::path("/tmp/vostrel-home/.local/state"));
  }
}

TEST(UserDirsTest, AnEmptyHomeFallsBackToTheAccountRecord) {
  ::setenv("HOME", "", 1);
  auto home = home_dir();
  ASSERT_TRUE(home.has_value());
  // The same folder the C library's own account lookup gives.
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(*home, std::filesystem::path(account->pw_dir));
  ::setenv("HOME", "/tmp/vostrel-home", 1);
  EXPECT_EQ(home_dir(), std::filesystem::path("/tmp/vostrel-home"));
}

TEST(UserDirsTest, EnvTextNeedsValidUtf8) {
  ::setenv("VOSTREL_TEST_VALUE", "ok", 1);
  EXPECT_EQ(env_text("VOSTREL_TEST_VALUE"), "ok");
  ::setenv("VOSTREL_TEST_VALUE", "bad\xff", 1);
  EXPECT_EQ(env_text("VOSTREL_TEST_VALUE"), std::nullopt);
  ::unsetenv("VOSTREL_TEST_VALUE");
  EXPECT_EQ(env_text("VOSTREL_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace vostrel::platform
