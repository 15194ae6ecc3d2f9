#!/usr/bin/env bash
# What one large invocation costs rustc's type checking: `cargo check` of a
# crate with one `select!` of N cases or one `stream_select!` of N streams,
# against the same code written out by hand.
#   bench/buildcost/large.sh KIND N [RUNS]     KIND: select or stream_select
# Prints the wall time of each check (no incremental cache, dev profile).
# Large N takes minutes a check: run it in the background, pinned.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kind="$1" n="$2" runs="${3:-1}"
. "$root/bench/generated.sh"
generated_crates "large-$kind-$n" buildcost/large.py "$kind" "$n"

check() {  # crate -> wall seconds
  touch "$work/$1/src/lib.rs"
  (cd "$work/$1" && CARGO_INCREMENTAL=0 /usr/bin/time -f '%e' -o "$work/time.txt" \
    cargo check --offline -q >/dev/null 2>&1)
  cat "$work/time.txt"
}

# Builds the dependencies only: the crates' own checks are the slow part.
for crate in with_macros expanded; do
  (cd "$work/$crate" && CARGO_INCREMENTAL=0 cargo check --offline -q -p zorvane -p zorvane_test >/dev/null 2>&1)
done
for ((i = 0; i < runs; i++)); do
  echo "$kind $n with_macros $(check with_macros) s"
  echo "$kind $n expanded $(check expanded) s"
done
