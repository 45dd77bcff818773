// The errors of the plugin subsystem. Their display texts are what a plugin
// listing shows for an invalid plugin and what the tool server answers to a
// refused plugin tool call.
#pragma once

#include <string>

namespace vostrel::plugins::error {

class PluginError {
 public:
  // Declaration order is the order of the variants.
  enum class Kind { Io, ManifestParse, UnknownOp, MutatingOp, ReservedName, RunnerInactive };

  // "io error at {path}: {source}" (`source`: the operating-system error text).
  static PluginError io(std::string path, std::string source);
  // "plugin {id}: manifest parse failed: {message}": every manifest rule.
  static PluginError manifest_parse(std::string id, std::string message);
  // "plugin {id}: requested unknown op `{op}`"
  static PluginError unknown_op(std::string id, std::string op);
  // "plugin {id}: op `{op}` is mutating and not allowed in v1"
  static PluginError mutating_op(std::string id, std::string op);
  // "plugin {id}: panel/tool id `{name}` collides with a reserved name"
  static PluginError reserved_name(std::string id, std::string name);
  // "plugin runner not active in v1 (plugin {plugin}, tool {tool})"
  static PluginError runner_inactive(std::string plugin, std::string tool);

  Kind kind() const { return kind_; }
  // The display text.
  std::string message() const;

 private:
  PluginError(Kind kind, std::string first, std::string second)
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind_;
  std::string first_;   // path, id or plugin
  std::string second_;  // source, message, op, name or tool
};

}  // namespace vostrel::plugins::error
