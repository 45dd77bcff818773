// Facts about this build of the programs.
#pragma once

#include <string_view>

namespace vostrel::platform {

// The release version, shown by `vostrel-cli --version` and written into the
// log manifest.
inline constexpr std::string_view kAppVersion = "0.5.0";

}  // namespace vostrel::platform
