#!/usr/bin/env bash
# What the macros cost a real build: `cargo check` of a crate with 1,000
# invocations against its pre-expanded twin, dev and release profiles.
#   bench/buildcost/run.sh [RUNS]
# Prints the median of each and their ratio (goal: at most 1.02), then the
# passes where rustc spends the time in the crate with macros.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-5}"
work="$root/target/bench-buildcost"
export CARGO_TARGET_DIR="$work/target"
mkdir -p "$work"

cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target zv-expand >/dev/null
python3 "$root/bench/buildcost/gen.py" "$work" "$root/build-bench/zv-expand" 1000 >/dev/null

check() {  # crate profile -> seconds
  local crate="$1" profile="$2" flag=""
  [ "$profile" = release ] && flag="--release"
  touch "$work/$crate/src/lib.rs"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work/$crate" && cargo check --offline --tests $flag -q 2>/dev/null)
  t1=$(date +%s.%N)
  python3 -c "print($t1 - $t0)"
}

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }

printf '%-8s %14s %14s %8s %6s\n' profile with_macros expanded ratio goal
for profile in dev release; do
  check with_macros "$profile" >/dev/null   # warm the dependencies
  check expanded "$profile" >/dev/null
  a=(); b=()
  for ((i = 0; i < runs; i++)); do
    a+=("$(check with_macros "$profile")")
    b+=("$(check expanded "$profile")")
  done
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  ratio=$(python3 -c "print($ma / $mb)")
  printf '%-8s %13ss %13ss %8.4f %6s\n' "$profile" "$ma" "$mb" "$ratio" "1.02"
done

echo
echo "where the time goes (crate with macros, dev, -Z time-passes, top passes):"
(cd "$work/with_macros" && touch src/lib.rs &&
  RUSTC_BOOTSTRAP=1 cargo rustc --offline --tests -q -- -Z time-passes 2>&1 |
  grep -E '^time:' | sort -k2 -g -r | head -12) || true
