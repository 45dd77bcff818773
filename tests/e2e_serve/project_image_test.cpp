// The project image through the server: only an image is copied in, so no
// client can copy a text file (or a link to one) named like an image into
// the project.
#include <filesystem>
#include <string>

#include "serve_support.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

TEST_F(ServeTest, ATextNamedLikeAnImageIsNeverCopiedIntoTheProject) {
  const auto passwd = dir_.path() / "passwd";
  write_file(passwd, "root:x:0:0:root:/root:/bin/bash\n");
  const auto link = dir_.path() / "pw.png";
  std::filesystem::create_symlink(passwd, link);
  const auto secret = dir_.path() / "secret.png";
  write_file(secret, "API_KEY=abc123\n");
  const std::string record_before = read_file(root() / "project.json");

  for (const auto& source : {link, secret}) {
    auto answer = call_tool("project.update_image", {{"source_path", source.string()}});
    EXPECT_TRUE(answer.is_error) << source;
    EXPECT_EQ(answer.text,
              "operation `project.update_image` failed: {\"code\":\"INTERNAL\",\"context\":{},\"message\":"
              "\"internal error: project image source is not a png image: " +
                  source.string() + "\"}");
  }
  EXPECT_FALSE(std::filesystem::exists(root() / "assets" / "project-image.png"));
  EXPECT_EQ(read_file(root() / "project.json"), record_before);

  const auto logo = dir_.path() / "logo.png";
  write_file(logo, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  auto answer = call_tool("project.update_image", {{"source_path", logo.string()}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  EXPECT_EQ(json::parse(answer.text)["output"], (json{{"image", "assets/project-image.png"}}));
  EXPECT_EQ(read_file(root() / "assets" / "project-image.png"), read_file(logo));
}

}  // namespace
}  // namespace vostrel::e2e
