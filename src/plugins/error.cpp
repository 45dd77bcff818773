/*
 * Builds plugin errors from a kind and two texts, and renders their display text. Each factory
 * fixes the kind and stores its two arguments, in order, in first_ and second_. message() picks
 * the sentence by kind, so what each slot holds depends on the kind.
 */
#include "plugins/error.h"

namespace vostrel::plugins::error {

PluginError PluginError::io(std::string path, std::string source) {
  return PluginError(Kind::Io, std::move(path), std::move(source));
}
PluginError PluginError::manifest_parse(std::string id, std::string message) {
  return PluginError(Kind::ManifestParse, std::move(id), std::move(message));
}
PluginError PluginError::unknown_op(std::string id, std::string op) {
  return PluginError(Kind::UnknownOp, std::move(id), std::move(op));
}
PluginError PluginError::mutating_op(std::string id, std::string op) {
  return PluginError(Kind::MutatingOp, std::move(id), std::move(op));
}
PluginError PluginError::reserved_name(std::string id, std::string name) {
  return PluginError(Kind::ReservedName, std::move(id), std::move(name));
}
PluginError PluginError::runner_inactive(std::string plugin, std::string tool) {
  return PluginError(Kind::RunnerInactive, std::move(plugin), std::move(tool));
}

// The slots are placed into the sentence for the kind; e.g. unknown_op("demo", "fs.write") gives
// "plugin demo: requested unknown op `fs.write`".
std::string PluginError::message() const {
  switch (kind_) {
    case Kind::Io:
      return "io error at " + first_ + ": " + second_;
    case Kind::ManifestParse:
      return "plugin " + first_ + ": manifest parse failed: " + second_;
    case Kind::UnknownOp:
      return "plugin " + first_ + ": requested unknown op `" + second_ + "`";
    case Kind::MutatingOp:
      return "plugin " + first_ + ": op `" + second_ + "` is mutating and not allowed in v1";
    case Kind::ReservedName:
      return "plugin " + first_ + ": panel/tool id `" + second_ + "` collides with a reserved name";
    case Kind::RunnerInactive:
      return "plugin runner not active in v1 (plugin " + first_ + ", tool " + second_ + ")";
  }
  // Reached only for a kind value outside the named enumerators, and gives an empty text.
  return {};
}

}  // namespace vostrel::plugins::error
