// The text of an operating-system error, as every error type shows it.
#pragma once

#include <string>
#include <system_error>

namespace vostrel::error {

// "{strerror text} (os error {number})", e.g. "Broken pipe (os error 32)".
std::string os_error_text(std::error_code error);

}  // namespace vostrel::error
