#!/usr/bin/env bash
# The main test run: all of src/ compiled as one unit, the C++ core with
# CMake and ctest, then the Rust workspace with cargo: its tests, the
# examples of zorvane, and the API docs without a warning. Runs every step,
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
  && step cmake-build cmake --build "$build_dir" -j"$jobs"; then
  step ctest ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
  count ctest ctest
fi
step cargo-build cargo build --offline --workspace
step cargo-test cargo test --offline --workspace
count cargo-test cargo
# `cargo test` builds the examples; these run them as a user would.
step cargo-examples run_examples
# Every public item documented and every doc link sound.
step cargo-doc env RUSTDOCFLAGS=-Dwarnings cargo doc --offline --no-deps --workspace

step_summary summary
