#!/usr/bin/env bash
# Configures and builds vostrel into build/: everything, or with --programs
# only vostrel-cli and formcast (no tests, no benchmarks). Further arguments
# go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--programs" ]; then
  shift
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOSTREL_TESTS=OFF -DVOSTREL_BENCH=OFF "$@" >/dev/null
  cmake --build build --target vostrel-cli formcast
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOSTREL_TESTS=ON -DVOSTREL_BENCH=ON "$@" >/dev/null
  cmake --build build
fi
