#!/usr/bin/env bash
# Times the real vostrel-cli on a generated 10k-task project: the median wall
# time of 20 runs each of `task create`, `task show`, `task list --limit 50`
# and `search`. Goals: create and show under 10 ms, list and search under 25 ms.
#
#   bench/cli_bench.sh [build-folder]     (default: build)
#
# The build folder must hold vostrel-cli and bench/cli_setup_bench
# (cmake --build <folder> --target vostrel-cli cli_setup_bench).
set -euo pipefail

build=${1:-build}
cli=$(realpath "$build/vostrel-cli")
setup=$(realpath "$build/bench/cli_setup_bench")
runs=20

# shellcheck source=bench/bench_env.sh
source "$(dirname "$0")/bench_env.sh"
bench_sandbox cli-bench

project="$work/project"
"$setup" "$project"

# Median of `runs` wall times (ms) of one run of the program with the given
# arguments, output discarded.
median_run_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$cli" "$@" >/dev/null
    end=$EPOCHREALTIME
    times+=($(( $(to_us "$end") - $(to_us "$start") )))
  done
  median_ms 2 "${times[@]}"
}

report() {
  local label=$1 goal=$2; shift 2
  local ms
  ms=$(median_run_ms --json --project "$project" "$@")
  local verdict=ok
  awk -v m="$ms" -v g="$goal" 'BEGIN { exit !(m >= g) }' && verdict="OVER GOAL"
  printf '%-24s median %7s ms  (goal < %s ms)  %s\n' "$label" "$ms" "$goal" "$verdict"
}

# The fixed cost of starting the program (loader, relocations), for reference.
printf '%-24s median %7s ms\n' "startup (--version)" "$(median_run_ms --version)"
report "task create" 10 task create --title "Benchmark task"
report "task show" 10 task show T-05000
report "task list --limit 50" 25 task list --limit 50
report "search" 25 search "login timeout"
