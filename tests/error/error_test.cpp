/*
 * Checks that each VostrelError factory yields its fixed code and message template, and that
 * to_json gives a code, context and message object whose context depends on the kind. Filesystem
 * errors also keep an os error readable as std::errc, and they show their path as text even when
 * the path bytes are not valid UTF-8.
 */
#include "error/error.h"

#include <gtest/gtest.h>

namespace vostrel::error {
namespace {

// The FS case builds its message from the system's text for the errno plus "(os error N)"; the
// other kinds put a fixed prefix before the detail they were given.
TEST(ErrorDisplay, EachKindHasItsCodeAndTemplate) {
  struct Case {
    VostrelError error;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {VostrelError::fs_errno("/p/tasks/T-001.md", ENOENT), "FS",
       "filesystem error at /p/tasks/T-001.md: No such file or directory (os error 2)"},
      {VostrelError::parse("tasks/T-001.md", "missing required field `title`"), "PARSE",
       "parse error in tasks/T-001.md: missing required field `title`"},
      {VostrelError::index("database is locked"), "INDEX", "index error: database is locked"},
      {VostrelError::search("fts5: syntax error"), "SEARCH", "search error: fts5: syntax error"},
      {VostrelError::serde("missing field `title`"), "SERDE", "serialization error: missing field `title`"},
      {VostrelError::internal("invalid id: id must not be empty"), "INTERNAL",
       "internal error: invalid id: id must not be empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

// nlohmann::json keeps object members in key order, so dump gives code, context, message in that
// order whatever order they were set in.
TEST(ErrorJson, InternalHasEmptyContextAndSortedMembers) {
  auto e = VostrelError::internal("invalid id: id must not be empty");
  EXPECT_EQ(
      e.to_json().dump(),
      R"({"code":"INTERNAL","context":{},"message":"internal error: invalid id: id must not be empty"})");
}

// A parse error's context has both the path and the bare detail, apart from the formatted message.
TEST(ErrorJson, ParseCarriesPathAndDetail) {
  auto e = VostrelError::parse("t.md", "bad");
  EXPECT_EQ(
      e.to_json().dump(),
      R"({"code":"PARSE","context":{"detail":"bad","path":"t.md"},"message":"parse error in t.md: bad"})");
}

// The FS context has no errno member; the cause is reached only through os_error(), here EACCES
// read back as permission_denied.
TEST(ErrorJson, FsContextHoldsOnlyThePath) {
  auto e = VostrelError::fs_errno("x", EACCES);
  EXPECT_EQ(
      e.to_json().dump(),
      R"j({"code":"FS","context":{"path":"x"},"message":"filesystem error at x: Permission denied (os error 13)"})j");
  EXPECT_EQ(e.os_error(), std::errc::permission_denied);
}

// With fs_custom the given text takes the place of the system text and gets no "(os error N)"
// suffix, yet os_error() still reports the kind passed in.
TEST(ErrorFs, CustomCauseIsPrintedBareAndKeepsItsKind) {
  auto e = VostrelError::fs_custom("/root/../x", std::errc::permission_denied, "path escapes project root");
  EXPECT_EQ(e.message(), "filesystem error at /root/../x: path escapes project root");
  EXPECT_EQ(e.os_error(), std::errc::permission_denied);
}

// The literal is split so that \xff does not run on into b as one hex escape; the lone 0xFF byte
// comes back from path() as the three bytes of U+FFFD.
TEST(ErrorFs, InvalidUtf8PathIsShownWithReplacementCharacter) {
  auto e = VostrelError::fs_errno(std::filesystem::path(std::string("a\xff"
                                                                    "b")),
                                  ENOENT);
  EXPECT_EQ(e.path(),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace vostrel::error
