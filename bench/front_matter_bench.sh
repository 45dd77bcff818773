#!/usr/bin/env bash
# Times the real vostrel-cli on a project holding one task file whose front
# matter is within the byte bound but huge in nodes, or in the text its
# aliases copy, and prints for each
# reader of it (`task show`, `init` of a folder holding it, the rebuild and
# the resource listing of the tool server, `template list` with it as a task
# template) the wall time and the peak resident size. Goal: each such file is
# refused (the front matter's node budget, or the budget of text its anchors
# and aliases copy) in under a second and a few hundred MB, whatever its
# size: what remains is reading its bytes.
#
#   bench/front_matter_bench.sh [build-folder] [cases]
#       (defaults: build, cases "flow-64MiB flow-4M block-map-2M alias-90k":
#       a flow sequence filling a 64 MiB file, one of 4 million items, a
#       block map of 2 million keys, a 16 KB text anchored once and listed
#       through 90,000 aliases, 1.4 GB once copied)
#
# The build folder must hold vostrel-cli. Each run is held to 4 GiB of
# address space, so that a reader without the budget fails rather than takes
# the machine.
set -euo pipefail

build=${1:-build}
read -r -a cases <<<"${2:-flow-64MiB flow-4M block-map-2M alias-90k}"
cli=$(realpath "$build/vostrel-cli")
[[ -x /usr/bin/time ]] || { echo "front_matter_bench: needs GNU time (/usr/bin/time)" >&2; exit 2; }

# shellcheck source=bench/bench_env.sh
source "$(dirname "$0")/bench_env.sh"
bench_sandbox front-matter-bench

readonly goal_s=1 goal_mb=300 cap_kib=$((4 << 20))

# The task file T-001 with the case's front matter, on standard output.
hostile_task() {
  printf -- '---\nid: T-001\ntitle: Hostile\n'
  case $1 in
    flow-64MiB)  # fills the file up to 64 MiB exactly
      printf 'x: [0'
      repeat ,0 $(((64 << 20) / 2 - 30))
      printf ']\n' ;;
    flow-4M)
      printf 'x: [0'
      repeat ,0 3999999
      printf ']\n' ;;
    block-map-2M)
      awk 'BEGIN { for (i = 1; i <= 2000000; i++) printf "key_%07d: 0\n", i }' ;;
    alias-90k)
      printf 'x: &a '
      repeat x 16384
      printf '\nxs: [*a'
      repeat ', *a' 89999
      printf ']\n' ;;
    *) echo "front_matter_bench: unknown case $1" >&2; exit 2 ;;
  esac
  printf -- '---\n'
}

# Lays out a folder holding the hostile task T-001, an ordinary task T-002
# and the hostile file again as the task template "hostile".
lay_out() {
  local folder=$1 file=$2
  mkdir -p "$folder/tasks" "$folder/.vostrel/templates/task"
  cp "$file" "$folder/tasks/T-001.md"
  cp "$file" "$folder/.vostrel/templates/task/hostile.md"
  printf -- '---\nid: T-002\ntitle: Ordinary\nstatus: todo\npriority: medium\n---\n' >"$folder/tasks/T-002.md"
}

# Runs the command given, standard input from the file $stdin, under the
# address-space cap, and prints "SECONDS PEAK_MB STATUS" then the first 160
# bytes of its standard output and error on one line.
measure() {
  local log="$work/time.log" out="$work/out.txt" status=0
  ( ulimit -v "$cap_kib"; /usr/bin/time -o "$log" -f '%e %M' "$@" <"$stdin" >"$out" 2>&1 ) || status=$?
  local seconds kib
  read -r seconds kib < <(tail -n 1 "$log")
  printf '%s %s %s %s\n' "$seconds" "$((kib / 1024))" "$status" "$(tr '\n' ' ' <"$out" | head -c 160)"
}

report() {
  local label=$1; shift
  local seconds mb status said verdict=ok
  read -r seconds mb status said < <(measure "$@")
  awk -v s="$seconds" -v g="$goal_s" 'BEGIN { exit !(s >= g) }' && verdict="OVER GOAL"
  ((mb >= goal_mb)) && verdict="OVER GOAL"
  printf '  %-24s %8s s %7s MB  exit %-3s %-9s %s\n' "$label" "$seconds" "$mb" "$status" "$verdict" "$said"
}

stdin=/dev/null
for name in "${cases[@]}"; do
  file="$work/$name.md"
  hostile_task "$name" >"$file"
  echo "$name: $(stat -c %s "$file") bytes (goal < ${goal_s} s, < ${goal_mb} MB)"

  project="$work/$name/project"
  lay_out "$project" "$file"
  report "init" "$cli" --json init "$project" --name Bench

  stdin=/dev/null
  report "task show T-001" "$cli" --json --project "$project" task show T-001
  report "template list" "$cli" --json --project "$project" template list
  printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"index.rebuild","arguments":{}}}' \
    >"$work/rebuild.jsonl"
  stdin="$work/rebuild.jsonl"
  report "serve index.rebuild" "$cli" --project "$project" serve
  printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"resources/list"}' >"$work/list.jsonl"
  stdin="$work/list.jsonl"
  report "serve resources/list" "$cli" --project "$project" serve
  stdin=/dev/null
  rm -rf "${project:?}" "$file"
done
