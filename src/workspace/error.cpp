/*
 * Builds each OpenError through a named constructor that fills only the field its kind reads, and
 * message() switches on the kind to pick that field, so the other fields stay at their defaults.
 */
#include "workspace/error.h"

#include <fmt/format.h>

#include "error/os_error.h"
#include "unicode/unicode.h"

namespace vostrel::workspace {

OpenError OpenError::no_project(const std::filesystem::path& start) {
  OpenError e(Kind::NoProject);
  e.start_ = unicode::lossy_utf8(start.native());
  return e;
}

OpenError OpenError::io(std::error_code error) {
  OpenError e(Kind::Io);
  e.io_ = error;
  return e;
}

OpenError OpenError::core(VostrelError error) {
  OpenError e(Kind::Core);
  e.core_ = std::move(error);
  return e;
}

std::string OpenError::message() const {
  switch (kind_) {
    case Kind::NoProject:
      return fmt::format("no project found at {} (and no `.vostrel/project.json` in any parent)", start_);
    case Kind::Io:
      return "io error: " + error::os_error_text(io_);
    case Kind::Core:
      // Only core() creates Kind::Core, and it always fills core_, so this dereference has a
      // value.
      return core_->message();
  }
  return {};
}

}  // namespace vostrel::workspace
