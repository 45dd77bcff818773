/*
 * Turns an atomic create that finds something already at the path into an INTERNAL error carrying
 * the caller's message.
 */
#include "ops/new_document.h"

#include <system_error>

#include "fs/atomic.h"

namespace vostrel::ops {

Status write_new_document(const std::filesystem::path& path, std::string_view bytes,
                          const std::string& exists_message) {
  auto written = fs::atomic::atomic_create(path, bytes);
  // Only file_exists is rewritten; success and every other failure pass through unchanged.
  if (!written && written.error().os_error() == std::errc::file_exists) {
    return fail(error::VostrelError::internal(exists_message));
  }
  return written;
}

}  // namespace vostrel::ops
