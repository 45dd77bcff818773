/*
 * Checks the JSON Schema documents built from type descriptions by comparing them, as whole text,
 * with expected documents. Each test builds a Record, Enumeration, StringType or TaggedRecord
 * through chained builder calls. It passes that to schema_document, list_schema_document or
 * any_value_schema_document and compares the pretty or compact text. Both printers sort object
 * keys, so properties appear alphabetically, while the "required" array keeps field declaration
 * order. Named types reached through Kind::ref are gathered once under "$defs" and pointed at with
 * "$ref".
 */
#include "json/schema.h"

#include <string>

#include <gtest/gtest.h>

#include "json/writer.h"

namespace vostrel::json {
namespace {

using nlohmann::json;

// Unwraps the writer's result with value() and does no error check, so every caller relies on
// printing succeeding; the values built here hold only valid UTF-8 text.
std::string pretty_text(const json& value) { return pretty(value).value(); }

const Record& counters() {
  // Built once in a function-local static, so each call returns the same Record; every field has a
  // default, and RecordWithEveryKind uses it both as a referenced type and for its default object.
  static const Record r = Record("Counters", "Per-kind sequence counters.")
                              .field("task", Kind::u64(), Default(0))
                              .field("epic", Kind::u64(), Default(0))
                              .field("sprint", Kind::u64(), Default(0))
                              .field("milestone", Kind::u64(), Default(0));
  return r;
}

// Because every field is defaulted, the document has no "required" member at all rather than an
// empty one; each u64 maps to integer with format uint64 and minimum 0, and has no maximum.
TEST(SchemaTest, RecordWithOnlyDefaultsHasNoRequired) {
  EXPECT_EQ(pretty_text(schema_document(counters())), R"x({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "Per-kind sequence counters.",
  "properties": {
    "epic": {
      "default": 0,
      "format": "uint64",
      "minimum": 0,
      "type": "integer"
    },
    "milestone": {
      "default": 0,
      "format": "uint64",
      "minimum": 0,
      "type": "integer"
    },
    "sprint": {
      "default": 0,
      "format": "uint64",
      "minimum": 0,
      "type": "integer"
    },
    "task": {
      "default": 0,
      "format": "uint64",
      "minimum": 0,
      "type": "integer"
    }
  },
  "title": "Counters",
  "type": "object"
})x");
}

// A field is required only when it is neither optional nor defaulted: body is optional with a null
// default, lead_days and tags have defaults, and counters has an unpublished default, so none of
// these appear in "required".
TEST(SchemaTest, RecordWithEveryKind) {
  // An enumeration whose values carry no descriptions becomes a plain string "enum" inside
  // "$defs".
  const Enumeration node_kind = Enumeration("NodeKind").values({"folder", "doc"});
  // A named string type, so it is placed in "$defs" and referenced rather than inlined.
  const StringType entity_id("EntityId", "An identifier.");
  // The description holds a newline and multibyte text; the expected output shows the newline as
  // \n and the multibyte text written unescaped.
  const Record widget =
      Record("Widget", "A widget.\nTwo lines \xE2\x80\x94 `code`.")
          .field("id", Kind::uuid())
          .field("name", Kind::string(), "Display name.")
          .field("kind", Kind::ref(node_kind))
          .field("parent_id", Kind::optional(Kind::ref(entity_id)), "Parent \xE2\x87\x92 none.")
          .field("due", Kind::optional(Kind::date()))
          .field("points", Kind::optional(Kind::u32()))
          .field("size_bytes", Kind::u64())
          .field("count", Kind::usize())
          .field("lead_days", Kind::u8(), Default(1))
          .field("tags", Kind::list(Kind::string()), Default(json::array()))
          .field("labels", Kind::optional(Kind::list(Kind::string())))
          .field("metadata", Kind::any(), "Anything.")
          .field("extra", Kind::object())
          .field("payload", Kind::any())
          .field("input_schema", Kind::optional(Kind::any()))
          .field("body", Kind::optional(Kind::string()), Default(nullptr))
          .field("counters", Kind::ref(counters()), Default::unpublished(counters().default_object()))
          .field("created_at", Kind::optional(Kind::timestamp()))
          .field("children", Kind::list(Kind::self()));
  // optional(x) adds "null" to x's type array, but a $ref becomes anyOf with a null branch, and
  // optional(any) collapses to true like plain any. usize prints format "uint" and u8 alone gets
  // maximum 255. self() at the root is "#". The unpublished default leaves counters with no
  // "default" member, and Counters under "$defs" has no title.
  EXPECT_EQ(pretty_text(schema_document(widget)), R"x({
  "$defs": {
    "Counters": {
      "description": "Per-kind sequence counters.",
      "properties": {
        "epic": {
          "default": 0,
          "format": "uint64",
          "minimum": 0,
          "type": "integer"
        },
        "milestone": {
          "default": 0,
          "format": "uint64",
          "minimum": 0,
          "type": "integer"
        },
        "sprint": {
          "default": 0,
          "format": "uint64",
          "minimum": 0,
          "type": "integer"
        },
        "task": {
          "default": 0,
          "format": "uint64",
          "minimum": 0,
          "type": "integer"
        }
      },
      "type": "object"
    },
    "EntityId": {
      "description": "An identifier.",
      "type": "string"
    },
    "NodeKind": {
      "enum": [
        "folder",
        "doc"
      ],
      "type": "string"
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "A widget.\nTwo lines — `code`.",
  "properties": {
    "body": {
      "default": null,
      "type": [
        "string",
        "null"
      ]
    },
    "children": {
      "items": {
        "$ref": "#"
      },
      "type": "array"
    },
    "count": {
      "format": "uint",
      "minimum": 0,
      "type": "integer"
    },
    "counters": {
      "$ref": "#/$defs/Counters"
    },
    "created_at": {
      "format": "date-time",
      "type": [
        "string",
        "null"
      ]
    },
    "due": {
      "format": "date",
      "type": [
        "string",
        "null"
      ]
    },
    "extra": {
      "additionalProperties": true,
      "type": "object"
    },
    "id": {
      "format": "uuid",
      "type": "string"
    },
    "input_schema": true,
    "kind": {
      "$ref": "#/$defs/NodeKind"
    },
    "labels": {
      "items": {
        "type": "string"
      },
      "type": [
        "array",
        "null"
      ]
    },
    "lead_days": {
      "default": 1,
      "format": "uint8",
      "maximum": 255,
      "minimum": 0,
      "type": "integer"
    },
    "metadata": {
      "description": "Anything."
    },
    "name": {
      "description": "Display name.",
      "type": "string"
    },
    "parent_id": {
      "anyOf": [
        {
          "$ref": "#/$defs/EntityId"
        },
        {
          "type": "null"
        }
      ],
      "description": "Parent ⇒ none."
    },
    "payload": true,
    "points": {
      "format": "uint32",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "size_bytes": {
      "format": "uint64",
      "minimum": 0,
      "type": "integer"
    },
    "tags": {
      "default": [],
      "items": {
        "type": "string"
      },
      "type": "array"
    }
  },
  "required": [
    "id",
    "name",
    "kind",
    "size_bytes",
    "count",
    "metadata",
    "extra",
    "payload",
    "children"
  ],
  "title": "Widget",
  "type": "object"
})x");
}

// With an array root, "#" would point at the array, so the record itself moves into "$defs" and
// self() resolves to "#/$defs/DocTreeNode"; the title is Array_of_ followed by the record name.
TEST(SchemaTest, ListOutputIsTitledArrayOf) {
  const Record tree = Record("DocTreeNode", "A node.")
                          .field("name", Kind::string())
                          .field("children", Kind::list(Kind::self()));
  EXPECT_EQ(pretty_text(list_schema_document(tree)), R"x({
  "$defs": {
    "DocTreeNode": {
      "description": "A node.",
      "properties": {
        "children": {
          "items": {
            "$ref": "#/$defs/DocTreeNode"
          },
          "type": "array"
        },
        "name": {
          "type": "string"
        }
      },
      "required": [
        "name",
        "children"
      ],
      "type": "object"
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "items": {
    "$ref": "#/$defs/DocTreeNode"
  },
  "title": "Array_of_DocTreeNode",
  "type": "array"
})x");
}

// Holds only the dialect and title, with no constraint, so every JSON value matches it.
TEST(SchemaTest, AnyValueDocument) {
  EXPECT_EQ(pretty_text(any_value_schema_document()), R"x({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "title": "AnyValue"
})x");
}

// The output form depends on which values carry descriptions.
TEST(SchemaTest, EnumerationForms) {
  // No value documented: one "enum" with type string, values kept in declaration order.
  const Enumeration plain = Enumeration("TaskPriority").values({"low", "medium", "high", "critical"});
  EXPECT_EQ(
      schema_document(plain).dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","enum":["low","medium","high","critical"],)"
      R"("title":"TaskPriority","type":"string"})");

  // Every value documented: "oneOf" with one const branch per value carrying its description, and
  // no top-level "type".
  const Enumeration documented = Enumeration("CloseAction").value("ask", "Ask.").value("exit", "Quit.");
  EXPECT_EQ(schema_document(documented).dump(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","oneOf":[)"
            R"({"const":"ask","description":"Ask.","type":"string"},)"
            R"({"const":"exit","description":"Quit.","type":"string"}],"title":"CloseAction"})");

  // Mixed: the undocumented values are grouped into one "enum" branch placed first, then the
  // documented ones follow as const branches, even though "section" was declared before them.
  const Enumeration mixed =
      Enumeration("ExplorerNodeKind", "Kinds.").value("section", "Synthetic.").values({"folder", "doc"});
  EXPECT_EQ(schema_document(mixed).dump(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","description":"Kinds.","oneOf":[)"
            R"({"enum":["folder","doc"],"type":"string"},)"
            R"({"const":"section","description":"Synthetic.","type":"string"}],"title":"ExplorerNodeKind"})");

  // An optional reference to a documented enumeration takes the same anyOf-with-null form as any
  // other $ref.
  const Record holder = Record("Holder").field("close", Kind::optional(Kind::ref(documented)));
  EXPECT_EQ(schema_document(holder)["properties"]["close"].dump(),
            R"({"anyOf":[{"$ref":"#/$defs/CloseAction"},{"type":"null"}]})");
}

// Each shape becomes a "oneOf" branch copied from its record, with the tag added as a const string
// property; the tag leads "required", ahead of the record's own required fields, and the optional
// task_id stays out.
TEST(SchemaTest, TaggedRecordPutsTheTagFirst) {
  const Record change = Record("Change", "A change.")
                            .field("audit_id", Kind::string())
                            .field("task_id", Kind::optional(Kind::string()));
  const Record comment = Record("Comment", "A comment.").field("body", Kind::string());
  const TaggedRecord item =
      TaggedRecord("ActivityItem", "kind", "One item.").shape("change", change).shape("comment", comment);
  EXPECT_EQ(schema_document(item).dump(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","description":"One item.","oneOf":[)"
            R"({"description":"A change.","properties":{"audit_id":{"type":"string"},)"
            R"("kind":{"const":"change","type":"string"},"task_id":{"type":["string","null"]}},)"
            R"("required":["kind","audit_id"],"type":"object"},)"
            R"({"description":"A comment.","properties":{"body":{"type":"string"},)"
            R"("kind":{"const":"comment","type":"string"}},"required":["kind","body"],"type":"object"}],)"
            R"("title":"ActivityItem"})");
}

TEST(SchemaTest, StringTypeAndSharedDefinitions) {
  const StringType status("TaskStatus", "A status slug.");
  // Standing alone, a StringType becomes a string schema with its own title and description.
  EXPECT_EQ(schema_document(status).dump(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","description":"A status slug.",)"
            R"("title":"TaskStatus","type":"string"})");
  // A type used twice is defined once; nested references are collected too.
  const Record item = Record("Item").field("status", Kind::ref(status));
  // Item is referenced twice and TaskStatus both directly and from inside Item, so the test checks
  // that nested references are found and each name is defined once.
  const Record outer = Record("Outer")
                           .field("a", Kind::ref(item))
                           .field("b", Kind::list(Kind::ref(item)))
                           .field("s", Kind::ref(status));
  const json doc = schema_document(outer);
  // Definitions under "$defs" carry no title, and Item has no "description" member since none was
  // given.
  EXPECT_EQ(doc["$defs"].dump(),
            R"({"Item":{"properties":{"status":{"$ref":"#/$defs/TaskStatus"}},"required":["status"],)"
            R"("type":"object"},"TaskStatus":{"description":"A status slug.","type":"string"}})");
  // All three fields are required: a list of references is not optional and none has a default.
  EXPECT_EQ(doc["required"].dump(), R"(["a","b","s"])");
}

}  // namespace
}  // namespace vostrel::json
