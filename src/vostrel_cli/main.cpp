// vostrel-cli: the command-line program over the project tracker.
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  return vostrel::cli::run(arguments);
}
