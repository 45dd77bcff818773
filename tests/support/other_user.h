// Running the program as another account than the tests' own: when the
// tests run as root, who may read and write any file whatever its
// permissions, a test that needs a permission to be refused runs the
// program as "nobody". Header-only.
#pragma once

#include <unistd.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vostrel::test {

// The account that runs the program when the tests run as root: "nobody".
inline constexpr ProgramRun::Account kNobody{65534, 65534};

inline bool running_as_root() { return ::geteuid() == 0; }

// A copy of a program in a folder of its own that every account can enter
// and run it from: the build folder may lie in a checkout that only its
// owner can enter (root's home folder, a folder made by mktemp -d). The
// program is linked statically, so the copy runs alone.
class ReachableProgram {
 public:
  explicit ReachableProgram(const std::filesystem::path& program)
      : path_(folder_.path() / program.filename()) {
    namespace fsys = std::filesystem;
    const auto all_enter = fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec |
                           fsys::perms::others_read | fsys::perms::others_exec;
    fsys::permissions(folder_.path(), all_enter);
    fsys::copy_file(program, path_);
    fsys::permissions(path_, all_enter);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  TempDir folder_;
  std::filesystem::path path_;
};

}  // namespace vostrel::test
