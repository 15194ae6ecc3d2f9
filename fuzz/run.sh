#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# given time, side by side.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# Prints, per target, executions and their rate, coverage (edges,
# features), corpus size and crashes. Exits non-zero if any target crashed,
# leaked, tripped a sanitizer or broke an invariant; the reproducer is in
# fuzz/artifacts/.
#
#   FUZZ_JOBS      targets run at once (default: all of them)
#   FUZZ_NO_BUILD  set to reuse build-fuzz/ as it is
#   FUZZ_ARGS      more libFuzzer flags (e.g. -use_value_profile=1)
#   ZV_WERROR      ON to fail the build on a compiler warning (the tests do)
#
# Last long runs, one core each (taskset), on a shared 15-core VM;
# fuzz_expand with inputs capped at 512 bytes and checks at 4,096 output
# tokens (slowest input under a second), its lexer untraced, from the seeds
# alone, at a load average near 5 (traced: 6,310,492 executions); the
# others at a load average near 20:
#   target         secs        execs  exec/s  crashes
#   fuzz_expand    1800    6,533,409    3627        0
#   fuzz_lexer      300    1,285,703    4271        0
#   fuzz_codec      300    8,110,141   26943        0
#   fuzz_parse      300    1,684,480    5596        0
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:-60}"
shift || true
build="$root/build-fuzz"
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  # fuzzer-no-link instruments the core library too: without it libFuzzer
  # sees only the target's own edges and cannot steer into the lexer or parser.
  # The compiler by full path: CMake ignores CXX once the cache exists.
  # Assertions stay on, for the harnesses' own.
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$(command -v "${CXX:-clang++}")" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DZV_FUZZ=ON -DZV_TESTS=OFF \
    -DZV_TOOLS=OFF -DZV_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DZV_WERROR="${ZV_WERROR:-OFF}" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(fuzz_lexer fuzz_codec fuzz_parse fuzz_expand); fi
jobs="${FUZZ_JOBS:-${#targets[@]}}"
mkdir -p "$root/fuzz/artifacts"

# run_one TARGET: one libFuzzer run; its log and exit code go to build-fuzz/.
run_one() {
  local t="$1"
  local corpus="$root/fuzz/corpus-$t"
  local seeds="$root/fuzz/seeds/$t"
  [ -d "$seeds" ] || seeds="$root/fuzz/seeds/common"
  mkdir -p "$corpus"
  # The expand target checks far more per input than the others; its
  # harness skips longer inputs (kMaxInput), so it is not given them.
  local max_len=65536
  [ "$t" = fuzz_expand ] && max_len=512
  local rc=0
  "$build/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 -max_len="$max_len" \
    -dict="$root/fuzz/rust.dict" -artifact_prefix="$root/fuzz/artifacts/$t-" \
    -print_final_stats=1 ${FUZZ_ARGS:-} "$corpus" "$seeds" >"$build/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$build/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  rm -f "$build/$t.rc"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-12s %6s %12s %7s %7s %7s %7s %8s  %s\n' target secs execs exec/s cov ft corpus crashes result
for t in "${targets[@]}"; do
  log="$build/$t.log"
  rc="$(cat "$build/$t.rc" 2>/dev/null || echo 1)"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo '?')
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo '?')
  corp=$(grep -o 'corp: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo '?')
  # libFuzzer writes one unit per crash, leak, timeout or out-of-memory.
  crashes=$(grep -c 'Test unit written to' "$log" || true)
  if [ "$rc" -eq 0 ]; then
    result=ok
  else
    result="FAILED (exit $rc, see $log)"
    status=1
    [ "$crashes" -gt 0 ] || crashes=1
  fi
  printf '%-12s %6s %12s %7s %7s %7s %7s %8s  %s\n' "$t" "$secs" "$execs" "$rate" "$cov" "$ft" "$corp" "$crashes" "$result"
done
exit $status
