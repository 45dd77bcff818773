/*
 * write_undo renders each record as compact JSON, with path first and before second, escaping only
 * what JSON requires. read_undo accepts either field order, the positional array form, surrounding
 * white space and unknown fields. It reports failures as SERDE errors with a line and column.
 * path_undo_record gives a record type under a name of its own, and that name appears in its
 * errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "ops/undo_records.h"

namespace vostrel::ops {
namespace {

TEST(UndoRecordWriter, IsByteExact) {
  // A create record holds only the path. Update and delete records add before, even when it is
  // empty.
  EXPECT_EQ(write_undo(UndoCreate{"/p/tasks/T-001.md"}), R"x({"path":"/p/tasks/T-001.md"})x");
  EXPECT_EQ(write_undo(UndoUpdate{"/p/a.md", "---\nid: T-1\n---\n"}),
            R"x({"path":"/p/a.md","before":"---\nid: T-1\n---\n"})x");
  EXPECT_EQ(write_undo(UndoDelete{"/p/b.md", ""}), R"x({"path":"/p/b.md","before":""})x");
}

TEST(UndoRecordWriter, EscapesOnlyWhatJsonRequires) {
  std::string text = "q\" b\\ \b\t\n\f\r \x01\x1f \x7f é \xe2\x80\xa8";
  EXPECT_EQ(write_undo(UndoUpdate{"C:\\x", text}),
            "{\"path\":\"C:\\\\x\",\"before\":\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f "
            "\x7f é \xe2\x80\xa8\"}");
}

// Update and delete both have path and before, so the same text reads as either. The unknown
// "extra" field is skipped whatever its value.
TEST(UndoRecordReader, AcceptsBothOrdersThePositionalFormAndWhiteSpace) {
  const UndoUpdate expected{"/p/x.md", "old text"};
  for (std::string_view text : {
           R"x({"path":"/p/x.md","before":"old text"})x",
           R"x({"before":"old text","path":"/p/x.md"})x",
           R"x(["/p/x.md","old text"])x",
           " \n\t{ \"extra\": [1, {\"a\": null}], \"path\" : \"/p/x.md\", \"before\":\"old text\" }\r\n ",
       }) {
    auto read = read_undo<UndoUpdate>(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message();
    EXPECT_EQ(*read, expected);
    auto deleted = read_undo<UndoDelete>(text);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->before, "old text");
  }
  // A create record reads from a one-element array.
  auto created = read_undo<UndoCreate>(R"x(["/p/y.md"])x");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->path, "/p/y.md");
}

// Duplicate fields are refused rather than one of them winning. The positional form takes exactly
// as many elements as the record has fields, so a third element is trailing. Empty input fails at
// column 0.
TEST(UndoRecordReader, FailuresAreSerdeWithPositions) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  for (const Case& c : {
           Case{R"x({"path":"a","before":"b"} x)x",
                "serialization error: trailing characters at line 1 column 27"},
           Case{R"x(["a","b","c"])x", "serialization error: trailing characters at line 1 column 10"},
           Case{R"x({"path":"a"})x", "serialization error: missing field `before` at line 1 column 12"},
           Case{R"x({"path":"a","path":"b","before":"c"})x",
                "serialization error: duplicate field `path` at line 1 column 18"},
           Case{R"x({"path":5,"before":"c"})x",
                "serialization error: invalid type: integer `5`, expected a string at line 1 column 9"},
           Case{R"x(["a"])x",
                "serialization error: invalid length 1, expected struct UndoUpdate with 2 elements at "
                "line 1 column 5"},
           Case{"", "serialization error: EOF while parsing a value at line 1 column 0"},
       }) {
    auto read = read_undo<UndoUpdate>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().code(), "SERDE");
    EXPECT_EQ(read.error().message(), c.message) << c.text;
  }
}

// The given name replaces UndoUpdate in the length message. A create record read from an object
// ignores the before field.
TEST(UndoRecordReader, AFamilyRecordNamesItselfInFailures) {
  const auto record = path_undo_record<UndoUpdate>("UndoEpicUpdate");
  auto read = read_undo(record, R"x(["/p/x.md","old"])x");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, (UndoUpdate{"/p/x.md", "old"}));
  auto short_form = read_undo(record, R"x(["a"])x");
  ASSERT_FALSE(short_form);
  EXPECT_EQ(short_form.error().message(),
            "serialization error: invalid length 1, expected struct UndoEpicUpdate with 2 elements at line 1 "
            "column 5");
  auto created = read_undo(path_undo_record<UndoCreate>("UndoEpicCreate"), R"x({"path":"a","before":"b"})x");
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, UndoCreate{"a"});
}

// All 32 control characters, the quote, backslash, slash and DEL, and multi-byte text survive a
// write followed by a read, in both the path and the before text.
TEST(UndoRecords, EveryControlCharacterAndEscapeRoundTrips) {
  std::string text;
  for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c);
  text += "\"\\/\x7f ü \xf0\x9f\x98\x80 end";
  std::string path = "/p/we\"ird\\name\n.md";
  auto update = read_undo<UndoUpdate>(write_undo(UndoUpdate{path, text}));
  ASSERT_TRUE(update) << update.error().message();
  EXPECT_EQ(*update, (UndoUpdate{path, text}));
  auto create = read_undo<UndoCreate>(write_undo(UndoCreate{path}));
  ASSERT_TRUE(create);
  EXPECT_EQ(create->path, path);
}

}  // namespace
}  // namespace vostrel::ops
