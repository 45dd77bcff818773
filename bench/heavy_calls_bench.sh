#!/usr/bin/env bash
# What the heaviest calls cost the tool server, beside the command line. Each
# case runs once, every request in a fresh `serve` process on its own
# project, and prints its wall time, the size of its reply (or output), the
# process's resident memory before the call, its peak and its resident
# memory after the call (when the server is ready for the next request). A
# command line case prints its time, output and peak only. Cases:
#   - searches over one long task body (64 KiB and 256 KiB of "0,", a pasted
#     1 MB log), over 200 tasks of 130 KB of words, and queries of many
#     tokens (hyphen-joined or repeated words over 1 MiB and 4 MiB bodies of
#     one word). Goal: answered within a second or stopped by the search's
#     budget ("search too expensive"), and under 400 MB at the peak;
#   - whole-project reads at 100,000 tasks and 1,000 documents (half the
#     tasks in the epic "Focus"), the server's graph.read beside the command
#     line's graph. Goal: peak under 800 MB, and resident memory after the
#     call within 100 MB of before it;
#   - task and document templates holding a placeholder 100,000 times, in the
#     body or as list items, filled with a value of 10 KB and of 100 KB.
#     Goal: refused with "file too large" within a second.
#
#   bench/heavy_calls_bench.sh [build-folder] [tasks] [docs]
#       (defaults: build, 100000 tasks, 1000 documents)
#
# The build folder must hold vostrel-cli and bench/cli_setup_bench
# (cmake --build <folder> --target vostrel-cli cli_setup_bench). It needs
# about 1.5 GB in $TMPDIR and a few minutes for the setup.
set -euo pipefail

build=${1:-build}
tasks=${2:-100000}
docs=${3:-1000}
cli=$(realpath "$build/vostrel-cli")
setup=$(realpath "$build/bench/cli_setup_bench")
[[ -x /usr/bin/time ]] || { echo "heavy_calls_bench: needs GNU time (/usr/bin/time)" >&2; exit 2; }

# The cases, measured in this order: "LABEL|PROJECT|GOAL|HOW". PROJECT names
# a project made by make_project; GOAL is search, read, refused or - (none);
# HOW is "rpc METHOD PARAMS" (one JSON-RPC request to a fresh server; PARAMS
# is JSON without blanks, or "@FUNCTION ARGS..." for the JSON a function of
# this script prints) or "cli ARGUMENTS..." (one run of the command line
# with --json).
cases=(
  'search 0: 64 KiB of "0,"|long-64k|search|rpc tools/call @search_params 0'
  'search 0: 256 KiB of "0,"|long-256k|search|rpc tools/call @search_params 0'
  'search "request handled": log|log-1m|search|rpc tools/call @search_params request handled'
  'search worker: log|log-1m|search|rpc tools/call @search_params worker'
  'search login: 200 x 130 KB|words-200|search|rpc tools/call @search_params login'
  'search login timeout|words-200|search|rpc tools/call @search_params login timeout'
  'search 3 words|words-200|search|rpc tools/call @search_params login timeout retry'
  'search w-w: 4 MiB|w-4m|search|rpc tools/call @search_params w-w'
  'search 64 joined w: 4 MiB|w-4m|search|rpc tools/call @search_params @joined 64 w'
  'search 64 joined w: 1 MiB|w-1m|search|rpc tools/call @search_params @joined 64 w'
  'search 64 x alpha: 4 MiB|alpha-4m|search|rpc tools/call @search_params @repeated 64 alpha'
  'graph.read|scale|read|rpc tools/call {"name":"graph.read","arguments":{}}'
  'graph --json|scale|-|cli graph'
  'project.export|scale|read|rpc tools/call {"name":"project.export","arguments":{"format":"json"}}'
  'export --format json|scale|-|cli export --format json'
  'explorer.tree|scale|read|rpc tools/call {"name":"explorer.tree","arguments":{}}'
  'task.list_by_epic Focus|scale|read|rpc tools/call {"name":"task.list_by_epic","arguments":{"epic_name":"Focus"}}'
  'task template body, 10 KB|templates|refused|rpc tools/call @template_params task body 10240'
  'task template body, 100 KB|templates|refused|rpc tools/call @template_params task body 102400'
  'task template items, 10 KB|templates|refused|rpc tools/call @template_params task items 10240'
  'doc template body, 100 KB|templates|refused|rpc tools/call @template_params doc body 102400'
)

# shellcheck source=bench/bench_env.sh
source "$(dirname "$0")/bench_env.sh"
bench_sandbox heavy-calls-bench

