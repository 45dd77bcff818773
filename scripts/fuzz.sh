#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, AddressSanitizer and UBSan in a
# build folder of their own, then runs each for a bounded time, two at a
# time. Any crash, leak, hang, sanitizer report or broken property fails.
#
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET] [TARGET...]
#
# Found inputs stay in BUILD_DIR/artifacts; keep one as a regression case by
# copying it into fuzz/<target>/corpus/. Replay one input with
#   BUILD_DIR/fuzz/fuzz_<target> FILE
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$source_dir/build-fuzz}"
seconds="${2:-20}"
shift $(( $# > 2 ? 2 : $# ))
cc="${FUZZ_CC:-clang-16}"
cxx="${FUZZ_CXX:-clang++-16}"
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz.sh: $cxx not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  CC="$cc" CXX="$cxx" cmake -S "$source_dir" -B "$build_dir" -G Ninja -DVOSTREL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$build_dir" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-2}"

# The longest input worth trying for each target: task files and manifests
# are larger than one query or one request line.
declare -A max_len=(
  [frontmatter]=4096 [json_record]=2048 [search_query]=512 [serve_request]=1024
  [undo_record]=1024 [theme_manifest]=4096 [plugin_manifest]=2048
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for dir in "$source_dir"/fuzz/*/; do targets+=("$(basename "$dir")"); done
fi

# Readable stacks in reports, when a symbolizer is installed.
for symbolizer in /usr/lib/llvm-16/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
  if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; break; fi
done

artifacts="$build_dir/artifacts"
rm -rf "$build_dir/work" && mkdir -p "$artifacts" "$build_dir/work"
run_one() {
  local target="$1" work="$build_dir/work/$1"
  mkdir -p "$work"
  # New inputs go to a scratch corpus; the seeds in the repository are only read.
  "$build_dir/fuzz/fuzz_$target" "$work" "$source_dir/fuzz/$target/corpus" \
    -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -timeout=10 \
    -rss_limit_mb=2048 -seed="${FUZZ_SEED:-0}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" >"$build_dir/work/$target.log" 2>&1
}

failed=()
pending=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pending+=("$!:$target")
  if [ ${#pending[@]} -ge "${FUZZ_PARALLEL:-2}" ] || [ "$target" = "${targets[-1]}" ]; then
    for entry in "${pending[@]}"; do
      if ! wait "${entry%%:*}"; then failed+=("${entry#*:}"); fi
    done
    pending=()
  fi
done

for target in "${targets[@]}"; do
  stats="$(grep -E '^stat::number_of_executed_units' "$build_dir/work/$target.log" | awk '{print $2}')"
  echo "fuzz_$target: ${stats:-?} runs"
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "=== fuzz_$target failed; log $build_dir/work/$target.log" >&2
    grep -v -E '^(#[0-9]+|INFO:|MS:|stat::)' "$build_dir/work/$target.log" | head -n 80 >&2
  done
  exit 1
fi
