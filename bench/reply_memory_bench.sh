#!/usr/bin/env bash
# What one large call costs the tool server, beside the command line: on a
# generated project (100k tasks, 1k documents, half the tasks in the epic
# "Focus"), each case runs once, every request in a fresh `serve` process,
# and prints its wall time, the size of its reply (or output), the process's
# resident memory before the call, its peak and its resident memory after
# the call (when the server is ready for the next request). A command line
# case prints its time, output and peak only.
# Goals, for each request: peak under 800 MB, and resident memory after the
# call within 100 MB of before it.
#
#   bench/reply_memory_bench.sh [build-folder] [tasks] [docs]
#       (defaults: build, 100000 tasks, 1000 documents)
#
# The build folder must hold vostrel-cli and bench/cli_setup_bench
# (cmake --build <folder> --target vostrel-cli cli_setup_bench). It needs
# about 1 GB in $TMPDIR and a few minutes for the setup.
set -euo pipefail

build=${1:-build}
tasks=${2:-100000}
docs=${3:-1000}
cli=$(realpath "$build/vostrel-cli")
setup=$(realpath "$build/bench/cli_setup_bench")
[[ -x /usr/bin/time ]] || { echo "reply_memory_bench: needs GNU time (/usr/bin/time)" >&2; exit 2; }

# The cases, measured in this order: a label, then "rpc METHOD PARAMS" (one
# JSON-RPC request to a fresh server; PARAMS is JSON without blanks) or
# "cli ARGUMENTS..." (one run of the command line with --json).
cases=(
  'graph.read|rpc tools/call {"name":"graph.read","arguments":{}}'
  'graph --json|cli graph'
  'project.export|rpc tools/call {"name":"project.export","arguments":{"format":"json"}}'
  'export|cli export'
  'explorer.tree|rpc tools/call {"name":"explorer.tree","arguments":{}}'
  'task.list_by_epic Focus|rpc tools/call {"name":"task.list_by_epic","arguments":{"epic_name":"Focus"}}'
)

# shellcheck source=bench/bench_env.sh
source "$(dirname "$0")/bench_env.sh"
bench_sandbox reply-memory-bench

# A /proc/PID/status field (VmRSS, VmHWM) in MB with one decimal.
status_mb() {
  awk -v key="$2:" '$1 == key { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

# Sends one request line to the running server and waits for its one reply
# line, which goes to the file $work/reply (head reads in blocks: a reply of
# many MB is not read byte by byte).
ask() {
  printf '%s\n' "$1" >&"${server[1]}"
  head -n 1 <&"${server[0]}" >"$work/reply"
}

# Size of the file $work/reply in MB with one decimal.
reply_mb() { awk -v b="$(stat -c %s "$work/reply")" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# Prints "<ms> <reply MB> <before MB> <peak MB> <after MB>" for one request
# to a fresh server; fails when the reply is an error or a tool result
# flagged as one.
measure_rpc() {
  local method=$1 params=$2 start end pid in
  coproc server { exec "$cli" --project "$project" serve 2>"$work/serve.err"; }
  # shellcheck disable=SC2154 # set by coproc
  pid=$server_PID
  in=${server[1]}
  # Opened and answering: what the server holds before the call.
  ask '{"jsonrpc":"2.0","id":0,"method":"ping"}'
  local before peak after
  before=$(status_mb "$pid" VmRSS)
  start=$EPOCHREALTIME
  ask "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"$method\",\"params\":$params}"
  end=$EPOCHREALTIME
  if [[ $(head -c 40 "$work/reply") != '{"jsonrpc":"2.0","id":1,"result":'* ]] ||
    grep -q '"isError":true' "$work/reply"; then
    echo "reply_memory_bench: $method failed: $(head -c 300 "$work/reply")" >&2
    return 1
  fi
  local size
  size=$(reply_mb)
  # The next request is read only once the call is over, memory handed back.
  ask '{"jsonrpc":"2.0","id":2,"method":"ping"}'
  peak=$(status_mb "$pid" VmHWM)
  after=$(status_mb "$pid" VmRSS)
  exec {in}>&-
  wait "$pid"
  echo "$(( ($(to_us "$end") - $(to_us "$start")) / 1000 )) $size $before $peak $after"
}

# Prints "<ms> <output MB> - <peak MB> -" for one run of the command line.
measure_cli() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$cli" --json --project "$project" "$@" >"$work/reply"
  end=$EPOCHREALTIME
  echo "$(( ($(to_us "$end") - $(to_us "$start")) / 1000 )) $(reply_mb) - $(awk '{ printf "%.1f", $1 / 1024 }' "$work/rss") -"
}

project="$work/project"
echo "setting up the project ($tasks tasks, $docs documents)..." >&2
"$setup" "$project" "$tasks" "$docs" 2 >&2
sync

printf '%-26s %9s %9s %10s %9s %9s %9s\n' "case" "ms" "reply MB" "before MB" "peak MB" "after MB" "kept MB"
goals=()
for entry in "${cases[@]}"; do
  label=${entry%%|*}
  read -r -a how <<<"${entry#*|}"
  if [[ ${how[0]} == rpc ]]; then
    measured=$(measure_rpc "${how[1]}" "${how[2]}") || exit 1
    read -r ms size before peak after <<<"$measured"
    kept=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", a - b }')
    goals+=("$(awk -v l="$label" -v p="$peak" -v k="$kept" 'BEGIN {
      printf "goal: %s peak under 800 MB: %s MB  %s; back within 100 MB: %+.1f MB  %s",
        l, p, (p < 800) ? "ok" : "MISSED", k, (k <= 100) ? "ok" : "MISSED" }')")
  else
    measured=$(measure_cli "${how[@]:1}") || exit 1
    read -r ms size before peak after <<<"$measured"
    kept=-
  fi
  printf '%-26s %9s %9s %10s %9s %9s %9s\n' "$label" "$ms" "$size" "$before" "$peak" "$after" "$kept"
done
echo
printf '%s\n' "${goals[@]}"
