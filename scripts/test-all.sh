#!/usr/bin/env bash
# Every test: the main run (scripts/test-main.sh: C++ and Rust with the
# current toolchain), the older Rust and other C++ compilers
# (scripts/compat.sh), the package as users receive it (scripts/package.sh),
# then the sanitizers and a short fuzzing run (scripts/sanitize.sh). Runs
# all four, prints a summary with the test counts each reported, and exits
# non-zero if any of them failed or reported no counts. Outside CI a tool
# the machine lacks (the old Rust, libc++) makes its step skip and say so;
# .ci/run installs them.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. scripts/steps.sh

for script in test-main compat package sanitize; do
  step "$script" bash "scripts/$script.sh"
  count "$script" tests
done

step_summary "all tests"
