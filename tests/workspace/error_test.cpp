// The texts of a failure to find or open a project, which both front ends show.
#include "workspace/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace vostrel::workspace {
namespace {

TEST(OpenErrorTest, KindsAndTexts) {
  struct Case {
    OpenError error;
    OpenError::Kind kind;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {OpenError::no_project("/home/u/x\xff"), OpenError::Kind::NoProject,
            "no project found at /home/u/x\xEF\xBF\xBD (and no `.vostrel/project.json` in any parent)"},
           {OpenError::io(std::error_code(ENOENT, std::generic_category())), OpenError::Kind::Io,
            "io error: No such file or directory (os error 2)"},
           {OpenError::core(VostrelError::parse("/p/project.json", "EOF")), OpenError::Kind::Core,
            "parse error in /p/project.json: EOF"},
       }) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.message(), c.text);
  }
}

}  // namespace
}  // namespace vostrel::workspace
