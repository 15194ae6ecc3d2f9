#!/usr/bin/env bash
# The main test run: all of src/ compiled as one unit, the C++ core with
# CMake and ctest, then the Rust workspace with cargo. Runs every step,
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

step_summary summary
