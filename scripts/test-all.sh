#!/usr/bin/env bash
# Every test: the main run (scripts/test-main.sh: C++ and Rust with the
# current toolchain), the older Rust and other C++ compilers
# (scripts/compat.sh), then the sanitizers and a short fuzzing run
# (scripts/sanitize.sh). Runs all three, prints a summary, and exits
# non-zero if any of them failed. Outside CI a tool the machine lacks (the
# old Rust, libc++) makes its step skip and say so; .ci/run installs them.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
results=()
failed=()
for script in test-main compat sanitize; do
  echo
  echo "======== scripts/$script.sh"
  t0=$SECONDS
  bash "scripts/$script.sh" 2>&1 | tee "$logs/$script.log"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -eq 0 ]; then
    results+=("ok      $script ($((SECONDS - t0))s)")
  else
    results+=("FAILED  $script ($((SECONDS - t0))s, exit $rc)")
    failed+=("$script")
  fi
done

# Test counts: the main run's and the sanitizer run's closing lines, and
# every cargo test result of the older toolchain.
passed=0
failures=0
count() {
  while read -r p f; do
    passed=$((passed + p))
    failures=$((failures + f))
  done
}
count < <(sed -nE 's/^(Tests|Sanitizers): ([0-9]+) passed, ([0-9]+) failed.*/\2 \3/p' "$logs/test-main.log" "$logs/sanitize.log")
count < <(sed -nE 's/^test result: [A-Za-z]+\. ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/p' "$logs/compat.log")

echo
echo "======== all tests ($((SECONDS - start))s)"
printf '  %s\n' "${results[@]}"
if [ "${#failed[@]}" -gt 0 ]; then echo "failed: ${failed[*]}"; fi
echo "Tests: $passed passed, $failures failed"
[ "${#failed[@]}" -eq 0 ]
