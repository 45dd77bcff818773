// The error of a failure that arrived as an exception where an error value
// was due (memory exhausted, a library's throw): what a thread hands back to
// the one waiting for it, and what a front end's last resort shows.
#pragma once

#include <exception>
#include <string>

#include "error/error.h"

namespace vostrel::error {

// The text of `failure` (which holds an exception): "out of memory" for
// std::bad_alloc, the text of any other std::exception,
// "unexpected failure" for anything else thrown.
std::string exception_text(const std::exception_ptr& failure);

// INTERNAL with exception_text(failure).
VostrelError from_exception(const std::exception_ptr& failure);

}  // namespace vostrel::error
