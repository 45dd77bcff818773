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

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-cli-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Never the user's own folders.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export VOSTREL_SETTINGS_PATH="$work/settings.json" VOSTREL_PLUGINS_DIR="$work/plugins"
export VOSTREL_LOG_DIR="$work/logs"
unset VOSTREL_LOG

project="$work/project"
"$setup" "$project"

# An $EPOCHREALTIME reading in microseconds. The clock is read without
# starting a process: forking `date` around each run added its own start-up
# to every sample.
to_us() {
  local t=$1
  echo $(( ${t%[.,]*} * 1000000 + 10#${t#*[.,]} ))
}

# Median of `runs` wall times (ms) of one run of the program with the given
# arguments, output discarded.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$cli" "$@" >/dev/null
    end=$EPOCHREALTIME
    times+=($(( $(to_us "$end") - $(to_us "$start") )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'
}

report() {
  local label=$1 goal=$2; shift 2
  local ms
  ms=$(median_ms --json --project "$project" "$@")
  local verdict=ok
  awk -v m="$ms" -v g="$goal" 'BEGIN { exit !(m >= g) }' && verdict="OVER GOAL"
  printf '%-24s median %7s ms  (goal < %s ms)  %s\n' "$label" "$ms" "$goal" "$verdict"
}

# The fixed cost of starting the program (loader, relocations), for reference.
printf '%-24s median %7s ms\n' "startup (--version)" "$(median_ms --version)"
report "task create" 10 task create --title "Benchmark task"
report "task show" 10 task show T-05000
report "task list --limit 50" 25 task list --limit 50
report "search" 25 search "login timeout"
