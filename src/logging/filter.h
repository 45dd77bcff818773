// Which events pass: a list of directives such as "info,vostrel=debug".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/level.h"

namespace vostrel::logging {

class Filter {
 public:
  // Parses comma-separated directives, each a level ("warn"), a target prefix
  // ("vostrel::index", every level) or both ("vostrel=debug"); levels are
  // trace, debug, info, warn, error and off, in any case. Blanks around a
  // directive are ignored. Nothing when any directive is malformed or the
  // text holds no directive at all.
  static std::optional<Filter> parse(std::string_view text);

  // The filter of a process: $VOSTREL_LOG when it parses, else
  // "info,vostrel=debug".
  static Filter from_environment();

  // Whether an event passes: the directive with the longest target that is a
  // prefix of `target` decides, else the bare level directive; with neither
  // the event is dropped.
  bool enabled(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;          // empty for a bare level
    std::optional<Level> level;  // the least severe level let through; none for "off"
  };
  std::vector<Directive> directives_;
};

}  // namespace vostrel::logging
