/*
 * Turns an actor into the text written into audit entries by visiting its variant with one lambda
 * for each alternative.
 */
#include "ops/actor.h"

namespace vostrel::ops::actor {

namespace {
// Merges the lambdas into one callable so std::visit picks the one for the held alternative;
// leaving one out fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
}  // namespace

std::string Actor::as_audit_string() const {
  return std::visit(Overloaded{
                        [](const Ui&) { return std::string("ui"); },
                        [](const Cli&) { return std::string("cli"); },
                        [](const Mcp& m) { return "mcp:" + m.client; },
                        [](const Plugin& p) { return "plugin:" + p.id; },
                    },
                    value);
}

}  // namespace vostrel::ops::actor
