// The manifest rules. validate() applies them in a fixed order and stops at
// the first broken one; every error names the manifest's own id.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/error.h"
#include "plugins/types.h"

namespace vostrel::plugins::validate {

using error::PluginError;

// Limits of the rules (characters are Unicode scalars).
inline constexpr std::size_t kMaxIdChars = 64;
inline constexpr std::size_t kMaxNameChars = 120;
inline constexpr std::size_t kMaxVersionChars = 64;
inline constexpr std::size_t kMaxDescriptionChars = 1000;
inline constexpr std::size_t kMaxEntryChars = 200;
inline constexpr std::size_t kMaxListLength = 64;
inline constexpr std::size_t kMaxInputSchemaBytes = 32768;

// What a permission may name, as the caller's operation registry classes it.
enum class OpClass { Unknown, ReadOnly, Mutating };

// Operation name (matched byte for byte) to its class. The plugin rules hold
// no registry of their own: each caller passes one over the registry it uses.
using OpLookup = std::function<OpClass(std::string_view op_name)>;

// `id`'s ManifestParse error carrying `message`.
PluginError invalid(const std::string& id, std::string message);

// The text rule for field `field`: "{F} must be non-empty", "{F} must be at
// most {N} characters", "{F} may not contain control characters" (U+0000 to
// U+001F and U+007F to U+009F), in that order.
std::optional<PluginError> validate_len(const std::string& id, std::string_view field, std::string_view value,
                                        std::size_t max_chars);

// The text rule with 64, then "{F} must start with an ASCII letter or
// digit", then "{F} may contain only ASCII letters, digits, '-', '_' and '.'".
std::optional<PluginError> validate_identifier(const std::string& id, std::string_view field,
                                               std::string_view value);

// A relative path of a ".wasm" file: the text rule ("entry", 200), ASCII
// letters, digits, '-', '_', '.' and '/' only, not absolute, no "." (first)
// or ".." component, each component an identifier ("entry component"), the
// extension exactly "wasm".
std::optional<PluginError> validate_entry_path(const std::string& id, std::string_view entry);

// Every rule, in order: manifest_version 1; id; name; version; author,
// description and entry when set; at most 64 permissions, tools and panels;
// permissions naming operations that `op_classes` classes read-only
// (UnknownOp for Unknown, MutatingOp for Mutating); tools (name, description,
// input schema size, unique names); panels (id, label, not reserved, unique
// ids). Reads nothing from disk.
std::optional<PluginError> validate(const types::PluginManifest& manifest, const OpLookup& op_classes);

}  // namespace vostrel::plugins::validate
