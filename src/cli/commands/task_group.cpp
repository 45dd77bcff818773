// The `task` group itself; its subcommands register in their own files.
#include "cli/tree.h"

namespace vostrel::cli::commands::task {
namespace {

const tree::Registration kRegistration({.path = {"task"}, .order = 3, .about = "Task operations"});

}  // namespace
}  // namespace vostrel::cli::commands::task
