# What the test scripts share (sourced, not run, from the tree's root):
#
#   scratch      a fresh directory, removed when the script exits; step
#                logs go to $scratch/logs
#   old_rustc, old_cargo, old_rustdoc
#                the oldest supported Rust (OLD_RUSTC, OLD_CARGO,
#                OLD_RUSTDOC; default /usr/bin/rustc, /usr/bin/cargo,
#                /usr/bin/rustdoc)
#   PATH         rustup's toolchain first, ahead of a distribution's older
#                rustc (older than some tests allow)
#   CXXFLAGS     with -Werror: a C++ warning fails the tests' builds
#                (users' builds take no -Werror). build.rs puts CXXFLAGS
#                after its own -Wall -Wextra; CMake reads them only into a
#                new build directory, so the CMake builds set ZV_WERROR=ON
#                as well.
#
#   step NAME COMMAND...   runs the command, keeps its output in
#                          $scratch/logs/NAME.log and records its outcome
#   count NAME FORMAT      adds the test counts of step NAME's output, read
#                          as FORMAT: cargo (every `test result:` line),
#                          ctest, gtest, or tests (a script's closing
#                          `Tests: N passed, M failed`)
#   missing NAME WHY       a step this machine lacks a tool for: a failure
#                          in CI (which installs everything), else skipped
#   bench_left_out NAME    after step NAME configured CMake with
#                          ZV_BENCH=AUTO: `missing NAME-bench` if it found
#                          no Google Benchmark
#   step_summary TITLE     prints every outcome and the test counts; fails
#                          if any step failed
#
# Output whose counts cannot be read (a format that changed, tests that
# never ran) fails the run, unless the step itself already failed: a run
# never passes with a count it did not see.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/logs"
old_rustc="${OLD_RUSTC:-/usr/bin/rustc}"
old_cargo="${OLD_CARGO:-/usr/bin/cargo}"
old_rustdoc="${OLD_RUSTDOC:-/usr/bin/rustdoc}"
if [ -d "$HOME/.cargo/bin" ]; then
  PATH="$HOME/.cargo/bin:$PATH"
fi
case " ${CXXFLAGS:-} " in
  *" -Werror "*) ;;
  *) export CXXFLAGS="${CXXFLAGS:+$CXXFLAGS }-Werror" ;;
esac

steps=()
failed_steps=()
tests_passed=0
tests_failed=0

step() {
  local name="$1"
  shift
  echo
  echo "==> $name: $*"
  local start=$SECONDS rc
  "$@" 2>&1 | tee "$scratch/logs/$name.log"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -eq 0 ]; then
    steps+=("ok      $name ($((SECONDS - start))s)")
  else
    steps+=("FAILED  $name ($((SECONDS - start))s, exit $rc)")
    failed_steps+=("$name")
  fi
  return "$rc"
}

# Pairs "passed failed", one a line, from a log in one of the formats.
read_counts() {
  local format="$1" log="$2"
  case "$format" in
    cargo) sed -nE 's/^test result: [A-Za-z]+\. ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/p' "$log" ;;
    ctest) sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 \1/p' "$log" |
      awk '{ print $1 - $2, $2 }' ;;
    gtest)
      local p f
      p="$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$log" | tail -1)"
      f="$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:$/\1/p' "$log" | tail -1)"
      if [ -n "$p" ]; then echo "$p ${f:-0}"; fi ;;
    tests) sed -nE 's/^Tests: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$log" | tail -1 ;;
    *) echo "count: unknown format $format" >&2; return 1 ;;
  esac
}

count() {
  local name="$1" format="$2" pairs p f
  pairs="$(read_counts "$format" "$scratch/logs/$name.log" 2>/dev/null)"
  if [ -z "$pairs" ]; then
    if [[ " ${failed_steps[*]} " != *" $name "* ]]; then
      steps+=("FAILED  $name (no $format test counts in its output)")
      failed_steps+=("$name")
    fi
    return 1
  fi
  while read -r p f; do
    tests_passed=$((tests_passed + p))
    tests_failed=$((tests_failed + f))
  done <<<"$pairs"
}

missing() {
  local name="$1" why="$2"
  echo "$why"
  if [ "${CI:-}" = true ]; then
    steps+=("FAILED  $name ($why)")
    failed_steps+=("$name")
  else
    steps+=("skipped $name ($why)")
  fi
}

bench_left_out() {
  if grep -q 'Google Benchmark not found' "$scratch/logs/$1.log"; then
    missing "$1-bench" "no Google Benchmark: the benchmarks are not built (Debian: apt-get install libbenchmark-dev)"
  fi
}

step_summary() {
  echo
  echo "==> $1"
  printf '  %s\n' "${steps[@]}"
  if [ "${#failed_steps[@]}" -gt 0 ]; then
    echo "failed steps: ${failed_steps[*]}"
  fi
  echo "Tests: $tests_passed passed, $tests_failed failed"
  [ "${#failed_steps[@]}" -eq 0 ]
}
