#!/usr/bin/env bash
# The C++ tests under the sanitizers, then a short fuzzing run:
#   1. every C++ test with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/),
#      the internal-check fault tests included
#   2. the parallel test with ThreadSanitizer (build-tsan/)
#   3. each fuzz target for FUZZ_SECONDS (default 15) with ASan + UBSan (fuzz/run.sh)
# A C++ warning fails each build.
# Runs every step, prints a summary, exits non-zero if any step failed.
#
#   JOBS          parallel build and test jobs (default: nproc)
#   FUZZ_SECONDS  seconds per fuzz target (default: 15; 0 skips fuzzing)
#   CXX           C++ compiler for the sanitizer builds (default: clang++,
#                 which libFuzzer needs; g++ also builds steps 1 and 2)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
fuzz_secs="${FUZZ_SECONDS:-15}"
cxx="${CXX:-clang++}"
if ! cxx_path="$(command -v "$cxx")"; then
  echo "sanitize: $cxx not found (install clang and libclang-rt-14-dev)" >&2
  exit 1
fi

# A sanitizer report is a failure even where the code would carry on.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

. scripts/steps.sh

# The core's internal checks are on in every build; the tests' own
# assertions stay on too (RelWithDebInfo would define NDEBUG).
keep_asserts="-O2 -g"

# build DIR SANITIZERS: the core and the C++ tests only. The compiler goes
# in by full path: CMake ignores CXX once a build directory has a cache,
# and wipes the cache itself when the named compiler differs from it.
build() {
  local log
  log="$scratch/build-$(basename "$1").log"
  cmake -S "$root" -B "$1" -DCMAKE_CXX_COMPILER="$cxx_path" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TOOLS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$keep_asserts" -DZV_BENCH=OFF -DZV_FUZZ=OFF -DZV_SANITIZE="$2" -DZV_WERROR=ON >"$log" 2>&1 &&
    cmake --build "$1" -j"$jobs" >>"$log" 2>&1 ||
    { tail -40 "$log"; return 1; }
}

# run_tests BINARY [GTEST_ARGS...]: the test binary; a sanitizer report in
# a passing run (e.g. from a detached thread) fails it too.
run_tests() {
  local bin="$1" log
  shift
  log="$scratch/run.log"
  "$bin" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Thread)Sanitizer|WARNING: ThreadSanitizer)' "$log"; then
    echo "sanitize: sanitizer report in $bin" >&2
    rc=1
  fi
  return "$rc"
}

if step asan-build build build-asan address,undefined; then
  step asan-tests run_tests build-asan/zv_tests --gtest_brief=1
  count asan-tests gtest
  # Each internal check failing: no write past a buffer on the way out.
  step asan-fault-tests run_tests build-asan/zv_fault_tests --gtest_brief=1
  count asan-fault-tests gtest
fi
if step tsan-build build build-tsan thread; then
  step tsan-parallel run_tests build-tsan/zv_tests --gtest_filter='Parallel.*'
  count tsan-parallel gtest
fi
if [ "$fuzz_secs" -gt 0 ]; then
  step fuzz-smoke env CXX="$cxx_path" ZV_WERROR=ON fuzz/run.sh "$fuzz_secs"
fi

step_summary "sanitize summary"
