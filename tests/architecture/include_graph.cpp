/*
 * Reads the module layout of a source tree and checks it against the module rules.
 * read_source_tree fills one Folder per top-level folder with its program flag, its MODULE_DEPS
 * and each quoted include that names another existing folder. broken_rules walks these records and
 * gives one message per violation, ending with the cycles found by a depth-first walk. The map is
 * keyed by name, so walks and reports run in name order.
 */
#include "architecture/include_graph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <system_error>

namespace vostrel::architecture {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string, so it counts as empty rather than failing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_source(const fs::path& path) {
  const auto ext = path.extension();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

// The names of `set(MODULE_DEPS ...)`, comments and quotes dropped; none
// when the text has no such call.
std::optional<std::vector<std::string>> module_deps(const std::string& text) {
  std::string code;
  std::istringstream lines(text);
  // Each line is cut at its first '#', so commented-out calls and names are not read. The lines
  // are joined again so that a call may span lines, as in `set(MODULE_DEPS\n  b)`.
  for (std::string line; std::getline(lines, line);) code += line.substr(0, line.find('#')) + "\n";
  // Only the first call counts, and its arguments end at the first ')'; \b stops a longer name
  // such as MODULE_DEPS_X from matching.
  static const std::regex call(R"re(set\s*\(\s*MODULE_DEPS\b([^)]*)\))re");
  std::smatch match;
  if (!std::regex_search(code, match, call)) return std::nullopt;
  std::vector<std::string> names;
  std::istringstream words(match[1].str());
  for (std::string word; words >> word;) {
    // Stripping quotes turns `""` into an empty word that is skipped, so `set(MODULE_DEPS "")`
    // gives an empty list, distinct from the nullopt returned when there is no call.
    word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
    if (!word.empty()) names.push_back(word);
  }
  return names;
}

std::string manifest_of(const std::string& module) { return "src/" + module + "/module.cmake"; }

// One line per cycle of the declared graph, found by a depth-first walk in
// name order: each back edge closes the cycle on the walk's path.
void find_cycles(const std::map<std::string, Folder>& tree, std::vector<std::string>& out) {
  // OnPath marks the modules on the current walk's path, so meeting one again is a back edge; Done
  // modules are never walked again.
  enum class Mark { New, OnPath, Done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& module) {
    marks[module] = Mark::OnPath;
    path.push_back(module);
    for (const auto& dep : tree.at(module).declared.value_or(std::vector<std::string>{})) {
      // Self-declarations, unknown names and programs get their own messages in broken_rules and
      // are not walked here.
      if (dep == module || !tree.contains(dep) || tree.at(dep).is_program) continue;
      if (marks[dep] == Mark::OnPath) {
        // For a walk a -> b -> c where c declares a, path is [a, b, c], and the text becomes "a ->
        // b -> c -> a", naming c as the module that declares a.
        auto start = std::find(path.begin(), path.end(), dep);
        std::string cycle;
        for (auto it = start; it != path.end(); ++it) cycle += *it + " -> ";
        out.push_back("modules " + cycle + dep + " form a cycle in their module.cmake files (" + module +
                      " declares " + dep + "): move what they share into a module below them");
      } else if (marks[dep] == Mark::New) {
        visit(dep);
      }
    }
    path.pop_back();
    marks[module] = Mark::Done;
  };
  for (const auto& [name, folder] : tree) {
    if (!folder.is_program && marks[name] == Mark::New) visit(name);
  }
}

}  // namespace

std::map<std::string, Folder> read_source_tree(const fs::path& src, const std::set<std::string>& programs) {
  // Group 1 is the included path and group 2 its first folder. Only quoted paths whose first
  // folder is made of letters, digits and underscores match, so angle-bracket includes and bare
  // names like "flat.h" are skipped. Spaces before and after '#' are allowed.
  static const std::regex include(R"re(^\s*#\s*include\s*"(([A-Za-z0-9_]+)/[^"]*)")re");
  std::map<std::string, Folder> tree;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(src, ec)) {
    if (entry.is_directory()) tree.try_emplace(entry.path().filename().string());
  }
  for (auto& [name, folder] : tree) {
    folder.is_program = programs.contains(name);
    const fs::path manifest = src / name / "module.cmake";
    folder.has_manifest = fs::is_regular_file(manifest, ec);
    if (folder.has_manifest) folder.declared = module_deps(read_text(manifest));
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(src / name, ec)) {
      if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
    }
    // Sorting fixes the order of includes, and so of the reports, whatever order the directory
    // iterator yields.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::istringstream lines(read_text(file));
      int number = 0;
      for (std::string line; std::getline(lines, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        const std::string target_folder = match[2].str();
        // Includes of the file's own folder, or whose first component is not a folder of src, are
        // not recorded.
        if (target_folder == name || !fs::is_directory(src / target_folder, ec)) continue;
        folder.includes.push_back(
            {"src/" + fs::relative(file, src).generic_string(), number, match[1].str(), target_folder});
      }
    }
  }
  return tree;
}

std::vector<std::string> broken_rules(const std::map<std::string, Folder>& tree) {
  std::vector<std::string> out;
  for (const auto& [name, folder] : tree) {
    for (const auto& inc : folder.includes) {
      // This runs for program folders too, so one program including another program's file is also
      // reported.
      if (!tree.contains(inc.folder) || !tree.at(inc.folder).is_program) continue;
      out.push_back(inc.file + ":" + std::to_string(inc.line) + " includes \"" + inc.target +
                    "\", a file of the " + inc.folder + " program, which nothing else may use: move what " +
                    name + " needs into a module");
    }
    if (folder.is_program) continue;
    if (!folder.has_manifest) {
      out.push_back("module " + name + " has no " + manifest_of(name) +
                    ": add one with set(MODULE_DEPS ...) naming the modules it includes (\"\" for none)");
      continue;
    }
    if (!folder.declared) {
      out.push_back("module " + name + ": " + manifest_of(name) +
                    " has no set(MODULE_DEPS ...): add one naming the modules it includes (\"\" for none)");
      continue;
    }
    const std::set<std::string> declared(folder.declared->begin(), folder.declared->end());
    std::set<std::string> used;
    for (const auto& inc : folder.includes) {
      // insert returning false skips a folder already seen, so an undeclared module is reported
      // once, at its first include in file and line order. Program targets were reported above and
      // are left out of used.
      if (tree.at(inc.folder).is_program || !used.insert(inc.folder).second ||
          declared.contains(inc.folder)) {
        continue;
      }
      out.push_back("module " + name + ": " + inc.file + ":" + std::to_string(inc.line) + " includes \"" +
                    inc.target + "\" but " + manifest_of(name) + " does not declare " + inc.folder +
                    ": add " + inc.folder + " to its MODULE_DEPS (or drop the include)");
    }
    for (const auto& dep : *folder.declared) {
      if (dep == name) {
        out.push_back("module " + name + ": " + manifest_of(name) + " declares the module itself: remove " +
                      dep + " from its MODULE_DEPS");
      } else if (!tree.contains(dep) || tree.at(dep).is_program) {
        out.push_back("module " + name + ": " + manifest_of(name) + " declares " + dep +
                      ", which is not a module under src/: remove it from its MODULE_DEPS");
      } else if (!used.contains(dep)) {
        out.push_back("module " + name + ": " + manifest_of(name) + " declares " + dep +
                      " but no file under src/" + name + " includes \"" + dep + "/...\": remove " + dep +
                      " from its MODULE_DEPS");
      }
    }
  }
  find_cycles(tree, out);
  return out;
}

}  // namespace vostrel::architecture
