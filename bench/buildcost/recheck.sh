#!/usr/bin/env bash
# What the macros cost on every save: the incremental re-check after the
# file is touched (rustc reuses the type checking but runs every proc macro
# again). Three crates of 400 functions, each with one invocation of a
# function-like macro (2 to 20 futures, cases or streams; see gen.py):
#   macros  the invocations, expanded by this crate
#   floor   the same invocations through a proc macro that only hands rustc
#           the precomputed expansion text: the least a proc macro can cost
#   twin    the expansions written out in the source
#   bridge  the floor's invocations through this crate's own bridge, answered
#           by the core's recorded output buffers: what the bridge costs
#           without the core (printed below the table)
# Prints, dev and release, the parse and expand passes (-Z time-passes,
# through RUSTC_BOOTSTRAP=1) and the whole re-check's wall time, best of
# RUNS runs alternating between the crates, all pinned to CPUS; then the
# passes whose times differ most between macros and twin.
#   bench/buildcost/recheck.sh [--quick] [--opt-level-3] [RUNS]
# --quick: dev only, 3 runs. --opt-level-3: also the macros and the bridge
# only crate with the proc-macro crate built at opt-level 3, as a user's
# `[profile.dev.package.zorvane-macro] opt-level = 3` builds it. CPUS
# defaults to 4-7. With RESULTS=FILE, key=value lines for bench/run-all.sh
# are appended to FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
modes="dev release" runs=5 optimised=""
if [ "${1:-}" = "--quick" ]; then
  modes="dev" runs=3
  shift
fi
if [ "${1:-}" = "--opt-level-3" ]; then
  optimised=1
  shift
fi
runs="${1:-$runs}"
cpus="${CPUS:-4-7}"
. "$root/bench/generated.sh"
generated_crates recheck buildcost/gen.py 400 --floor "$root/build-bench/record_outputs"

# -Z time-passes for the three crates only; their stderr goes to $ZV_PASSES.
cat >"$work/wrap-rustc.sh" <<'EOF'
#!/bin/sh
case " $* " in
  *" --crate-name bench_"*) exec "$@" -Z time-passes 2>>"$ZV_PASSES" ;;
esac
exec "$@"
EOF
chmod +x "$work/wrap-rustc.sh"
export RUSTC_WORKSPACE_WRAPPER="$work/wrap-rustc.sh" RUSTC_BOOTSTRAP=1 CARGO_INCREMENTAL=1

# CRATE_opt: CRATE with proc-macro crate PACKAGE at opt-level 3, in a target
# directory of its own.
optimised_copy() {  # crate package
  rm -rf "$work/$1_opt"
  cp -r "$work/$1" "$work/$1_opt"
  sed -i "s/^name = \"bench_$1\"/name = \"bench_$1_opt\"/" "$work/$1_opt/Cargo.toml"
  printf '\n[profile.dev.package.%s]\nopt-level = 3\n\n[profile.release.package.%s]\nopt-level = 3\n' "$2" "$2" \
    >>"$work/$1_opt/Cargo.toml"
}
crates="with_macros floor expanded bridged"
if [ -n "$optimised" ]; then
  optimised_copy with_macros zorvane-macro
  optimised_copy bridged bridge_macros
  crates="$crates with_macros_opt bridged_opt"
fi

recheck() {  # crate mode -> "wall_seconds" and the passes in $work/passes-CRATE-MODE.txt
  local crate="$1" mode="$2" flag="" target="$CARGO_TARGET_DIR"
  [ "$mode" = release ] && flag="--release"
  case "$crate" in *_opt) target="$work/target-opt" ;; esac
  touch "$work/$crate/src/lib.rs"
  : >"$work/stderr.txt"
  (cd "$work/$crate" && CARGO_TARGET_DIR="$target" ZV_PASSES="$work/stderr.txt" taskset -c "$cpus" \
    /usr/bin/time -f '%e' -o "$work/time.txt" cargo check --offline $flag -q >/dev/null 2>&1)
  awk '$1 == "time:" {sub(";", "", $2); print $NF, $2}' "$work/stderr.txt" >"$work/passes.txt"
  cat "$work/time.txt"
}

