# The step runner shared by the test scripts (sourced, not run).
#
#   step NAME COMMAND...   runs the command and records its outcome; with
#                          STEP_LOGS set, its output is also kept in
#                          $STEP_LOGS/NAME.log
#   step_summary TITLE     prints every outcome; fails if any step failed
steps=()
failed_steps=()

step() {
  local name="$1"
  shift
  echo
  echo "==> $name: $*"
  local start=$SECONDS rc
  if [ -n "${STEP_LOGS:-}" ]; then
    "$@" 2>&1 | tee "$STEP_LOGS/$name.log"
    rc=${PIPESTATUS[0]}
  else
    "$@"
    rc=$?
  fi
  if [ "$rc" -eq 0 ]; then
    steps+=("ok      $name ($((SECONDS - start))s)")
  else
    steps+=("FAILED  $name ($((SECONDS - start))s, exit $rc)")
    failed_steps+=("$name")
  fi
  return "$rc"
}

step_summary() {
  echo
  echo "==> $1"
  printf '  %s\n' "${steps[@]}"
  if [ "${#failed_steps[@]}" -gt 0 ]; then
    echo "failed steps: ${failed_steps[*]}"
  fi
  [ "${#failed_steps[@]}" -eq 0 ]
}
