#!/usr/bin/env bash
# Runs every performance measurement and prints one table of figures with
# their goals beside them.
#   bench/run-all.sh [--quick]
# --quick takes fewer runs (noisier figures). The steps print their own
# detail as they go; the table comes last. Takes about 18 minutes (6 with
# --quick). Build trees: build-bench/ (CMake), target-perf-*/ (cargo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cost_runs=5 lib_runs=3 bridge_runs=3 bridge_n=10000 min_time=0.5
if [ "${1:-}" = "--quick" ]; then
  cost_runs=3 lib_runs=1 bridge_runs=1 bridge_n=5000 min_time=0.1
fi
results="$(mktemp)"
trap 'rm -f "$results" "$results.json" "$results.crate.json"' EXIT
export RESULTS="$results"

echo "== building the benchmarks (build-bench, Release)"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=ON >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" >"$root/build-bench/build.log" 2>&1 ||
  { cat "$root/build-bench/build.log"; exit 1; }

# The core again as build.rs builds it (its two units at their levels),
# for what a call costs in a user's build.
cmake -S "$root" -B "$root/build-bench-crate" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=ON \
  -DZV_CRATE_LEVELS=ON >/dev/null
cmake --build "$root/build-bench-crate" -j"$(nproc)" --target expand_bench >"$root/build-bench-crate/build.log" 2>&1 ||
  { cat "$root/build-bench-crate/build.log"; exit 1; }

echo "== 2. the core alone (Google Benchmark)"
"$root/build-bench/expand_bench" --benchmark_min_time="$min_time" --benchmark_out="$results.json" \
  --benchmark_out_format=json
echo "== 2a. the same, the core built as the crate builds it"
"$root/build-bench-crate/expand_bench" --benchmark_filter=BM_Expand --benchmark_min_time="$min_time" \
  --benchmark_out="$results.crate.json" --benchmark_out_format=json
echo "== 4. memory"
"$root/build-bench/memory" "$results"
echo "== 3. building the library"
"$root/bench/libbuild.sh" "$lib_runs"
echo "== 1. cost inside a real build"
"$root/bench/buildcost/run.sh" "$cost_runs"
echo "== 1a. incremental re-check against the floor and the twin"
if [ "${1:-}" = "--quick" ]; then "$root/bench/buildcost/recheck.sh" --quick; else "$root/bench/buildcost/recheck.sh"; fi
echo "== 1b. the bridge per token, inside rustc"
"$root/bench/bridge/run.sh" "$bridge_n" "$bridge_runs"

echo
python3 - "$results" "$results.json" "$results.crate.json" <<'EOF'
import json, sys
kv = {}
for line in open(sys.argv[1]):
    if "=" in line:
        k, v = line.strip().split("=", 1)
        kv[k] = v
def load_bench(path):
    return {b["name"]: b for b in json.load(open(path))["benchmarks"] if b.get("run_type") == "iteration"}
bench = load_bench(sys.argv[2])
crate_bench = load_bench(sys.argv[3])
rows = []
def row(figure, value, goal):
    rows.append((figure, value, goal))
def get(k, unit=""):
    return kv[k] + unit if k in kv else "n/a"

row("1. cargo check, 1,000 invocations vs pre-expanded twin", "", "")
for mode, label in (("dev", "dev"), ("release", "release"), ("dev-incr", "dev, incremental re-check")):
    w, e, r, c = (kv.get(f"buildcost.{mode}.{x}") for x in ("with", "expanded", "ratio", "cpu_ratio"))
    if r:
        goal = "<= 1.02" if mode != "dev-incr" else "-"
        row(f"   {label}: {w} s vs {e} s, ratio of wall times", r, goal)
        row(f"   {label}: ratio of CPU times", c, goal)
pw = float(kv.get("passes.parse_crate.with", 0)) + float(kv.get("passes.expand_crate.with", 0))
pe = float(kv.get("passes.parse_crate.expanded", 0)) + float(kv.get("passes.expand_crate.expanded", 0))
tot = float(kv.get("passes.total.expanded", 0))
if tot:
    row(f"   parse+expand passes: {pw:.3f} s vs {pe:.3f} s, extra / total", f"{(pw - pe) / tot * 100:+.2f} %", "<= 2 %")
