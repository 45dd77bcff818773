/*
 * Turns a captured exception into text by rethrowing it and catching std::bad_alloc before
 * std::exception, which it derives from, and wraps that text as an INTERNAL error.
 */
#include "error/exception.h"

#include <new>

namespace vostrel::error {

std::string exception_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return "unexpected failure";
  }
}

VostrelError from_exception(const std::exception_ptr& failure) {
  return VostrelError::internal(exception_text(failure));
}

}  // namespace vostrel::error
