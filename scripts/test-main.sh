#!/usr/bin/env bash
# The main test run: all of src/ compiled as one unit, the C++ core with
# CMake and ctest (the benchmarks built too), the tools built on a machine
# without the C++ test libraries, then the Rust workspace with cargo: its
# tests, the examples of zorvane, the API docs without a warning, and
# clippy. A C++, rustdoc or clippy warning fails its step. Runs every step,
# prints a summary, and exits non-zero if any step failed.
# scripts/test-all.sh runs it first.
#
#   BUILD_DIR   CMake build directory (default: build)
#   JOBS        parallel jobs (default: nproc)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build_dir="${BUILD_DIR:-build}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
. scripts/steps.sh

run_examples() {
  local example
  for example in tour worker; do
    cargo run --offline -p zorvane --example "$example" || return 1
  done
}

# Every source as one unit, whatever build.rs's split: a clash between two
# files fails here.
step one-unit scripts/one-unit.sh
if step cmake-configure cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZV_TESTS=ON -DZV_BENCH=AUTO -DZV_WERROR=ON \
  && step cmake-build cmake --build "$build_dir" -j"$jobs"; then
  step ctest ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
  count ctest ctest
fi
bench_left_out cmake-configure

# A machine without GoogleTest or Google Benchmark: a plain configure leaves
# the tests out and says so, and zv-expand builds and runs as README shows.
# Asked for by name, the tests still need GoogleTest.
no_test_libraries() {
  local dir="$scratch/no-test-libraries" hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
  # Benchmarks are off unless asked for: nothing reads the second variable.
  cmake -S . -B "$dir" "${hide[@]}" --no-warn-unused-cli | tee "$dir.log" || return 1
  grep -qx -- '-- GoogleTest not found: the C++ tests are left out' "$dir.log" \
    || { echo "no-test-libraries: no message that the tests are left out" >&2; return 1; }
  cmake --build "$dir" -j"$jobs" --target zv-expand || return 1
  "$dir/zv-expand" join 'a, b' | tee "$dir.out" && grep -q '__zorvane_crate :: future :: maybe_done ( a )' "$dir.out" \
    || { echo "no-test-libraries: zv-expand did not expand join" >&2; return 1; }
  [ "$("$dir/zv-expand" join 'a b')" = ':: core :: compile_error ! { "expected `,`" }' ] \
    || { echo "no-test-libraries: zv-expand did not report the error" >&2; return 1; }
  if cmake -S . -B "$dir-asked" "${hide[@]}" -DZV_TESTS=ON >"$dir-asked.log" 2>&1; then
    echo "no-test-libraries: -DZV_TESTS=ON configured without GoogleTest" >&2
    return 1
  fi
  echo "-DZV_TESTS=ON fails without GoogleTest:"
  grep -A3 'CMake Error' "$dir-asked.log"
}
step no-test-libraries no_test_libraries

step cargo-build cargo build --offline --workspace
step cargo-test cargo test --offline --workspace
count cargo-test cargo
# `cargo test` builds the examples; these run them as a user would.
step cargo-examples run_examples
# Every public item documented and every doc link sound.
step cargo-doc env RUSTDOCFLAGS=-Dwarnings cargo doc --offline --no-deps --workspace
if cargo clippy --version >/dev/null 2>&1; then
  step clippy cargo clippy --offline --workspace --all-targets -- -D warnings
else
  missing clippy "no clippy for this toolchain (rustup component add clippy)"
fi

step_summary summary
