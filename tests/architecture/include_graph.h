// The module rules of src/, read from the sources: every folder is a module
// (a static library with a module.cmake naming the modules it includes)
// unless it is one of the program folders, which may include any module.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vostrel::architecture {

// One `#include "<folder>/..."` naming a folder of src/ other than the
// including file's own.
struct Include {
  std::string file;    // e.g. "src/mcp/context.cpp"
  int line = 0;        // 1-based
  std::string target;  // e.g. "workspace/open.h"
  std::string folder;  // e.g. "workspace"
};

struct Folder {
  bool is_program = false;
  bool has_manifest = false;  // src/<name>/module.cmake exists
  // The names of its set(MODULE_DEPS ...) in written order; none without one.
  std::optional<std::vector<std::string>> declared;
  std::vector<Include> includes;  // in file and line order
};

// Every folder directly under `src`, by name; the names in `programs` are
// program folders. Sources are the *.h, *.hpp, *.cpp and *.cc files at any
// depth; an unreadable file counts as empty.
std::map<std::string, Folder> read_source_tree(const std::filesystem::path& src,
                                               const std::set<std::string>& programs);

// Every broken rule, one line each naming the module, the file or include and
// the fix: a module without module.cmake or without MODULE_DEPS in it; a
// declared name that is not a module; an include of another module that is
// not declared (reported at its first include); a declared module that no
// file includes; any include of a program's files from another folder; each
// cycle of the declared graph. Empty when the tree keeps the rules.
std::vector<std::string> broken_rules(const std::map<std::string, Folder>& tree);

}  // namespace vostrel::architecture
