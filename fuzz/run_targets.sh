#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time on a copy of its seed
# corpus in a temporary folder, so the tree stays clean. Fails when a target
# ends with an error or leaves a case behind (crash, timeout, leak, memory);
# such cases are copied to the build's findings/ folder.
# Usage: fuzz/run_targets.sh BUILD_FOLDER [SECONDS]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for target in collation_fuzzer loader_fuzzer run_fuzzer; do
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  cp "$root/fuzz/corpus/$target/"* "$dir/corpus/"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$dir/artifacts/")
  if [ -f "$root/fuzz/$target.dict" ]; then options+=(-dict="$root/fuzz/$target.dict"); fi
  status=0
  (cd "$dir" && TMPDIR="$dir/tmp" "$build/fuzz/$target" "${options[@]}" corpus) </dev/null >"$dir/log" 2>&1 ||
    status=$?
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$dir/log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$dir/log")
  echo "$target: ${runs:-?} runs in ${seconds} s, ${rate:-?} per second, exit status $status"
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$dir/artifacts")" ]; then
    failed=1
    tail -n 80 "$dir/log"
    mkdir -p "$build/findings"
    cp "$dir/artifacts/"* "$build/findings/" 2>/dev/null || true
    echo "$target found a fault; its cases are in $build/findings"
  fi
done
exit "$failed"