row("   incremental re-check, 400 invocations: macros / floor / twin", "", "")
for mode in ("dev", "release"):
    for key, label in (("front", "parse+expand passes"), ("wall", "whole re-check")):
        vals = [kv.get(f"recheck.{mode}.{key}.{c}") for c in ("macros", "floor", "twin", "ratio_floor")]
        if vals[0]:
            goal = "<= 1.05" if key == "front" else "-"
            row(f"   {mode}, {label}: {vals[0]} / {vals[1]} / {vals[2]} s, to the floor", vals[3], goal)
        bridge = kv.get(f"recheck.{mode}.{key}.bridge")
        if bridge:
            ratio = kv.get(f"recheck.{mode}.{key}.ratio_bridge_floor")
            row(f"   {mode}, {label}, bridge only (core answers recorded): {bridge} s, to the floor", ratio, "-")
row("   bridge, input side per token (attribute over a large fn)", get("bridge.in_ns_per_token", " ns"), "-")
row("   bridge, output side per token, net of lexing (large join!)", get("bridge.out_ns_per_token", " ns"), "-")

row("2. core parse-and-expand, input tokens/s (M)", "", "")
for name in ("join", "try_join", "select", "select_biased", "stream_select", "test"):
    sizes = (2, 20, 2000) if name == "test" else (2, 6, 200)
    vals = []
    for n in sizes:
        b = bench.get(f"BM_Expand/{name}/{n}")
        vals.append(f"{b['items_per_second'] / 1e6:.1f}" if b else "n/a")
    row(f"   {name} (small {sizes[0]} / typical {sizes[1]} / large {sizes[2]})", " / ".join(vals), "-")
for name, label in (("BM_Decode", "decode bridge buffer, tokens/s (M)"), ("BM_Encode", "encode bridge buffer, tokens/s (M)")):
    b = bench.get(name)
    row(f"   {label}", f"{b['items_per_second'] / 1e6:.0f}" if b else "n/a", "-")

def ratio(a, b):
    return f"{float(kv[a]) / float(kv[b]):.2f}" if a in kv and b in kv else "n/a"
row("3. clean cargo build of zorvane-macro as a registry dependency, 2 cores, dev", "", "")
row("   wall; CPU", get("libbuild.user", " s") + "; " + get("libbuild.user_cpu", " s"), "-")
row("   to the syn peer in the same run, wall; CPU", ratio("libbuild.user", "libbuild.peer") + "; "
    + ratio("libbuild.user_cpu", "libbuild.peer_cpu"), "<= 0.80; <= 1.00")
row("   the floor (a proc macro alone), wall; CPU", get("libbuild.floor", " s") + "; " + get("libbuild.floor_cpu", " s"), "-")
row("   the syn peer, wall; CPU", get("libbuild.peer", " s") + "; " + get("libbuild.peer_cpu", " s"), "-")
row("   the syn peer's crate alone, wall", get("libbuild.peer_alone", " s"), "-")
row("   rebuild after touching one C++ file", get("libbuild.incr", " s"), "-")
row("   as a path dependency (incremental), ours / peer, wall; CPU", ratio("libbuild.user_path", "libbuild.peer_path")
    + "; " + ratio("libbuild.user_path_cpu", "libbuild.peer_path_cpu"), "-")
# What the build's levels cost each call and each save, beside the build.
row("   its price: a call with the core as the crate builds it, typical inputs, to -O2", "", "")
vals = []
for name in ("join", "try_join", "select", "select_biased", "stream_select", "test"):
    n = 20 if name == "test" else 6
    b, c = bench.get(f"BM_Expand/{name}/{n}"), crate_bench.get(f"BM_Expand/{name}/{n}")
    vals.append(f"{c['items_per_second'] / b['items_per_second']:.2f}" if b and c else "n/a")
row("   (join, try_join, select, select_biased, stream_select, test)", " / ".join(vals), "-")
row("   its price: the re-check's parse+expand passes, to the floor", get("recheck.dev.front.ratio_floor"), "-")
core = kv.get("recheck.dev.front.core")
row("   its price: the core's share of those passes (macros less bridge only)",
    f"{float(core) * 1000:.0f} ms" if core else "n/a", "< 20 ms")

row("4. peak heap memory", "", "")
for k, label in (("join", "join! of 200 futures"), ("try_join", "try_join! of 200"), ("select", "select! of 200 cases"),
                 ("stream_select", "stream_select! of 200"), ("test", "test attribute, 2,000 statements")):
    row(f"   one expansion: {label}", get(f"memory.expand.{k}", " KiB"), "-")
row("   parser, largest file of the rustc 1.63 corpus", get("memory.parse.worst_file", " KiB"), "-")
row("   parser, that peak per input token", get("memory.parse.per_token", " B"), "-")

w = max(len(r[0]) for r in rows)
print(f"{'figure':<{w}}  {'value':>18}  goal")
for f, v, g in rows:
    print(f"{f:<{w}}  {v:>18}  {g}")
EOF
