/*
 * Formats an error code from strerror of its number, whatever the code's category.
 */
#include "error/os_error.h"

#include <cstring>

#include <fmt/format.h>

namespace vostrel::error {

std::string os_error_text(std::error_code error) {
  return fmt::format("{} (os error {})", std::strerror(error.value()), error.value());
}

}  // namespace vostrel::error
