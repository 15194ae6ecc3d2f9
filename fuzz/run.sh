#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# Prints, per target, executions, coverage and whether it found a crash.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:-60}"
shift || true
build="$root/build-fuzz"
# fuzzer-no-link instruments the core library too: without it libFuzzer sees
# only the target's own edges and cannot steer into the lexer or parser.
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_TESTS=OFF \
  -DZV_TOOLS=OFF -DZV_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(fuzz_lexer fuzz_codec fuzz_parse fuzz_expand); fi
status=0
printf '%-14s %12s %8s %8s  %s\n' target execs cov ft result
for t in "${targets[@]}"; do
  corpus="$root/fuzz/corpus-$t"
  mkdir -p "$corpus" "$root/fuzz/artifacts"
  seeds="$root/fuzz/seeds/$t"
  [ -d "$seeds" ] || seeds="$root/fuzz/seeds/common"
  log="$build/$t.log"
  set +e
  "$build/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -dict="$root/fuzz/rust.dict" -artifact_prefix="$root/fuzz/artifacts/$t-" \
    -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
  if [ $rc -eq 0 ]; then result=ok; else result="FAILED (exit $rc, see $log)"; status=1; fi
  printf '%-14s %12s %8s %8s  %s\n' "$t" "$execs" "$cov" "$ft" "$result"
done
exit $status
