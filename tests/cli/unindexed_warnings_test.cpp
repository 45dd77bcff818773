// The lines that name the files the index holds no rows for.
#include "cli/commands/unindexed_warnings.h"

#include <gtest/gtest.h>

namespace vostrel::cli::commands::common {
namespace {

using index::unindexed_files::File;
using index::unindexed_files::Found;

// Worked case: four files are shown out of a `count` of 6, so the last line says "… and 2 more" (6
// − 4). Paths under the root "/p" lose that prefix, and a path outside it stays absolute. A
// duplicate whose holder is known gets the "holds id" wording. When the holder is absent, the
// recorded error is shown as it was stored. The ESC in an error becomes U+FFFD.
TEST(UnindexedWarnings, NameEachFileUnderTheRootThenHowManyMore) {
  const Found found{
      .first =
          {
              File{"/p/docs/a b.md", "missing frontmatter", std::nullopt, std::nullopt},
              File{"/p/tasks/T-030.md", "task id T-005 is also held by /p/tasks/T-005.md, which is listed",
                   "T-005", "/p/tasks/T-005.md"},
              // The listed file has given the id up since: the recorded error.
              File{"/p/tasks/sub/x.md", "task id T-007 is also held by /p/tasks/T-007.md, which is listed",
                   "T-007", std::nullopt},
              File{"/elsewhere/tasks/T-1.md", "unknown priority: \x1b[31mHigh", std::nullopt, std::nullopt},
          },
      .count = 6,
  };
  EXPECT_EQ(unindexed_warning_lines(found, "/p"),
            "warning: docs/a b.md is not indexed: missing frontmatter\n"
            "warning: tasks/T-030.md holds id T-005, which tasks/T-005.md also holds; only one is listed\n"
            "warning: tasks/sub/x.md is not indexed: task id T-007 is also held by /p/tasks/T-007.md, which "
            "is listed\n"
            "warning: /elsewhere/tasks/T-1.md is not indexed: unknown priority: \xEF\xBF\xBD[31mHigh\n"
            "\u2026 and 2 more\n");
  // An empty `Found` gives no lines at all, not even the "more" line.
  EXPECT_EQ(unindexed_warning_lines(Found{}, "/p"), "");
}

// A file's name and its parse error are the user's bytes: nothing in them
// can end the line, start another (a forged "warning:" line) or turn the
// rest of the line around. Each such character shows as U+FFFD.
TEST(UnindexedWarnings, NoNameOrErrorCanBreakOrReorderItsLine) {
  constexpr std::string_view kShown = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const std::string r(kShown);
  // Each case puts one kind of character between plain letters. Each character that is replaced
  // shows as one U+FFFD, so CR LF gives two. The last case checks that printable non-ASCII text
  // comes through byte for byte.
  const Case cases[] = {
      {"line feed", "a\nwarning: forged", "a" + r + "warning: forged"},
      {"CR LF", "a\r\nwarning: forged", "a" + r + r + "warning: forged"},
      {"lone CR", "a\rb", "a" + r + "b"},
      {"tab", "a\tb", "a" + r + "b"},
      {"vertical tab and form feed", "a\vb\fc", "a" + r + "b" + r + "c"},
      {"escape", "a\x1b[31mb", "a" + r + "[31mb"},
      {"next line U+0085",
       "a\xC2\x85"
       "b",
       "a" + r + "b"},
      {"line separator U+2028",
       "a\xE2\x80\xA8"
       "b",
       "a" + r + "b"},
      {"paragraph separator U+2029",
       "a\xE2\x80\xA9"
       "b",
       "a" + r + "b"},
      {"left-to-right embedding U+202A",
       "a\xE2\x80\xAA"
       "b",
       "a" + r + "b"},
      {"right-to-left override U+202E",
       "a\xE2\x80\xAE"
       "b",
       "a" + r + "b"},
      {"left-to-right isolate U+2066",
       "a\xE2\x81\xA6"
       "b",
       "a" + r + "b"},
      {"pop directional isolate U+2069",
       "a\xE2\x81\xA9"
       "b",
       "a" + r + "b"},
      {"invalid UTF-8",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"printable neighbours stay", "\xC3\xA9 \xE2\x80\xAF \xE2\x81\xAA \xE2\x80\xA6",
       "\xC3\xA9 \xE2\x80\xAF \xE2\x81\xAA \xE2\x80\xA6"},
  };
  // The same text goes into every field that is echoed: the file name, the parse error, the
  // duplicate id and the holder's path. A field left unsanitised would show up as a mismatch in
  // one of the two lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Found found{
        .first =
            {
                File{"/p/tasks/" + c.text + ".md", "bad " + c.text, std::nullopt, std::nullopt},
                File{"/p/tasks/T-9" + c.text + ".md", "recorded", "T-9" + c.text,
                     "/p/tasks/" + c.text + ".md"},
            },
        .count = 2,
    };
    // The expected lines are built from `c.shown` in each place `c.text` went, with the root
    // prefix "/p/" removed from both paths.
    EXPECT_EQ(unindexed_warning_lines(found, "/p"), "warning: tasks/" + c.shown + ".md is not indexed: bad " +
                                                        c.shown + "\n" + "warning: tasks/T-9" + c.shown +
                                                        ".md holds id T-9" + c.shown + ", which tasks/" +
                                                        c.shown + ".md also holds; only one is listed\n");
  }
}

}  // namespace
}  // namespace vostrel::cli::commands::common
