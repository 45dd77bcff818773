// Who runs an operation; written into audit entries as its audit text.
#pragma once

#include <string>
#include <variant>

namespace vostrel::ops::actor {

// The desktop front end (never built by the delivered programs).
struct Ui {};
// The command line.
struct Cli {};
// The tool server, with the connected client's name.
struct Mcp {
  std::string client;
};
// A plugin's tool call, with the plugin's id.
struct Plugin {
  std::string id;
};

struct Actor {
  std::variant<Ui, Cli, Mcp, Plugin> value;

  static Actor ui() { return Actor{Ui{}}; }
  static Actor cli() { return Actor{Cli{}}; }
  static Actor mcp(std::string client) { return Actor{Mcp{std::move(client)}}; }
  static Actor plugin(std::string id) { return Actor{Plugin{std::move(id)}}; }

  // "ui", "cli", "mcp:" + client or "plugin:" + id; the carried text is
  // inserted verbatim (no escaping, trimming or emptiness check).
  std::string as_audit_string() const;
};

}  // namespace vostrel::ops::actor
