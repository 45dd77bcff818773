# Sourced by the benchmark scripts: a scratch folder for the run, the
# clock arithmetic their timings share and the generators of large texts.

# Makes the scratch folder $work (named vostrel-NAME-*), removed when the
# script exits, and points every folder the program may write to into it.
bench_sandbox() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-$1-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # Never the user's own folders.
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  export VOSTREL_SETTINGS_PATH="$work/settings.json" VOSTREL_PLUGINS_DIR="$work/plugins"
  export VOSTREL_LOG_DIR="$work/logs"
  unset VOSTREL_LOG
}

# An $EPOCHREALTIME reading in microseconds. The clock is read without
# starting a process: forking `date` around each run added its own start-up
# to every sample.
to_us() {
  local t=$1
  echo $(( ${t%[.,]*} * 1000000 + 10#${t#*[.,]} ))
}

# The median of the microsecond samples given as arguments, printed in
# milliseconds with DIGITS decimals: median_ms DIGITS SAMPLE...
median_ms() {
  local digits=$1; shift
  printf '%s\n' "$@" | sort -n | awk -v format="%.${digits}f" '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf format, m / 1000 }'
}

# COUNT lines of TEXT on standard output.
lines() {
  { yes "$1" || true; } | head -n "$2"
}

# TEXT repeated COUNT times on standard output.
repeat() {
  lines "$1" "$2" | tr -d '\n'
}
