#!/usr/bin/env bash
# Times the real vostrel-cli's tool server instantiating a task and a document
# template that hold a placeholder 100,000 times, with a value of 10 KB and of
# 100 KB (a render of 1 GB and of 10 GB), and prints for each call the wall
# time, the peak resident size and the error it answers. Goal: each is
# refused with "file too large" at once (under a second) and with a small peak
# (under 300 MB), since a render stops at the 64 MiB file bound: its cost is
# that of writing the bound's worth of text once.
#
#   bench/template_render_bench.sh [build-folder]     (default: build)
#
# The templates, each with the id and title a task needs: "body", the
# placeholder 100,000 times in the body (500 KB); "items", 100,000 list items
# "- {{x}}" in the front matter, each filled with the value quoted (the value
# starts with "#"). The build folder must hold
# vostrel-cli. Each run is held to 4 GiB of address space, so that a render
# without the bound fails rather than takes the machine.
set -euo pipefail

build=${1:-build}
cli=$(realpath "$build/vostrel-cli")
[[ -x /usr/bin/time ]] || { echo "template_render_bench: needs GNU time (/usr/bin/time)" >&2; exit 2; }

# shellcheck source=bench/bench_env.sh
source "$(dirname "$0")/bench_env.sh"
bench_sandbox template-render-bench

readonly goal_s=1 goal_mb=300 cap_kib=$((4 << 20))

# COUNT lines of TEXT on standard output.
lines() {
  { yes "$1" || true; } | head -n "$2"
}

# TEXT repeated COUNT times on standard output.
repeat() {
  lines "$1" "$2" | tr -d '\n'
}

project="$work/project"
"$cli" --json init "$project" --name Bench >/dev/null
for kind in task doc; do
  folder="$project/.vostrel/templates/$kind"
  mkdir -p "$folder"
  { printf -- '---\nid: {{id}}\ntitle: {{title}}\n---\n'; repeat '{{x}}' 100000; } >"$folder/body.md"
  { printf -- '---\nid: {{id}}\ntitle: {{title}}\ntags:\n'; lines '  - {{x}}' 100000; printf -- '---\n'; } \
    >"$folder/items.md"
done

# The tools/call request line instantiating template TEMPLATE of KIND with
# the value of x of SIZE bytes: "#" and then "x"s.
request() {
  local kind=$1 template=$2 size=$3
  local value
  value="#$(repeat x $((size - 1)))"
  local args="{\"template_id\":\"$template\",\"title\":\"t\",\"vars\":{\"x\":\"$value\"}"
  [[ $kind == doc ]] && args+=",\"rel_path\":\"$template-$size.md\""
  printf '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"template.instantiate_%s","arguments":%s}}}\n' \
    "$kind" "$args"
}

echo "goal: refused with \"file too large\" in < ${goal_s} s and < ${goal_mb} MB"
for kind in task doc; do
  for template in body items; do
    for size in 10240 102400; do
      request "$kind" "$template" "$size" >"$work/in.jsonl"
      status=0
      ( ulimit -v "$cap_kib"
        /usr/bin/time -o "$work/time.log" -f '%e %M' "$cli" --project "$project" serve \
          <"$work/in.jsonl" >"$work/out.jsonl" 2>"$work/err.txt" ) || status=$?
      read -r seconds kib < <(tail -n 1 "$work/time.log")
      mb=$((kib / 1024))
      # The error's own message (inside the tool's text, or the protocol
      # error's), else what the program printed.
      answer=$(grep -o 'message\\*":\\*"[^"\\]*' "$work/out.jsonl" | head -n 1 | sed 's/.*"//')
      [[ -n $answer ]] || answer="exit $status: $(cat "$work/out.jsonl" "$work/err.txt" | tr '\n' ' ' | head -c 160)"
      verdict=ok
      awk -v s="$seconds" -v g="$goal_s" 'BEGIN { exit !(s >= g) }' && verdict="OVER GOAL"
      ((mb >= goal_mb)) && verdict="OVER GOAL"
      [[ $answer == *"file too large"* ]] || verdict="NOT REFUSED"
      printf '%-28s %6s KB value %8s s %7s MB  %-11s %s\n' "instantiate_$kind $template" "$((size / 1024))" \
        "$seconds" "$mb" "$verdict" "$answer"
    done
  done
done
