#!/usr/bin/env bash
# What one token costs on its way through the macro inside rustc, from
# rustc's own pass timings (-Z time-passes, RUSTC_BOOTSTRAP=1). Each crate
# holds one very large invocation (see gen.py) and is compared with its
# pre-expanded twin over the passes that read and expand the source
# (parse_crate + expand_crate):
#   attr_in   the attribute's input side: host stream -> buffer -> C++
#             decode and parse of the whole function, per input token;
#   join_out  the output side: C++ build and encode -> buffer -> host
#             stream, net of lexing the same tokens from source text, per
#             output token.
#   bench/bridge/run.sh [N] [RUNS]
# With RESULTS=FILE, key=value lines for bench/run-all.sh go to FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
n="${1:-20000}"
runs="${2:-5}"
. "$root/bench/generated.sh"
generated_crates bridge bridge/gen.py "$n"

# Flat token counts as the core sees them: one line per output entry.
# The attribute's output is its input less `async` plus about 20 tokens.
in_tokens=$(( $("$root/build-bench/zv-expand" --spans test '' - <"$work/attr_in.txt" | wc -l) - 1 ))
out_tokens=$(( $("$root/build-bench/zv-expand" --spans join - <"$work/join_out.txt" | wc -l) - 1 ))

front() {  # crate -> seconds in parse_crate + expand_crate (median of runs)
  local crate="$1" i
  for ((i = 0; i < runs; i++)); do
    touch "$work/$crate/src/lib.rs"
    (cd "$work/$crate" && CARGO_INCREMENTAL=0 RUSTC_BOOTSTRAP=1 cargo rustc --offline --profile=check -q \
      -- -Z time-passes -Z unpretty=expanded 2>&1 >/dev/null) |
      awk '$1 == "time:" && ($NF == "parse_crate" || $NF == "expand_crate") {sub(";", "", $2); s += $2} END {print s}'
  done | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# Type-checking these crates would take minutes and gigabytes: every
# measurement stops after expansion (-Z unpretty=expanded).
front attr_in >/dev/null  # builds the dependencies
a=$(front attr_in); at=$(front attr_in_twin)
j=$(front join_out); jt=$(front join_out_twin)
python3 - "$a" "$at" "$j" "$jt" "$in_tokens" "$out_tokens" "${RESULTS:-}" <<'PY'
import sys
a, at, j, jt = map(float, sys.argv[1:5])
tin, tout = int(sys.argv[5]), int(sys.argv[6])
per_in = (a - at) / tin * 1e9
per_out = (j - jt) / tout * 1e9
print(f"{'case':<10} {'tokens':>8} {'macro s':>8} {'twin s':>8} {'ns/token':>9}")
print(f"{'attr_in':<10} {tin:>8} {a:>8.3f} {at:>8.3f} {per_in:>9.1f}")
print(f"{'join_out':<10} {tout:>8} {j:>8.3f} {jt:>8.3f} {per_out:>9.1f}")
if sys.argv[7]:
    with open(sys.argv[7], "a") as f:
        f.write(f"bridge.in_ns_per_token={per_in:.1f}\nbridge.out_ns_per_token={per_out:.1f}\n")
PY
