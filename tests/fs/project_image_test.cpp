/*
 * Checks the helpers that turn a chosen image into the project's stored image. normalize_ext
 * lowers and vets the source's extension, require_format compares a file's leading bytes with the
 * format that extension names, is_own_image recognises the one stored relative path, and
 * image_dest builds the destination under assets. Each test feeds a helper a table of inputs and
 * compares either the returned value or the full error message, so the exact message wording is
 * pinned here as well. Refusals start with "internal error", except the path the system cannot
 * open, which is reported as a filesystem error.
 */
#include "fs/project_image.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vostrel::fs::project_image {
namespace {

TEST(NormalizeExt, LowersAndChecksTheExtension) {
  // Prefix for an extension that was found but is not allowed. The lowered extension goes between
  // this and the allowed list, so "logo." gives a backtick pair with nothing between.
  const std::string unsupported = "internal error: unsupported project image type `.";
  // Tail of the unsupported message, listing the six accepted extensions. It is compared byte for
  // byte, escaped bytes included.
  const std::string allowed = "` \xE2\x80\x94 allowed: png, jpg, jpeg, webp, gif, svg";
  // Given when no extension can be taken at all. This covers no dot, a name that is only a
  // dot-extension like ".png", a trailing slash, a ".." last component, and the extension holding
  // the 0xFF byte.
  const std::string none = "internal error: project image source has no file extension";
  // Each pair is a source path and either the expected lowered extension or the whole expected
  // message. Only the last dot counts, so "a.b.WebP" gives "webp" and "..gif" gives "gif".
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
    // The rows have no names of their own, so the trace labels any failure with its source path.
    SCOPED_TRACE(source);
    auto got = normalize_ext(source);
    // Success prints the extension and failure prints its message, so one string comparison covers
    // both outcomes.
    EXPECT_EQ(got ? *got : got.error().message(), result);
  }
}

// The first bytes of each format, and for svg the text before its first
// element, decide; the extension names the format expected.
TEST(RequireFormat, TheFirstBytesMustBeThoseOfTheExtensionsFormat) {
  using namespace std::string_literals;
  // The leading bytes plus the start of the first chunk. Its prefixes show how many bytes the
  // check needs: 8 are accepted, 7 refused.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
  // Declaration used as prologue before <svg>, either alone or followed by comments and a DOCTYPE.
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";
  // A public DOCTYPE line that must be passed over as prologue before the first element.
  const std::string doctype =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
  // Each row holds the extension handed to require_format, the file's leading bytes, and whether
  // they must be accepted. For svg, whitespace, comments, a declaration and a DOCTYPE (even one
  // with an internal subset) may come before <svg>. Refused are other text first, an unclosed
  // comment or declaration, <SVG>, <svgx>, a tag with no end, and the other non-ASCII cases below.
  const struct {
    std::string ext;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"png", png, true},
      {"png", png.substr(0, 8), true},
      {"png", png.substr(0, 7), false},
      {"png", "\x89png\r\n\x1A\n"s, false},
      {"png", "root:x:0:0:root:/root:/bin/bash\n", false},
      {"png", "", false},
      {"png", "\xFF\xD8\xFF\xE0"s, false},
      {"jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, true},
      {"jpeg", "\xFF\xD8\xFF\xDB"s, true},
      {"jpg", "\xFF\xD8\xFF", true},
      {"jpg", "\xFF\xD8", false},
      {"jpeg", png, false},
      {"webp", "RIFF\x24\0\0\0WEBPVP8 "s, true},
      {"webp", "RIFF\x24\0\0\0WEBP"s, true},
      {"webp", "RIFF\x24\0\0\0WAVEfmt "s, false},
      {"webp", "RIFF\x24\0\0\0WEB"s, false},
      {"gif", "GIF89a\x01\0\x01\0"s, true},
      {"gif", "GIF87a", true},
      {"gif", "GIF88a", false},
      {"gif", "gif89a", false},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"/>", true},
      {"svg", "<svg>", true},
      {"svg", "<svg/>", true},
      {"svg", "<svg\r\n  width=\"1\">", true},
      {"svg", xml + "\n<svg>", true},
      {"svg", "\xEF\xBB\xBF" + xml + "\r\n<!-- by hand -->\n<svg>", true},
      {"svg", "\n\t <svg>", true},
      {"svg", xml + "<!-- a --><!-- b -->\n" + doctype + "\n<svg>", true},
      {"svg", "<!DOCTYPE svg [\n<!ENTITY ns \"http://example.com/ns\">\n]>\n<svg>", true},
      {"svg", "", false},
      {"svg", "hello <svg>", false},
      {"svg", "<html><svg>", false},
      {"svg", "<svgx>", false},
      {"svg", "<SVG>", false},
      {"svg", "<svg", false},
      {"svg", "<!-- <svg> -->", false},
      {"svg", "<!-- never closed <svg>", false},
      {"svg", "<?xml version=\"1.0\"<svg>", false},
      {"svg", "<!DOCTYPE svg [ <svg>", false},
      {"svg", "<svg>\xFF</svg>", false},
      {"svg", "\xFF\xFE<\0s\0v\0g\0>\0"s, false},
      {"svg", png, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext + " " + ::testing::PrintToString(c.bytes));
    // The extension argument alone picks the expected format. The path is only echoed into the
    // message.
    auto checked = require_format("/pics/LOGO." + c.ext, c.ext, c.bytes);
    // Every refusal has the same wording, naming the lower-case extension and then the path.
    EXPECT_EQ(checked ? "accepted" : checked.error().message(),
              c.accepted ? "accepted"
                         : "internal error: project image source is not a " + c.ext + " image: /pics/LOGO." +
                               c.ext);
  }
}

// The message names the extension as checked (lower case) and the path as given.
TEST(RequireFormat, TheRefusalNamesTheSourceAsGiven) {
  // The path has capitals and a ".." step while the extension is given lower case. The message
  // keeps both as passed, so the path is neither normalised nor used to re-derive the extension.
  auto checked = require_format("pics/../Secret.PNG", "png", "not an image\n");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(),
            "internal error: project image source is not a png image: pics/../Secret.PNG");
  // A format mismatch is an Internal error, not an Fs one, even though the bytes come from a file.
  EXPECT_EQ(checked.error().kind(), error::ErrorKind::Internal);
}

// The match is on text only: exactly assets/project-image.<ext> with a lower-case allowed
// extension. Extra, doubled or dot segments, a leading slash, another name, a capitalised or
// unsupported extension, and the empty string are all refused.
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
  // The destination is only computed: the assets folder still does not exist afterwards.
  auto dest = image_dest(tmp.path(), "png");
  ASSERT_TRUE(dest.has_value()) << dest.error().message();
  // rel_path is the form is_own_image accepts, and path is that location joined under the root.
  EXPECT_EQ(dest->rel_path, "assets/project-image.png");
  EXPECT_EQ(dest->path, tmp.path() / "assets" / "project-image.png");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "assets"));
}

}  // namespace
}  // namespace vostrel::fs::project_image
