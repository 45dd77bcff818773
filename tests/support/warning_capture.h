// Collects the warnings the library raises (index::events) while it lives,
// and puts back the sink it replaced however the test leaves its scope.
// Header-only; include only from test programs that link the index module.
#pragma once

#include <vector>

#include "index/events.h"

namespace vostrel::test {

class WarningCapture {
 public:
  WarningCapture() {
    previous_ =
        index::events::set_warning_sink([this](const index::events::Warning& w) { warnings.push_back(w); });
  }
  ~WarningCapture() { index::events::set_warning_sink(previous_); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  std::vector<index::events::Warning> warnings;

 private:
  index::events::WarningSink previous_;
};

}  // namespace vostrel::test