for mode in $modes; do
  for crate in $crates; do
    recheck "$crate" "$mode" >/dev/null  # dependencies and the incremental cache
  done
  for ((i = 0; i < runs; i++)); do
    for crate in $crates; do
      wall=$(recheck "$crate" "$mode")
      { echo "wall $wall"; cat "$work/passes.txt"; } >"$work/run-$crate-$mode-$i.txt"
    done
  done
done

python3 - "$work" "$runs" "$modes" "${RESULTS:-}" "$optimised" <<'EOF'
import sys
work, runs, modes, results = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), sys.argv[4]
optimised = sys.argv[5] == "1"
crates = [("with_macros", "macros"), ("floor", "floor"), ("expanded", "twin")]
FRONT = ("parse_crate", "expand_crate")

def load(crate, mode, i):
    d = {}
    for line in open(f"{work}/run-{crate}-{mode}-{i}.txt"):
        name, secs = line.split()
        d[name] = d.get(name, 0.0) + float(secs)
    d["front"] = sum(d.get(k, 0.0) for k in FRONT)
    return d

out = []
print(f"best of {runs} alternating runs; seconds")
print(f"{'mode':<8} {'figure':<22} {'macros':>8} {'floor':>8} {'twin':>8} {'/floor':>7} {'/twin':>7}")
for mode in modes:
    extra = ["bridged"] + (["with_macros_opt", "bridged_opt"] if optimised else [])
    runs_of = {c: [load(c, mode, i) for i in range(runs)] for c in [c for c, _ in crates] + extra}
    best = {c: {k: min(r.get(k, 0.0) for r in rs) for k in set().union(*rs)} for c, rs in runs_of.items()}
    for key, label in (("front", "parse+expand passes"), ("wall", "whole re-check (wall)")):
        m, f, t = (best[c][key] for c, _ in crates)
        print(f"{mode:<8} {label:<22} {m:>8.3f} {f:>8.3f} {t:>8.3f} {m / f:>7.3f} {m / t:>7.3f}")
        for (c, short), v in zip(crates, (m, f, t)):
            out.append(f"recheck.{mode}.{key}.{short}={v:.3f}")
        out.append(f"recheck.{mode}.{key}.ratio_floor={m / f:.3f}")
        out.append(f"recheck.{mode}.{key}.ratio_twin={m / t:.3f}")
    # The bridge alone: what the macros would cost with a core that took no time.
    line = []
    for key, label in (("front", "passes"), ("wall", "wall")):
        v, f = best["bridged"][key], best["floor"][key]
        line.append(f"{label} {v:.3f} ({v / f:.3f} of the floor)")
        out.append(f"recheck.{mode}.{key}.bridge={v:.3f}")
        out.append(f"recheck.{mode}.{key}.ratio_bridge_floor={v / f:.3f}")
    print(f"{mode:<8} bridge only, the core's answers recorded: " + ", ".join(line))
    # What the core itself takes of the passes: the macros less the bridge alone.
    core = best["with_macros"]["front"] - best["bridged"]["front"]
    print(f"{mode:<8} the core's share of the passes (macros less bridge only): {core * 1000:.0f} ms")
    out.append(f"recheck.{mode}.front.core={core:.3f}")
    for crate, label in (("with_macros_opt", "macros"), ("bridged_opt", "bridge only")):
        if optimised:
            v, f = best[crate]["front"], best["floor"]["front"]
            print(f"{mode:<8} {label} at opt-level 3: passes {v:.3f} ({v / f:.3f} of the floor)")
            out.append(f"recheck.{mode}.front.{crate}={v:.3f}")
    m, f, t = best["with_macros"], best["floor"], best["expanded"]
    diffs = sorted((k for k in m if k not in ("wall", "front")), key=lambda k: -abs(m[k] - t.get(k, 0.0)))[:12]
    print(f"  {mode}: passes that differ most between macros and twin (best of each)")
    print(f"    {'pass':<34} {'macros':>7} {'floor':>7} {'twin':>7} {'m-twin':>7}")
    for k in diffs:
        print(f"    {k:<34} {m[k]:>7.3f} {f.get(k, 0.0):>7.3f} {t.get(k, 0.0):>7.3f} {m[k] - t.get(k, 0.0):>+7.3f}")
if results:
    with open(results, "a") as f:
        f.write("\n".join(out) + "\n")
EOF
