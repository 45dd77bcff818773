#!/usr/bin/env bash
# Times the real vostrel-cli on two generated projects, 10k tasks with 1k
# documents and 100k tasks with 10k documents, and prints for each command the
# median wall time and the peak resident size at both sizes side by side,
# then checks the scale goals:
#   - `init` of the 100k project (indexing it from nothing) within 3 s; the
#     full rebuild of its populated index within 1.5x that `init` and under
#     600 MB; reconcile of the unchanged 100k project under 1.5 s;
#   - both searches at 100k under 40 MB, the broad one within 1.5x of its
#     10k time (the selective one reads every document page, and `status`
#     counts over the smallest index: their times are shown, not checked);
#   - no other command at 100k slower than 1.2x its 10k time;
#   - `task show` and `task.activity` with 50,000 entries in the audit log
#     within 1.5x of the same with 30.
#
#   bench/scale_bench.sh [build-folder] [runs] [slow-runs] [sizes]
#       (defaults: build, 11 runs per command, 3 per init, rebuild and
#       reconcile, sizes "10k 100k"; with one size the goals that compare the
#       two say n/a)
#
# The build folder must hold vostrel-cli and bench/cli_setup_bench
# (cmake --build <folder> --target vostrel-cli cli_setup_bench). It needs
# about 1 GB in $TMPDIR and, for the setup, a few minutes; the sqlite3 shell
# puts the bulk audit entries in.
set -euo pipefail

build=${1:-build}
runs=${2:-11}
slow_runs=${3:-3}
read -r -a sizes <<<"${4:-10k 100k}"
cli=$(realpath "$build/vostrel-cli")
setup=$(realpath "$build/bench/cli_setup_bench")
command -v sqlite3 >/dev/null || { echo "scale_bench: needs the sqlite3 shell" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "scale_bench: needs GNU time (/usr/bin/time)" >&2; exit 2; }

# shellcheck source=bench/bench_env.sh
source "$(dirname "$0")/bench_env.sh"
bench_sandbox scale-bench

declare -A shape=([10k]="10000 1000" [100k]="100000 10000")

# One tool call answered by `serve` on the project: the request line goes in
# on standard input; a reply that is not a successful tool result fails.
serve_call() {
  local project=$1 tool=$2 arguments=$3
  local reply
  reply=$(printf '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"%s","arguments":%s}}\n' \
            "$tool" "$arguments" | "$cli" --project "$project" serve)
  [[ $reply == *'"isError":false'* ]] || { echo "scale_bench: $tool failed: ${reply:0:300}" >&2; return 1; }
}

# Runs one sample of a measured command: `cli ARGS...` or, with the first
# argument "serve", a tool call (serve TOOL ARGUMENTS-JSON) on the project.
run_once() {
  local project=$1; shift
  if [[ $1 == serve ]]; then
    serve_call "$project" "$2" "$3"
  else
    "$cli" --json --project "$project" "$@" >/dev/null
  fi
}

# Prints "<median ms> <peak MB>": the median wall time of `n` runs and the
# largest peak resident size seen in one more run under GNU time. The
# command `$before_each PROJECT`, when set, runs untimed before every run.
measure() {
  local n=$1 project=$2; shift 2
  local times=() start end
  for ((i = 0; i < n; i++)); do
    [[ -z ${before_each-} ]] || "$before_each" "$project"
    start=$EPOCHREALTIME
    run_once "$project" "$@"
    end=$EPOCHREALTIME
    times+=($(( $(to_us "$end") - $(to_us "$start") )))
  done
  local rss_file="$work/rss"
  export -f run_once serve_call
  export cli
  [[ -z ${before_each-} ]] || "$before_each" "$project"
  /usr/bin/time -f %M -o "$rss_file" bash -c 'run_once "$@"' _ "$project" "$@"
  echo "$(median_ms 1 "${times[@]}") $(awk -v kb="$(tail -n 1 "$rss_file")" 'BEGIN { printf "%.1f", kb / 1024 }')"
}

