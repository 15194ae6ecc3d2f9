#!/usr/bin/env bash
# What the macros cost a real build: `cargo check` of a crate with 1,000
# invocations against its pre-expanded twin, in the dev and the release
# profile.
#   bench/buildcost/run.sh [RUNS]
# Prints the median of each and their ratio (goal: at most 1.02), then the
# rustc passes that differ between the two crates (-Z time-passes).
#
# The checks run without incremental compilation, so that each one type-
# checks the whole crate: with it, a re-check reuses most of the type
# checking while the macros run again every time (that case is printed as
# "dev-incr", for information). With RESULTS=FILE, key=value lines for
# bench/run-all.sh are appended to FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-5}"
. "$root/bench/generated.sh"
generated_crates buildcost buildcost/gen.py 1000

check() {  # crate mode -> "wall_seconds cpu_seconds"
  local crate="$1" mode="$2" flag="" incr=0
  case "$mode" in
    release) flag="--release" ;;
    dev-incr) incr=1 ;;
  esac
  touch "$work/$crate/src/lib.rs"
  (cd "$work/$crate" && CARGO_INCREMENTAL=$incr /usr/bin/time -f '%e %U %S' -o "$work/time.txt" \
    cargo check --offline --tests $flag -q >/dev/null 2>&1)
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time.txt"
}

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }

# Wall time is what a user waits; CPU time (user + system, rustc included)
# is steadier on a machine that others share, so both are printed.
printf '%-9s %12s %12s %8s %10s %6s\n' profile with_macros expanded ratio cpu_ratio goal
for mode in dev release dev-incr; do
  # Builds the dependencies and, for dev-incr, the incremental cache.
  check with_macros "$mode" >/dev/null
  check expanded "$mode" >/dev/null
  a=(); b=()
  for ((i = 0; i < runs; i++)); do
    a+=("$(check with_macros "$mode")")
    b+=("$(check expanded "$mode")")
  done
  ma=$(printf '%s\n' "${a[@]}" | cut -d' ' -f1 | median)
  mb=$(printf '%s\n' "${b[@]}" | cut -d' ' -f1 | median)
  ca=$(printf '%s\n' "${a[@]}" | cut -d' ' -f2 | median)
  cb=$(printf '%s\n' "${b[@]}" | cut -d' ' -f2 | median)
  ratio=$(python3 -c "print(f'{$ma / $mb:.4f}')")
  cpu_ratio=$(python3 -c "print(f'{$ca / $cb:.4f}')")
  goal="1.02"; [ "$mode" = dev-incr ] && goal="-"
  printf '%-9s %11ss %11ss %8s %10s %6s\n' "$mode" "$ma" "$mb" "$ratio" "$cpu_ratio" "$goal"
  if [ -n "${RESULTS:-}" ]; then
    printf 'buildcost.%s.with=%s\nbuildcost.%s.expanded=%s\nbuildcost.%s.ratio=%s\nbuildcost.%s.cpu_ratio=%s\n' \
      "$mode" "$ma" "$mode" "$mb" "$mode" "$ratio" "$mode" "$cpu_ratio" >>"$RESULTS"
  fi
done

# One run of each crate under -Z time-passes (dev, full check).
passes() {  # crate -> "pass seconds" lines
  touch "$work/$1/src/lib.rs"
  (cd "$work/$1" && CARGO_INCREMENTAL=0 RUSTC_BOOTSTRAP=1 cargo rustc --offline --profile=check --tests -q \
    -- -Z time-passes 2>&1 >/dev/null) | awk '$1 == "time:" {sub(";", "", $2); print $NF, $2}'
}
passes with_macros >"$work/passes-with.txt"
passes expanded >"$work/passes-expanded.txt"
echo
echo "where the time goes (dev, -Z time-passes, seconds):"
python3 - "$work/passes-with.txt" "$work/passes-expanded.txt" "${RESULTS:-}" <<'EOF'
import sys
def load(path):
    d = {}
    for line in open(path):
        name, secs = line.split()
        d[name] = d.get(name, 0.0) + float(secs)
    return d
w, e = load(sys.argv[1]), load(sys.argv[2])
top = sorted(w, key=lambda k: -w[k])[:8]
shown = []
for k in ["parse_crate", "expand_crate"] + top:
    if k not in shown and k in w:
        shown.append(k)
print(f"  {'pass':<28} {'with_macros':>11} {'expanded':>9} {'diff':>7}")
for k in shown:
    print(f"  {k:<28} {w[k]:>11.3f} {e.get(k, 0):>9.3f} {w[k] - e.get(k, 0):>+7.3f}")
if sys.argv[3]:
    with open(sys.argv[3], "a") as f:
        for k in ("parse_crate", "expand_crate", "total"):
            f.write(f"passes.{k}.with={w.get(k, 0):.3f}\npasses.{k}.expanded={e.get(k, 0):.3f}\n")
EOF