# The first BYTES bytes of TEXT repeated.
filled() {
  { yes "$1" || true; } | tr -d '\n' | head -c "$2"
}

# COUNT times WORD joined by "-", and repeated with blanks.
joined() { repeat "$2-" "$1" | sed 's/-$//'; }
repeated() { repeat "$2 " "$1" | sed 's/ $//'; }

# A body of about 130 KB of words from a small vocabulary, some sentences
# ending; the seed varies it from task to task.
words_body() {
  awk -v seed="$1" 'BEGIN {
    srand(seed); n = split("the a of to and in login timeout user session page error retry request " \
      "server client token expired fails works check value data store cache queue worker", w, " ")
    size = 0
    while (size < 130000) {
      word = w[int(rand() * n) + 1]; if (rand() < 0.08) word = word "."
      printf "%s ", word; size += length(word) + 1
    }
    print ""
  }'
}

# A project at DIR whose COUNT tasks each have the body that the command
# BODY... prints, indexed before it is measured.
project_of_tasks() {
  local dir=$1 count=$2; shift 2
  "$cli" --json init "$dir" --name Bench >/dev/null
  local i id
  for ((i = 1; i <= count; i++)); do
    id=$(printf 'T-%04d' $((i + 100)))
    { printf -- '---\nid: %s\ntitle: Task %s\nstatus: todo\npriority: medium\n' "$id" "$i"
      printf -- 'created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-01T00:00:00Z\n---\n\n'
      "$@" "$i"
    } >"$dir/tasks/$id.md"
  done
  # Indexed from the files when the project is next opened.
  rm -f "$dir/.vostrel/index.db"*
  "$cli" --json --project "$dir" status >/dev/null
}

log_body() {
  awk 'BEGIN { for (i = 1; i <= 14000; i++)
    printf "2026-01-01T00:00:00Z INFO worker-%d request id=%d handled in %d ms\n", i % 16, i, i % 97 }'
}

# Makes the project NAME under $work once and prints its folder.
make_project() {
  local dir="$work/$1"
  if [[ ! -d $dir ]]; then
    echo "setting up the project $1..." >&2
    case $1 in
      scale) "$setup" "$dir" "$tasks" "$docs" 2 >&2 ;;
      long-64k) project_of_tasks "$dir" 1 filled '0,' 65536 ;;
      long-256k) project_of_tasks "$dir" 1 filled '0,' 262144 ;;
      log-1m) project_of_tasks "$dir" 1 log_body ;;
      words-200) project_of_tasks "$dir" 200 words_body ;;
      w-4m) project_of_tasks "$dir" 1 filled 'w ' $((4 << 20)) ;;
      w-1m) project_of_tasks "$dir" 1 filled 'w ' $((1 << 20)) ;;
      alpha-4m) project_of_tasks "$dir" 1 filled 'alpha ' $((4 << 20)) ;;
      templates)
        "$cli" --json init "$dir" --name Bench >/dev/null
        for kind in task doc; do
          mkdir -p "$dir/.vostrel/templates/$kind"
          { printf -- '---\nid: {{id}}\ntitle: {{title}}\n---\n'; repeat '{{x}}' 100000; } \
            >"$dir/.vostrel/templates/$kind/body.md"
          { printf -- '---\nid: {{id}}\ntitle: {{title}}\ntags:\n'; lines '  - {{x}}' 100000; printf -- '---\n'; } \
            >"$dir/.vostrel/templates/$kind/items.md"
        done ;;
    esac
    sync
  fi
  echo "$dir"
}

# The arguments of a search for the words given (a word "@FUNCTION" makes
# the rest of the words that function's arguments, its output the query).
search_params() {
  local query="$*"
  [[ $1 == @* ]] && query=$("${1#@}" "${@:2}")
  printf '{"name":"search","arguments":{"query":"%s"}}' "$query"
}

# The arguments instantiating template TEMPLATE of KIND (task or doc) with x
# a value of SIZE bytes: "#" and then "x"s.
template_params() {
  local kind=$1 template=$2 size=$3
  local args="{\"template_id\":\"$template\",\"title\":\"t\",\"vars\":{\"x\":\"#$(repeat x $((size - 1)))\"}"
  [[ $kind == doc ]] && args+=",\"rel_path\":\"$template-$size.md\""
  printf '{"name":"template.instantiate_%s","arguments":%s}}' "$kind" "$args"
}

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

# The error message that the last rpc case's tool result carries when it is
# flagged as one, or nothing.
tool_error() {
  grep -q '"isError":true' "$work/call-reply" || return 0
  grep -o 'message\\*":\\*"[^"\\]*' "$work/call-reply" | head -n 1 | sed 's/.*"//'
}

