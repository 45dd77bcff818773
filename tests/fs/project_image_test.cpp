#include "fs/project_image.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vostrel::fs::project_image {
namespace {

TEST(NormalizeExt, LowersAndChecksTheExtension) {
  const std::string unsupported = "internal error: unsupported project image type `.";
  const std::string allowed = "` \xE2\x80\x94 allowed: png, jpg, jpeg, webp, gif, svg";
  const std::string none = "internal error: project image source has no file extension";
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {"Logo.PNG", "png"},
      {"/home/me/pics/logo.jpeg", "jpeg"},
      {"logo.JPG", "jpg"},
      {"a.b.WebP", "webp"},
      {"icon.svg", "svg"},
      {"..gif", "gif"},
      {"logo.bmp", unsupported + "bmp" + allowed},
      {"logo.", unsupported + allowed},
      {"logo.P\xC3\x89NG", unsupported + "p\xC3\x89ng" + allowed},  // only ASCII is lowered
      {"logo", none},
      {".png", none},
      {"pics/", none},
      {"pics/..", none},
      {"logo.p\xFFng", none},
      // The system would open only the text before the NUL: another file.
      {std::string("/etc/passwd\0.png", 16),
       "filesystem error at " + std::string("/etc/passwd\0.png", 16) + ": Invalid argument (os error 22)"},
  };
  for (const auto& [source, result] : cases) {
    SCOPED_TRACE(source);
    auto got = normalize_ext(source);
    EXPECT_EQ(got ? *got : got.error().message(), result);
  }
}

TEST(IsOwnImage, OnlyTheExactStoredFormWithAnAllowedExtension) {
  for (const char* rel :
       {"assets/project-image.png", "assets/project-image.jpeg", "assets/project-image.svg"}) {
    EXPECT_TRUE(is_own_image(rel)) << rel;
  }
  for (const char* rel :
       {"tasks/T-001.md", "project.json", ".vostrel/index.db", "assets/project-image.bmp",
        "assets/project-image.PNG", "assets/project-image.", "assets/project-image.png/x",
        "./assets/project-image.png", "/assets/project-image.png", "assets//project-image.png",
        "assets/../assets/project-image.png", "assets/logo.png", ""}) {
    EXPECT_FALSE(is_own_image(rel)) << rel;
  }
}

TEST(ImageDest, IsTheGuardedAssetsPath) {
  test::TempDir tmp;
  auto dest = image_dest(tmp.path(), "png");
  ASSERT_TRUE(dest.has_value()) << dest.error().message();
  EXPECT_EQ(dest->rel_path, "assets/project-image.png");
  EXPECT_EQ(dest->path, tmp.path() / "assets" / "project-image.png");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "assets"));
}

}  // namespace
}  // namespace vostrel::fs::project_image