# Gives the task 30 audit entries through real updates.
update_task() {
  local project=$1 task=$2
  for ((i = 0; i < 30; i++)); do
    "$cli" --json --project "$project" task update "$task" --title "Audited task, update $i" >/dev/null
  done
}

# Adds `count` audit entries copied in one transaction from an update entry
# of the task `model`, with fresh ids, earlier times and, as the changed
# file, the model's own file or ("spread") those of T-00010 ... T-04009 in
# turn. Much faster than as many real updates.
audit_batches=0
add_audit_entries() {
  local project=$1 model=$2 files=$3 count=$4
  local file="'$model.md'"
  [[ $files == spread ]] && file="printf('T-%05d.md', 10 + k % 4000)"
  audit_batches=$((audit_batches + 1))
  sqlite3 "$project/.vostrel/index.db" <<SQL
.timeout 5000
BEGIN;
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < $count),
  model AS (SELECT * FROM audit_log WHERE op_name = 'task.update' AND files_changed LIKE '%/$model.md"%' LIMIT 1)
INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed, undo_data)
  SELECT printf('00000000-%04x-7000-8000-%012x', $audit_batches, k), op_name, actor, params_hash,
         strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || k || ' seconds') || '.000000000+00:00',
         replace(files_changed, '$model.md', $file), undo_data
  FROM n, model;
COMMIT;
SQL
  sync
}

# Takes the project record and the index away (the audit log with it), so
# that `init` finds the files of a project that was never set up.
forget_project() {
  rm -f "$1/project.json" "$1/.vostrel/index.db" "$1/.vostrel/index.db-wal" "$1/.vostrel/index.db-shm"
}

declare -A result
labels=()
record() {
  local key=$1 size=$2 value=$3
  result["$key/$size"]=$value
  [[ " ${labels[*]-} " == *" $key "* ]] || labels+=("$key")
}

# Measures one command (the arguments of `measure` after the label) on the
# current project and records it under the label.
bench() {
  local key=$1; shift
  local measured
  measured=$(measure "$@") || exit 1
  record "$key" "$size" "$measured"
}

for size in "${sizes[@]}"; do
  project="$work/p$size"
  echo "setting up the $size project..." >&2
  # shellcheck disable=SC2086
  "$setup" "$project" ${shape[$size]} >&2
  update_task "$project" T-05001
  # The setup leaves about a gigabyte of dirty pages at 100k: write them out
  # first, or their writeback slows the first commands measured.
  sync

  echo "measuring $size..." >&2
  bench "startup_(--version)" "$runs" "$project" --version
  bench "task_create" "$runs" "$project" task create --title "Benchmark task"
  bench "task_show" "$runs" "$project" task show T-05000
  bench "task_list_--limit_50" "$runs" "$project" task list --limit 50
  bench "status" "$runs" "$project" status
  # A word every task holds, and the number of one task that few others link to.
  bench "search_broad" "$runs" "$project" search "login timeout"
  bench "search_selective" "$runs" "$project" search "05000"
  # The same task with its 30 audit entries, in a log of about 30 entries and
  # then of 50,000 (the others about other tasks); then a task that has
  # 50,000 entries of its own (its history is read up to 1000 entries).
  bench "task_show_(log_30)" "$runs" "$project" task show T-05001
  bench "task.activity_(log_30)" "$runs" "$project" serve task.activity '{"task_id":"T-05001"}'
  add_audit_entries "$project" T-05001 spread 50000
  bench "task_show_(log_50k)" "$runs" "$project" task show T-05001
  bench "task.activity_(log_50k)" "$runs" "$project" serve task.activity '{"task_id":"T-05001"}'
  update_task "$project" T-05002
  add_audit_entries "$project" T-05002 own 50000
  bench "task_show_(own_50k)" "$runs" "$project" task show T-05002
  bench "task.activity_(own_50k)" "$runs" "$project" serve task.activity '{"task_id":"T-05002"}'
  bench "reconcile_(unchanged)" "$slow_runs" "$project" serve index.reconcile '{}'
  bench "full_rebuild" "$slow_runs" "$project" serve index.rebuild '{}'
  before_each=forget_project bench "init" "$slow_runs" "$project" init "$project" --name Bench
  rm -rf "$project"
