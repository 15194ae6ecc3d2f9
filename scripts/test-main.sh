#!/usr/bin/env bash
# The main test run: the C++ core with CMake and ctest, then the Rust
# workspace with cargo. Runs every step, prints a summary, and exits
# non-zero if any step failed. scripts/test-all.sh runs it first.
#
#   BUILD_DIR   CMake build directory (default: build)
#   JOBS        parallel jobs (default: nproc)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build_dir="${BUILD_DIR:-build}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Prefer the rustup toolchain over a distribution rustc that may also be
# installed (it is older than some crates here allow for tests).
if [ -d "$HOME/.cargo/bin" ]; then
  PATH="$HOME/.cargo/bin:$PATH"
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
STEP_LOGS="$logs"
. "$root/scripts/steps.sh"

if step cmake-configure cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  && step cmake-build cmake --build "$build_dir" -j"$jobs"; then
  step ctest ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
fi
step cargo-build cargo build --offline --workspace
step cargo-test cargo test --offline --workspace

# Test counts from both runners.
passed=0
failed=0
if [ -f "$logs/ctest.log" ]; then
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest.log" | tail -1)"
  if [ -n "$line" ]; then
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
    bad="$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")"
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
fi
if [ -f "$logs/cargo-test.log" ]; then
  while read -r p f; do
    passed=$((passed + p))
    failed=$((failed + f))
  done < <(sed -nE 's/^test result: [A-Za-z]+\. ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/p' "$logs/cargo-test.log")
fi

step_summary summary
ok=$?
echo "Tests: $passed passed, $failed failed"
exit $ok
