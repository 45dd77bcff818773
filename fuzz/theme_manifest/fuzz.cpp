// A project's theme file: any text is a theme or an error message, and a
// theme read is written and read back to the same theme. A size beyond the
// float range reads as infinity, which JSON writes as null: such themes only
// need to read back.
#include <cmath>
#include <optional>

#include "../fuzz_check.h"
#include "themes/types.h"

namespace {

namespace types = vostrel::themes::types;

bool finite(const std::optional<float>& v) { return !v || std::isfinite(*v); }

bool all_finite(const types::ThemeManifest& theme) {
  const bool motion = !theme.motion || finite(theme.motion->multiplier);
  const bool radii = !theme.radii || (finite(theme.radii->sm) && finite(theme.radii->md) &&
                                      finite(theme.radii->lg) && finite(theme.radii->xl));
  return motion && radii;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto theme = types::parse_manifest(vostrel::fuzz::as_text(data, size));
  if (!theme) return 0;
  auto again = types::parse_manifest(vostrel::json::encode(*theme).dump());
  vostrel::fuzz::check(again.has_value(), "a written theme reads back");
  if (all_finite(*theme)) vostrel::fuzz::check(*again == *theme, "a written theme reads back unchanged");
  return 0;
}