done

# a / b with two decimals, empty when either is missing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f", a / b }'; }

printf '\n%-24s %11s %9s %11s %9s %7s\n' "command" "10k ms" "10k MB" "100k ms" "100k MB" "ratio"
for key in "${labels[@]}"; do
  read -r ms10 mb10 <<<"${result[$key/10k]-}"
  read -r ms100 mb100 <<<"${result[$key/100k]-}"
  r=$(ratio "$ms100" "$ms10")
  printf '%-24s %11s %9s %11s %9s %6sx\n' "${key//_/ }" "${ms10:--}" "${mb10:--}" "${ms100:--}" "${mb100:--}" \
    "${r:--}"
done

# Goal lines: "ok" or "MISSED" for value < bound (value <= bound with a
# third argument "or-equal"); "n/a" when the value was not measured.
verdict() {
  awk -v v="$1" -v g="$2" -v e="${3-}" \
    'BEGIN { print (v == "") ? "n/a" : (v < g || (e != "" && v == g)) ? "ok" : "MISSED" }'
}
echo
read -r init_ms _ <<<"${result[init/100k]-}"
printf 'goal: init at 100k within 3000 ms: %s ms  %s\n' "${init_ms:-n/a}" "$(verdict "$init_ms" 3000 or-equal)"
read -r ms mb <<<"${result[full_rebuild/100k]-}"
rebuild_ratio=$(ratio "$ms" "$init_ms")
printf 'goal: full rebuild at 100k within 1.5x of init: %s ms, %sx  %s\n' "${ms:-n/a}" "${rebuild_ratio:-n/a}" \
  "$(verdict "$rebuild_ratio" 1.5 or-equal)"
printf 'goal: full rebuild at 100k under 600 MB: %s MB  %s\n' "${mb:-n/a}" "$(verdict "$mb" 600)"
read -r ms _ <<<"${result[reconcile_(unchanged)/100k]-}"
printf 'goal: reconcile at 100k under 1500 ms: %s ms  %s\n' "${ms:-n/a}" "$(verdict "$ms" 1500)"
for key in search_broad search_selective; do
  read -r ms10 _ <<<"${result[$key/10k]-}"
  read -r ms100 mb100 <<<"${result[$key/100k]-}"
  if [[ $key == search_broad ]]; then
    r=$(ratio "$ms100" "$ms10")
    printf 'goal: %s at 100k within 1.5x of 10k: %sx  %s\n' "${key//_/ }" "${r:-n/a}" "$(verdict "$r" 1.5)"
  fi
  printf 'goal: %s at 100k under 40 MB: %s MB  %s\n' "${key//_/ }" "${mb100:-n/a}" "$(verdict "$mb100" 40)"
done
for key in task_create task_show task_list_--limit_50; do
  read -r ms10 _ <<<"${result[$key/10k]-}"
  read -r ms100 _ <<<"${result[$key/100k]-}"
  r=$(ratio "$ms100" "$ms10")
  printf 'goal: %s at 100k within 1.2x of 10k: %sx  %s\n' "${key//_/ }" "${r:-n/a}" "$(verdict "$r" 1.2)"
done
for pair in "task_show_(log_50k) task_show_(log_30)" "task.activity_(log_50k) task.activity_(log_30)"; do
  read -r many few <<<"$pair"
  read -r ms_many _ <<<"${result[$many/100k]-}"
  read -r ms_few _ <<<"${result[$few/100k]-}"
  r=$(ratio "$ms_many" "$ms_few")
  printf 'goal: %s within 1.5x of %s (100k): %sx  %s\n' "${many//_/ }" "${few//_/ }" "${r:-n/a}" \
    "$(verdict "$r" 1.5)"
done