# Prints "<ms> <reply MB> <before MB> <peak MB> <after MB>" for one request
# to a fresh server on PROJECT; fails when the reply is a protocol error.
measure_rpc() {
  local project=$1 method=$2 params=$3 start end pid in
  coproc server { exec "$cli" --project "$project" serve 2>"$work/serve.err"; }
  pid=$server_PID
  in=${server[1]}
  # Opened and answering: what the server holds before the call.
  ask '{"jsonrpc":"2.0","id":0,"method":"ping"}'
  local before peak after
  before=$(status_mb "$pid" VmRSS)
  start=$EPOCHREALTIME
  ask "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"$method\",\"params\":$params}"
  end=$EPOCHREALTIME
  if [[ $(head -c 40 "$work/reply") != '{"jsonrpc":"2.0","id":1,"result":'* ]]; then
    echo "heavy_calls_bench: $method failed: $(head -c 300 "$work/reply")" >&2
    return 1
  fi
  local size
  size=$(reply_mb)
  mv "$work/reply" "$work/call-reply"
  # The next request is read only once the call is over, memory handed back.
  ask '{"jsonrpc":"2.0","id":2,"method":"ping"}'
  peak=$(status_mb "$pid" VmHWM)
  after=$(status_mb "$pid" VmRSS)
  exec {in}>&-
  wait "$pid"
  echo "$(( ($(to_us "$end") - $(to_us "$start")) / 1000 )) $size $before $peak $after"
}

# Prints "<ms> <output MB> - <peak MB> -" for one run of the command line on
# PROJECT.
measure_cli() {
  local project=$1 start end; shift
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$cli" --json --project "$project" "$@" >"$work/reply"
  end=$EPOCHREALTIME
  echo "$(( ($(to_us "$end") - $(to_us "$start")) / 1000 )) $(reply_mb) - $(awk '{ printf "%.1f", $1 / 1024 }' "$work/rss") -"
}

# The goal line of a measured rpc case.
goal_line() {
  local label=$1 goal=$2 ms=$3 peak=$4 kept=$5 error=$6
  case $goal in
    search)
      awk -v l="$label" -v ms="$ms" -v p="$peak" -v e="$error" 'BEGIN {
        stopped = (e ~ /search too expensive/); quick = (ms < 1000)
        printf "goal: %s answered within 1 s or stopped: %d ms%s  %s; under 400 MB: %s MB  %s",
          l, ms, stopped ? " (stopped)" : "", (quick || stopped) && (e == "" || stopped) ? "ok" : "MISSED",
          p, (p < 400) ? "ok" : "MISSED" }' ;;
    read)
      awk -v l="$label" -v p="$peak" -v k="$kept" 'BEGIN {
        printf "goal: %s peak under 800 MB: %s MB  %s; back within 100 MB: %+.1f MB  %s",
          l, p, (p < 800) ? "ok" : "MISSED", k, (k <= 100) ? "ok" : "MISSED" }' ;;
    refused)
      awk -v l="$label" -v ms="$ms" -v e="$error" 'BEGIN {
        printf "goal: %s refused with \"file too large\" within 1 s: %d ms, %s  %s",
          l, ms, (e == "" ? "answered" : e), (e ~ /file too large/ && ms < 1000) ? "ok" : "MISSED" }' ;;
  esac
}

printf '%-32s %9s %9s %10s %9s %9s %9s\n' "case" "ms" "reply MB" "before MB" "peak MB" "after MB" "kept MB"
goals=()
for entry in "${cases[@]}"; do
  IFS='|' read -r label name goal how_text <<<"$entry"
  read -r -a how <<<"$how_text"
  project=$(make_project "$name")
  if [[ ${how[0]} == rpc ]]; then
    params=${how[2]}
    [[ $params == @* ]] && params=$("${params#@}" "${how[@]:3}")
    measured=$(measure_rpc "$project" "${how[1]}" "$params") || exit 1
    read -r ms size before peak after <<<"$measured"
    kept=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", a - b }')
    goals+=("$(goal_line "$label" "$goal" "$ms" "$peak" "$kept" "$(tool_error)")")
  else
    measured=$(measure_cli "$project" "${how[@]:1}") || exit 1
    read -r ms size before peak after <<<"$measured"
    kept=-
  fi
  printf '%-32s %9s %9s %10s %9s %9s %9s\n' "$label" "$ms" "$size" "$before" "$peak" "$after" "$kept"
done
echo
printf '%s\n' "${goals[@]}"
