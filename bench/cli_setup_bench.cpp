// Prepares the project that bench/cli_bench.sh and bench/scale_bench.sh time
// the real program on: a generated project (10k tasks and 1k documents unless
// told otherwise), made a vostrel project and fully indexed. With
// <focus-every> N, every N-th task belongs to the epic and the sprint "Focus"
// (2: half the tasks, the largest epic a listing reads).
//   cli_setup_bench <folder> [<tasks> <docs> [<focus-every>]]
//       (the folder must not hold a project yet)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "index/indexer.h"
#include "project/project.h"
#include "support/generate_project.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <folder> [<tasks> <docs> [<focus-every>]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  vostrel::bench::ProjectShape shape{.tasks = 10'000, .docs = 1'000, .seed = 42};
  if (argc >= 4) {
    shape.tasks = std::strtoull(argv[2], nullptr, 10);
    shape.docs = std::strtoull(argv[3], nullptr, 10);
  }
  if (argc == 5) shape.focus_every = std::strtoull(argv[4], nullptr, 10);
  try {
    vostrel::bench::generate_project(root, shape);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "generate: %s\n", failure.what());
    return 1;
  }
  // Created after the files so the task counter starts past them.
  auto project = vostrel::project::Project::init(root, "Bench");
  if (!project) {
    std::fprintf(stderr, "init: %s\n", project.error().message().c_str());
    return 1;
  }
  auto stats = vostrel::index::indexer::Indexer::index_new_project(*project);
  if (!stats) {
    std::fprintf(stderr, "reindex: %s\n", stats.error().message().c_str());
    return 1;
  }
  std::printf("indexed %u tasks, %u docs in %llu ms\n", stats->tasks, stats->docs,
              static_cast<unsigned long long>(stats->duration_ms));
  return 0;
}
