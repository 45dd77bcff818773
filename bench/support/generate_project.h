// A generator of realistic project folders for the benchmarks: task files in
// the exact task file format (written by the task writer) with front matter,
// checklists, tags, links and bodies, and free Markdown documents in nested
// folders. The same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vostrel::bench {

struct ProjectShape {
  std::size_t tasks = 10'000;
  std::size_t docs = 1'000;
  std::uint32_t seed = 42;
  // When not 0, every focus_every-th task (T-000n with n a multiple) names
  // the epic and the sprint called "Focus" instead of its drawn ones.
  std::size_t focus_every = 0;
};

struct GeneratedProject {
  std::filesystem::path root;
  std::vector<std::filesystem::path> task_files;  // <root>/tasks/T-00001.md, ...
  std::vector<std::filesystem::path> doc_files;   // <root>/docs/<area>/<slug>.md
};

// Writes the project's task and document files under `root` (created when
// missing; existing files of the same names are replaced). Throws
// std::runtime_error when a file cannot be written.
GeneratedProject generate_project(const std::filesystem::path& root, const ProjectShape& shape = {});

}  // namespace vostrel::bench
