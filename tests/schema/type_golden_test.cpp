// The exact file text of published type documents whose descriptions run
// over several lines: every member, every default and every description,
// byte for byte as formcast writes them.
#include <string>

#include <gtest/gtest.h>

#include "schema/bundle.h"
#include "schema/types.h"

namespace vostrel::schema::export_ {
namespace {

// Pairs a published type name with its exact expected text. Both members point at string literals
// with static storage, so the copies held by the parameter generator stay valid for the whole run.
struct Golden {
  // Must be a key of the type_schemas() map; it also becomes the suffix of the generated test
  // name, so it may hold only letters, digits and underscores.
  const char* name;
  // The whole file text, including the final newline after the closing brace.
  const char* text;
};

// ProjectFile as written. Member names sort at every level, so "$defs" precedes "$schema" ('d' <
// 's') and schema_version lists default, description, format, minimum, type in that order, while
// array values keep declared order, as the required list and the CustomFieldKind enum show.
// CustomFieldKind, reached only through CustomField, sits beside the other definitions in the
// single top-level "$defs". Descriptions keep "\n" and \" as escapes and non-ASCII characters such
// as ⇒ and … as raw UTF-8; empty defaults print inline as [] and {}. The json delimiter means only
// )json" ends the literal.
constexpr const char* kProjectFile = R"json({
  "$defs": {
    "Counters": {
      "description": "Per-kind sequence counters for short element ids. Each is the count of ids\nhanded out so far for that kind; the next id is `counter + 1`. Starting from\n`0` means the first task is `T-001`. Every field defaults to `0`, so legacy\nfiles (which omit the block) load as all-zero.",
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
    "CustomField": {
      "description": "Typed custom field defined per project. Values land in\n`TaskMetadata::extra[field.id]` and are stored in the YAML frontmatter.",
      "properties": {
        "id": {
          "type": "string"
        },
        "kind": {
          "$ref": "#/$defs/CustomFieldKind"
        },
        "label": {
          "type": "string"
        },
        "options": {
          "default": [],
          "items": {
            "type": "string"
          },
          "type": "array"
        },
        "required": {
          "default": false,
          "type": "boolean"
        }
      },
      "required": [
        "id",
        "label",
        "kind"
      ],
      "type": "object"
    },
    "CustomFieldKind": {
      "enum": [
        "text",
        "number",
        "date",
        "select",
        "checkbox"
      ],
      "type": "string"
    },
    "StatusDef": {
      "description": "One task status in the project's ordered workflow. Values land in\n`TaskMetadata.status` (the slug `id`) and are stored in the YAML frontmatter.\n`label`/`color`/`icon` are `None` for the built-in defaults, which the\nfrontend localizes + themes from the canonical id.",
      "properties": {
        "color": {
          "description": "Swatch/hex colour. `None` ⇒ built-in token for the id.",
          "type": [
            "string",
            "null"
          ]
        },
        "icon": {
          "description": "Material icon name. `None` ⇒ built-in icon for the id.",
          "type": [
            "string",
            "null"
          ]
        },
        "id": {
          "description": "Stable kebab-case slug written to frontmatter. The pinned anchors are\n`todo` (first) and `done` (last).",
          "type": "string"
        },
        "label": {
          "description": "User-facing label. `None` ⇒ the frontend falls back to the localized\nbuilt-in name for the id.",
          "type": [
            "string",
            "null"
          ]
        }
      },
      "required": [
        "id"
      ],
      "type": "object"
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "`project.json` v1 contract. The id and created_at are set at `Project::init` time and\nnever updated. `settings` and `custom_fields` are opaque to T-005 — later tasks\npopulate them.",
  "properties": {
    "counters": {
      "$ref": "#/$defs/Counters",
      "description": "Monotonic per-kind sequence counters backing the short human-readable\nelement ids (`T-001`, `EPIC-003`, …). Missing/empty in older files —\nadditive, so it does NOT bump the schema version (mirrors `image`)."
    },
    "created_at": {
      "format": "date-time",
      "type": "string"
    },
    "custom_fields": {
      "default": [],
      "items": {
        "$ref": "#/$defs/CustomField"
      },
      "type": "array"
    },
    "id": {
      "format": "uuid",
      "type": "string"
    },
    "image": {
      "description": "Project-relative path to the project's image/logo (forward-slash form,\ne.g. \"assets/project-image.png\"). None ⇒ fall back to initials/app default.",
      "type": [
        "string",
        "null"
      ]
    },
    "name": {
      "type": "string"
    },
    "schema_version": {
      "default": 1,
      "description": "Schema version of the on-disk file. Missing in older files; load treats it as `1`.",
      "format": "uint32",
      "minimum": 0,
      "type": "integer"
    },
    "settings": {
      "additionalProperties": true,
      "default": {},
      "type": "object"
    },
    "statuses": {
      "default": [],
      "description": "Ordered task-status workflow for this project. The first entry is the\n\"not-started\" anchor (stable id `todo`) and the last is the \"done\" anchor\n(stable id `done`); both can be relabelled but never lose those ids.\nEmpty (the default in older files) means \"use the canonical four\" —\nresolved by [`crate::project::Project::resolve_statuses`].",
      "items": {
        "$ref": "#/$defs/StatusDef"
      },
      "type": "array"
    }
  },
  "required": [
    "id",
    "name",
    "created_at"
  ],
  "title": "ProjectFile",
  "type": "object"
}
)json";

// TaskMetadata as written. The required list names ten members in declared order while properties
// stay alphabetical; fields outside it, such as due or sprint, are nullable through a ["string",
// "null"] type array and carry no default. parent_id wraps the EntityId reference in anyOf with
// null, whereas id refers to it directly. EntityId and TaskStatus are plain string definitions
// with only a description, TaskPriority is a four-value enum, and blank lines inside descriptions
// appear as "\n\n". extra accepts any members through additionalProperties true, and story_points
// is a uint32 integer that may be null.
constexpr const char* kTaskMetadata = R"json({
  "$defs": {
    "Attachment": {
      "description": "One file attached to a task. Bytes live under\n`<root>/attachments/<task_id>/<attachment_id>__<filename>`; this struct\nis what travels in the task frontmatter so the link is portable with the\nproject. Added/removed via the `task.attachment.add` / `task.attachment.remove`\nops, never by `task.update`.",
      "properties": {
        "added_at": {
          "format": "date-time",
          "type": "string"
        },
        "added_by": {
          "type": "string"
        },
        "content_type": {
          "type": [
            "string",
            "null"
          ]
        },
        "filename": {
          "type": "string"
        },
        "id": {
          "format": "uuid",
          "type": "string"
        },
        "rel_path": {
          "type": "string"
        },
        "size_bytes": {
          "format": "uint64",
          "minimum": 0,
          "type": "integer"
        }
      },
      "required": [
        "id",
        "filename",
        "rel_path",
        "size_bytes",
        "added_by",
        "added_at"
      ],
      "type": "object"
    },
    "ChecklistItem": {
      "description": "One row in a task's checklist. Stored inline in the task frontmatter so\nit travels with the file and round-trips cleanly. Indexer mirrors into\nthe `task_checklist` table for fast aggregate queries (`N done of M`).",
      "properties": {
        "completed_at": {
          "format": "date-time",
          "type": [
            "string",
            "null"
          ]
        },
        "done": {
          "default": false,
          "type": "boolean"
        },
        "id": {
          "format": "uuid",
          "type": "string"
        },
        "text": {
          "type": "string"
        }
      },
      "required": [
        "id",
        "text"
      ],
      "type": "object"
    },
    "EntityId": {
      "description": "A task / epic / sprint / milestone identifier.\n\nSerialised as a bare string, byte-identical to the older UUID-string form, and\ndisplayed as that same bare string, so file names built from identifiers\n(`{id}.md`) keep their form.",
      "type": "string"
    },
    "TaskPriority": {
      "enum": [
        "low",
        "medium",
        "high",
        "critical"
      ],
      "type": "string"
    },
    "TaskStatus": {
      "description": "A task's status, stored as its stable kebab-case slug.\n\nStatuses are user-customizable per project (see [`crate::project::StatusDef`]),\nso this is a thin `String` newtype rather than a fixed enum. Two slugs are\n**pinned anchors** with permanent semantic meaning regardless of their display\nlabel: `todo` (the first / not-started status) and `done` (the last / terminal\nstatus). Backend \"is it done?\" logic keys on [`TaskStatus::is_done`], so it keeps\nworking no matter how the middle of the workflow is customized.\n\nSerialised as a bare string, byte-identical to the older kebab-case enum, so\nstored task files and the desktop front end's messages are unchanged.",
      "type": "string"
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "Typed task frontmatter. Unknown keys collect into [`TaskMetadata::extra`].\n\nField order matches the byte-stable serialisation order in\n[`serialize_taskfile`]. New fields slot in at deliberate positions\nrather than always at the end so on-disk files stay readable.",
  "properties": {
    "assignees": {
      "items": {
        "type": "string"
      },
      "type": "array"
    },
    "attachments": {
      "items": {
        "$ref": "#/$defs/Attachment"
      },
      "type": "array"
    },
    "checklist": {
      "items": {
        "$ref": "#/$defs/ChecklistItem"
      },
      "type": "array"
    },
    "completed_at": {
      "format": "date-time",
      "type": [
        "string",
        "null"
      ]
    },
    "created_at": {
      "format": "date-time",
      "type": [
        "string",
        "null"
      ]
    },
    "depends_on": {
      "items": {
        "type": "string"
      },
      "type": "array"
    },
    "description": {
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
    "epic": {
      "type": [
        "string",
        "null"
      ]
    },
    "estimated_completion": {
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
      "$ref": "#/$defs/EntityId"
    },
    "order": {
      "type": [
        "string",
        "null"
      ]
    },
    "parent_id": {
      "anyOf": [
        {
          "$ref": "#/$defs/EntityId"
        },
        {
          "type": "null"
        }
      ]
    },
    "priority": {
      "$ref": "#/$defs/TaskPriority"
    },
    "project": {
      "type": [
        "string",
        "null"
      ]
    },
    "sprint": {
      "type": [
        "string",
        "null"
      ]
    },
    "start_date": {
      "format": "date",
      "type": [
        "string",
        "null"
      ]
    },
    "status": {
      "$ref": "#/$defs/TaskStatus"
    },
    "story_points": {
      "format": "uint32",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "tags": {
      "items": {
        "type": "string"
      },
      "type": "array"
    },
    "title": {
      "type": "string"
    },
    "updated_at": {
      "format": "date-time",
      "type": [
        "string",
        "null"
      ]
    }
  },
  "required": [
    "id",
    "title",
    "status",
    "priority",
    "tags",
    "assignees",
    "depends_on",
    "checklist",
    "attachments",
    "extra"
  ],
  "title": "TaskMetadata",
  "type": "object"
}
)json";

// AppSettings as written: no top-level description and no required list, since each property
// either has a default or is nullable. Nested defaults are written out in full, so the
// notifications default repeats the category and quiet-hours defaults that NotificationSettings
// also carries, and a $ref sits beside default and description. TraySettings requires both its
// fields, yet the tray property defaults them to "ask" and true. The CloseAction definition equals
// the published CloseAction document without its $schema and title, and lead_days shows the uint8
// bound of 255.
constexpr const char* kAppSettings = R"json({
  "$defs": {
    "AvatarTone": {
      "description": "The five avatar accent tones offered in the first-run wizard + Settings.\nEach tone maps onto the desktop app's category colour palette (its `--cat-*` variables) through a selector on the avatar's `data-tone` attribute.",
      "enum": [
        "blue",
        "teal",
        "amber",
        "rose",
        "violet"
      ],
      "type": "string"
    },
    "CloseAction": {
      "oneOf": [
        {
          "const": "ask",
          "description": "Ask the user via the first-time-close prompt.",
          "type": "string"
        },
        {
          "const": "exit",
          "description": "Quit the process.",
          "type": "string"
        },
        {
          "const": "minimize",
          "description": "Hide the window; keep the app running in the tray.",
          "type": "string"
        }
      ]
    },
    "Identity": {
      "properties": {
        "avatar_tone": {
          "$ref": "#/$defs/AvatarTone",
          "default": "blue",
          "description": "Avatar accent tone used by UI affordances (sidebar avatar, comment\nauthorship chips). Back-compat: settings.json written before this field\nexisted deserialize to the default tone."
        },
        "display_name": {
          "type": "string"
        },
        "id": {
          "description": "Short, slug-style user id. Used as the value stored inside\neach task's `assignees: [...]` list.",
          "type": "string"
        }
      },
      "required": [
        "id",
        "display_name"
      ],
      "type": "object"
    },
    "Language": {
      "description": "Supported UI languages. Keep this list in step with the desktop app's `Lang`\nunion in `desktop/src/i18n/lang.ts` and with its locale bundles under\n`desktop/src/i18n/locales/`.",
      "enum": [
        "en",
        "fr",
        "ko"
      ],
      "type": "string"
    },
    "NotificationCategories": {
      "properties": {
        "ai": {
          "default": true,
          "type": "boolean"
        },
        "assignment": {
          "default": true,
          "type": "boolean"
        },
        "due_soon": {
          "default": true,
          "type": "boolean"
        },
        "mentions": {
          "default": true,
          "type": "boolean"
        },
        "overdue": {
          "default": true,
          "type": "boolean"
        },
        "plugin": {
          "default": true,
          "type": "boolean"
        },
        "sprint": {
          "default": true,
          "type": "boolean"
        },
        "updates": {
          "default": true,
          "type": "boolean"
        }
      },
      "type": "object"
    },
    "NotificationSettings": {
      "properties": {
        "categories": {
          "$ref": "#/$defs/NotificationCategories",
          "default": {
            "ai": true,
            "assignment": true,
            "due_soon": true,
            "mentions": true,
            "overdue": true,
            "plugin": true,
            "sprint": true,
            "updates": true
          }
        },
        "enabled": {
          "default": false,
          "type": "boolean"
        },
        "lead_days": {
          "default": 1,
          "format": "uint8",
          "maximum": 255,
          "minimum": 0,
          "type": "integer"
        },
        "quiet_hours": {
          "$ref": "#/$defs/QuietHoursSettings",
          "default": {
            "enabled": false,
            "end": "07:00",
            "start": "22:00"
          }
        },
        "sound": {
          "default": true,
          "type": "boolean"
        }
      },
      "type": "object"
    },
    "QuietHoursSettings": {
      "properties": {
        "enabled": {
          "default": false,
          "type": "boolean"
        },
        "end": {
          "default": "07:00",
          "type": "string"
        },
        "start": {
          "default": "22:00",
          "type": "string"
        }
      },
      "type": "object"
    },
    "StartupSettings": {
      "description": "Startup-with-OS behavior. `launch_silent` is only meaningful when\n`launch_at_login` is true — when both are set the autostart entry\nfires the binary with `--silent` so the window stays hidden and only\nthe tray icon is visible.",
      "properties": {
        "launch_at_login": {
          "default": false,
          "type": "boolean"
        },
        "launch_silent": {
          "default": false,
          "type": "boolean"
        }
      },
      "type": "object"
    },
    "TraySettings": {
      "description": "Tray + window-close behavior.",
      "properties": {
        "close_action": {
          "$ref": "#/$defs/CloseAction"
        },
        "enabled": {
          "type": "boolean"
        }
      },
      "required": [
        "enabled",
        "close_action"
      ],
      "type": "object"
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "properties": {
    "auto_update": {
      "default": true,
      "description": "Auto-check GitHub Releases for a newer version on launch. Defaults to\n`true` (matches the long-standing frontend default); persisted once the\nuser toggles it in Settings → Updates or the first-run wizard.",
      "type": "boolean"
    },
    "language": {
      "anyOf": [
        {
          "$ref": "#/$defs/Language"
        },
        {
          "type": "null"
        }
      ],
      "description": "Preferred UI language. `None` = \"use the OS locale on next boot\".\nOnce the user picks a value in Settings (or first-run OS detection\nresolves), this is persisted explicitly."
    },
    "me": {
      "anyOf": [
        {
          "$ref": "#/$defs/Identity"
        },
        {
          "type": "null"
        }
      ]
    },
    "notifications": {
      "$ref": "#/$defs/NotificationSettings",
      "default": {
        "categories": {
          "ai": true,
          "assignment": true,
          "due_soon": true,
          "mentions": true,
          "overdue": true,
          "plugin": true,
          "sprint": true,
          "updates": true
        },
        "enabled": false,
        "lead_days": 1,
        "quiet_hours": {
          "enabled": false,
          "end": "07:00",
          "start": "22:00"
        },
        "sound": true
      },
      "description": "Desktop notification routing. Master opt-in is intentionally false by\ndefault; category defaults are ready once the user grants OS permission."
    },
    "preview_features": {
      "default": false,
      "description": "Master \"show preview features\" toggle. When false (default), surfaces\nthat don't yet have wired backends — Editor/Files/Backup/AI/Integrations/\nNotifications-master/Account/Advanced-experiments — render their stub\nchrome but the controls are locked. Opt-in so users only see what\nactually works in 1.0.",
      "type": "boolean"
    },
    "startup": {
      "$ref": "#/$defs/StartupSettings",
      "default": {
        "launch_at_login": false,
        "launch_silent": false
      }
    },
    "tray": {
      "$ref": "#/$defs/TraySettings",
      "default": {
        "close_action": "ask",
        "enabled": true
      }
    }
  },
  "title": "AppSettings",
  "type": "object"
}
)json";

// ActivityItem as written: a tagged union with no top-level type, properties or "$defs". Each of
// the three oneOf branches is an object whose required kind is a const string, "change", "comment"
// or "epic_change", which is what tells the branches apart. task_id and task_title appear in the
// first two branches as nullable strings outside their required lists; the third branch has
// neither. Top-level members still sort, giving $schema, description, oneOf, title, and diffs
// accepts any object through additionalProperties true.
constexpr const char* kActivityItem = R"json({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "One item in the merged activity stream. Tagged JSON so the UI can\nbranch on `kind` without sniffing fields. Sorted timestamp-desc by the op.\n\nThe `task_id`/`task_title` fields on `Change`/`Comment` are only populated\nby the cross-task `epic.activity` feed; for `task.activity` they stay\n`None` (and are skipped when serializing), leaving that op's output shape\nunchanged.",
  "oneOf": [
    {
      "description": "A `task.update` mutation, with structured per-field diff.",
      "properties": {
        "actor": {
          "type": "string"
        },
        "audit_id": {
          "type": "string"
        },
        "diffs": {
          "additionalProperties": true,
          "type": "object"
        },
        "fields_changed": {
          "items": {
            "type": "string"
          },
          "type": "array"
        },
        "kind": {
          "const": "change",
          "type": "string"
        },
        "op_name": {
          "type": "string"
        },
        "task_id": {
          "type": [
            "string",
            "null"
          ]
        },
        "task_title": {
          "type": [
            "string",
            "null"
          ]
        },
        "timestamp": {
          "type": "string"
        }
      },
      "required": [
        "kind",
        "audit_id",
        "op_name",
        "actor",
        "timestamp",
        "fields_changed",
        "diffs"
      ],
      "type": "object"
    },
    {
      "description": "A comment posted on the task.",
      "properties": {
        "author": {
          "type": "string"
        },
        "body": {
          "type": "string"
        },
        "comment_id": {
          "type": "string"
        },
        "kind": {
          "const": "comment",
          "type": "string"
        },
        "task_id": {
          "type": [
            "string",
            "null"
          ]
        },
        "task_title": {
          "type": [
            "string",
            "null"
          ]
        },
        "timestamp": {
          "type": "string"
        },
        "updated_at": {
          "type": [
            "string",
            "null"
          ]
        }
      },
      "required": [
        "kind",
        "comment_id",
        "author",
        "body",
        "timestamp"
      ],
      "type": "object"
    },
    {
      "description": "An audit event on the epic file itself (`epic.create|update|delete`).\nOnly emitted by the `epic.activity` feed.",
      "properties": {
        "actor": {
          "type": "string"
        },
        "audit_id": {
          "type": "string"
        },
        "kind": {
          "const": "epic_change",
          "type": "string"
        },
        "op_name": {
          "type": "string"
        },
        "timestamp": {
          "type": "string"
        }
      },
      "required": [
        "kind",
        "audit_id",
        "op_name",
        "actor",
        "timestamp"
      ],
      "type": "object"
    }
  ],
  "title": "ActivityItem"
}
)json";

// ExplorerNode as written. children refers to the whole document through "#", so the tree recurses
// without a definition of its own name. metadata has only a description and so accepts any JSON
// value, yet it is required. kind refers to ExplorerNodeKind, whose oneOf keeps thirteen
// undescribed values in one enum branch and gives the described "section" value its own const
// branch. size_bytes pairs the uint64 format and minimum 0 with a nullable integer type, and the
// five required names keep their declared order.
constexpr const char* kExplorerNode = R"json({
  "$defs": {
    "ExplorerNodeKind": {
      "description": "Kind discriminant for a node in the unified workspace tree returned by\n`explorer.tree`. Covers the synthetic `Section` grouping nodes, the four\nfirst-class entities, task attachments, real docs folders/files, plus the\nextension-classified leaf kinds the details pane uses to pick an icon.",
      "oneOf": [
        {
          "enum": [
            "folder",
            "doc",
            "task",
            "epic",
            "sprint",
            "milestone",
            "image",
            "video",
            "pdf",
            "csv",
            "code",
            "file",
            "attachment"
          ],
          "type": "string"
        },
        {
          "const": "section",
          "description": "Synthetic top-level grouping (Tasks / Epics / Sprints / Milestones / Docs).",
          "type": "string"
        }
      ]
    }
  },
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "description": "One node in the unified workspace tree.",
  "properties": {
    "children": {
      "items": {
        "$ref": "#"
      },
      "type": "array"
    },
    "created_at": {
      "type": [
        "string",
        "null"
      ]
    },
    "id": {
      "description": "UUID for task/epic/sprint/milestone/attachment nodes; `None` otherwise.",
      "type": [
        "string",
        "null"
      ]
    },
    "kind": {
      "$ref": "#/$defs/ExplorerNodeKind"
    },
    "metadata": {
      "description": "Kind-specific fields the details pane reads."
    },
    "name": {
      "type": "string"
    },
    "rel_path": {
      "description": "For docs folders/files this is the docs-relative path; for entities it is\n`\"tasks/<id>\"` | `\"epics/<id>\"` | `\"sprints/<id>\"` | `\"milestones/<id>\"`;\nfor sections it is the bare section id (`\"tasks\"`, `\"docs\"`, …).",
      "type": "string"
    },
    "size_bytes": {
      "format": "uint64",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "status": {
      "type": [
        "string",
        "null"
      ]
    },
    "title": {
      "type": [
        "string",
        "null"
      ]
    },
    "updated_at": {
      "type": [
        "string",
        "null"
      ]
    }
  },
  "required": [
    "name",
    "rel_path",
    "kind",
    "metadata",
    "children"
  ],
  "title": "ExplorerNode",
  "type": "object"
}
)json";

// Value-parameterised fixture with no state of its own; each instance receives one Golden through
// GetParam().
class TypeDocumentGolden : public ::testing::TestWithParam<Golden> {};

// Each instance checks one type document against its expected text, and the generated test name
// says which type failed.
TEST_P(TypeDocumentGolden, FileTextIsExact) {
  // The catalogue is built on first use and kept in a function-local static shared by all five
  // instances; the language makes that first initialisation thread-safe, and later instances reuse
  // it instead of building it again.
  static const auto types = type_schemas();
  // A reference to the current parameter, valid for as long as the test body runs.
  const Golden& golden = GetParam();
  // ASSERT returns from the test when the name is absent, so at() below never throws for a missing
  // key and the failure reads as an unknown type rather than an exception.
  ASSERT_TRUE(types.contains(golden.name));
  // Compares serialised text, not parsed JSON, so member order, indentation, escape style, raw
  // UTF-8 and the trailing newline all count; structural equality alone would miss a change in any
  // of them. file_text is the same function the OpenAPI skeleton test compares against its
  // expected text.
  EXPECT_EQ(file_text(types.at(golden.name)), golden.text);
}

// Instantiates one test per Golden under the prefix Documents; the lambda names each after its
// type, giving names such as Documents/TypeDocumentGolden.FileTextIsExact/ProjectFile. Generated
// names must be unique and made of letters, digits and underscores, so a repeated or dotted type
// name makes registration fail. Covering another document needs only a new constant and one more
// Golden entry here.
INSTANTIATE_TEST_SUITE_P(Documents, TypeDocumentGolden,
                         ::testing::Values(Golden{"ProjectFile", kProjectFile},
                                           Golden{"TaskMetadata", kTaskMetadata},
                                           Golden{"AppSettings", kAppSettings},
                                           Golden{"ActivityItem", kActivityItem},
                                           Golden{"ExplorerNode", kExplorerNode}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vostrel::schema::export_
