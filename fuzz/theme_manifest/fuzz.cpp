// A project's theme file: any text is a theme or an error message, and a
// theme read is written and read back to the same theme.
#include "../fuzz_check.h"
#include "themes/types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace types = vostrel::themes::types;
  auto theme = types::parse_manifest(vostrel::fuzz::as_text(data, size));
  if (!theme) return 0;
  auto again = types::parse_manifest(vostrel::json::encode(*theme).dump());
  vostrel::fuzz::check(again.has_value(), "a written theme reads back");
  vostrel::fuzz::check(*again == *theme, "a written theme reads back unchanged");
  return 0;
}
