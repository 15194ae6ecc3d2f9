#!/usr/bin/env bash
# What the first build costs: a clean `cargo build` of zorvane-macro as a
# dependency of an empty crate, dev profile, on two cores
# (taskset -c ${LIB_CPUS:-0,1}), and a rebuild after one C++ file is
# touched; wall and CPU seconds (CPU = user + system of every process the
# build ran), medians of RUNS runs, with ratios to the peer (below). Every
# build runs with CARGO_INCREMENTAL=0, as cargo builds a crate from a
# registry or git; the last run also builds ours and the peer once with it
# on, as cargo builds a path dependency (rustc's incremental cache costs
# the crate's compile and the build script's). Against the floor: the same
# for a proc-macro crate with the six macros that return nothing, no build
# script and no dependencies, the least a clean build of any proc macro
# costs.
#   bench/libbuild.sh [RUNS]
#
# When Debian's librust-syn-dev, librust-quote-dev and
# librust-proc-macro2-dev are installed, each run also builds the peer
# (bench/libbuild/peer.rs: the same six macros' inputs parsed with syn 1
# `full`, quote and proc-macro2, from /usr/share/cargo/registry) the same
# way, alternating which of the two goes first; the peer's crate alone,
# as when syn is already built for other derives; and one crate that
# depends on both, for what ours adds to a project that builds syn anyway
# (with LIB_CPUS=0-3, how much of it hides behind syn's compile).
#
# The builds run on a private copy of the tree, so that edits made meanwhile
# by others neither land in the figures nor get rebuilt by the touch. The
# last run's `--timings` gives where the clean build's time goes.
# With RESULTS=FILE, key=value lines for bench/run-all.sh go to FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
cpus="${LIB_CPUS:-0,1}"
work="$root/target-perf-lib"
tree="$work/tree"
registry=/usr/share/cargo/registry
touched="src/select/pieces.cpp"

rm -rf "$work"
mkdir -p "$tree"
(cd "$root" && tar --exclude='./target*' --exclude='./build' --exclude='./build-*' --exclude='./.git' --exclude='./fuzz' -cf - .) |
  tar -xf - -C "$tree"

# user_crate DIR DEPENDENCY-LINE: an empty crate of its own workspace.
user_crate() {
  mkdir -p "$1/src"
  cat >"$1/Cargo.toml" <<EOF
[package]
name = "user"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
$2

[workspace]
EOF
  echo >"$1/src/lib.rs"
}
user_crate "$work/user" "zorvane-macro = { path = \"$tree\" }"
(cd "$work/user" && cargo generate-lockfile --offline -q)

mkdir -p "$work/floor/src"
cat >"$work/floor/Cargo.toml" <<'EOF'
[package]
name = "floor-macro"
version = "0.1.0"
edition = "2021"
publish = false

[lib]
proc-macro = true
EOF
{
  echo "use proc_macro::TokenStream;"
  for name in join try_join select select_biased stream_select; do
    echo "#[proc_macro] pub fn $name(_: TokenStream) -> TokenStream { TokenStream::new() }"
  done
  echo "#[proc_macro_attribute] pub fn test(_: TokenStream, _: TokenStream) -> TokenStream { TokenStream::new() }"
} >"$work/floor/src/lib.rs"
user_crate "$work/floor-user" "floor-macro = { path = \"$work/floor\" }"
(cd "$work/floor-user" && cargo generate-lockfile --offline -q)

peer=no
if ls -d "$registry"/syn-1.* "$registry"/quote-1.* "$registry"/proc-macro2-1.* >/dev/null 2>&1; then
  peer=yes
  mkdir -p "$work/peer/src"
  cp "$root/bench/libbuild/peer.rs" "$work/peer/src/lib.rs"
  cat >"$work/peer/Cargo.toml" <<'EOF'
[package]
name = "peer-macro"
version = "0.1.0"
edition = "2021"
publish = false

[lib]
proc-macro = true

[dependencies]
proc-macro2 = "1"
quote = "1"
syn = { version = "1", features = ["full"] }
EOF
  user_crate "$work/peer-user" "peer-macro = { path = \"$work/peer\" }"
  # A project that builds syn already, for the peer's macros, and ours too.
  user_crate "$work/both-user" "peer-macro = { path = \"$work/peer\" }
zorvane-macro = { path = \"$tree\" }"
  for dir in "$work/peer-user" "$work/both-user"; do
    # Debian's crates stand in for the registry, for the peer's builds alone.
    mkdir -p "$dir/.cargo"
    cat >"$dir/.cargo/config.toml" <<EOF
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"
EOF
    (cd "$dir" && cargo generate-lockfile --offline -q)
  done
else
  echo "libbuild.sh: no syn 1, quote and proc-macro2 in $registry, so no peer" \
    "(Debian: apt-get install librust-syn-dev librust-quote-dev librust-proc-macro2-dev)"
fi

# build NAME DIR TARGET [cargo args]: one `cargo build`, appending
# "wall cpu" to $work/figures-NAME.
build() {
  local name="$1" dir="$2" target="$3"
  shift 3
  if ! python3 - "$work/figures-$name" "$work/log" "$dir" "$target" "$cpus" "$@" <<'EOF'; then
import os, resource, subprocess, sys, time
out, log, cwd, target, cpus, *extra = sys.argv[1:]
env = dict(os.environ, CARGO_TARGET_DIR=target, CARGO_INCREMENTAL=os.environ.get("ZV_INCREMENTAL", "0"))
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.monotonic()
with open(log, "w") as f:
    code = subprocess.call(["taskset", "-c", cpus, "cargo", "build", "--offline", "-q", *extra],
                           cwd=cwd, env=env, stdout=f, stderr=subprocess.STDOUT)
wall = time.monotonic() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
with open(out, "a") as f:
    f.write(f"{wall:.3f} {cpu:.3f}\n")
sys.exit(code)
EOF
    cat "$work/log" >&2
    echo "libbuild.sh: the build of $name failed" >&2
    exit 1
  fi
}

for ((i = 0; i < runs; i++)); do
  last=()
  [ $((i + 1)) -eq "$runs" ] && last=(--timings)
  rm -rf "$work/t-user" "$work/t-peer" "$work/t-floor"
  build floor "$work/floor-user" "$work/t-floor"
  if [ $((i % 2)) -eq 0 ] || [ "$peer" = no ]; then
    build ours "$work/user" "$work/t-user" "${last[@]}"
    [ "$peer" = no ] || build peer "$work/peer-user" "$work/t-peer"
  else
    build peer "$work/peer-user" "$work/t-peer"
    build ours "$work/user" "$work/t-user" "${last[@]}"
  fi
  if [ "$peer" = yes ]; then
    rm -rf "$work/t-both"
    build both "$work/both-user" "$work/t-both"
  fi
  touch "$tree/$touched"
  build incr "$work/user" "$work/t-user"
  if [ "$peer" = yes ]; then
    touch "$work/peer/src/lib.rs"
    build peer-alone "$work/peer-user" "$work/t-peer"
  fi
done
rm -rf "$work/t-user-path" "$work/t-peer-path"
ZV_INCREMENTAL=1 build ours-path "$work/user" "$work/t-user-path"
[ "$peer" = no ] || ZV_INCREMENTAL=1 build peer-path "$work/peer-user" "$work/t-peer-path"

python3 - "$work" "$runs" "$peer" "$touched" "${RESULTS:-}" "$cpus" <<'EOF'
import glob, json, re, statistics, sys
work, runs, peer, touched, results, cpus = sys.argv[1:]

def figures(name):
    rows = [tuple(map(float, line.split())) for line in open(f"{work}/figures-{name}")]
    return statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)

rows = [("ours", "clean, as a user's dependency"),
        ("floor", "floor: a proc macro, no build script, no deps")]
if peer == "yes":
    rows.append(("peer", "peer: clean, syn and all"))
    rows.append(("peer-alone", "peer: its crate alone, syn built"))
    rows.append(("both", "ours and the peer, into one crate"))
rows.append(("incr", f"ours: after touching {touched}"))
rows.append(("ours-path", "ours: clean, as a path dependency (once)"))
if peer == "yes":
    rows.append(("peer-path", "peer: clean, as a path dependency (once)"))
kv = {name: figures(name) for name, _ in rows}
print(f"{runs} run(s), pinned to cores {cpus}, dev profile, CARGO_INCREMENTAL=0 but where said; medians, seconds")
print(f"{'build':<44} {'wall':>6} {'cpu':>6} {'w/peer':>7} {'c/peer':>7} {'w/floor':>7}")
for name, label in rows:
    wall, cpu = kv[name]
    to_peer = (f"{wall / kv['peer'][0]:>7.2f} {cpu / kv['peer'][1]:>7.2f}" if peer == "yes" else f"{'-':>7} {'-':>7}")
    print(f"{label:<44} {wall:>6.2f} {cpu:>6.2f} {to_peer} {wall / kv['floor'][0]:>7.2f}")
if peer == "yes":
    print(f"ours / peer, clean: wall {kv['ours'][0] / kv['peer'][0]:.2f} (goal: at most 0.80),"
          f" cpu {kv['ours'][1] / kv['peer'][1]:.2f} (goal: at most 1.00)")
    extra = (kv["both"][0] - kv["peer"][0], kv["both"][1] - kv["peer"][1])
    print(f"ours on top of the peer (a project that builds syn already): wall {extra[0]:+.2f} s, cpu {extra[1]:+.2f} s;"
          f" the peer's own crate on top of syn: wall {kv['peer-alone'][0]:.2f} s")
    print(f"ours / peer, clean as path dependencies: wall {kv['ours-path'][0] / kv['peer-path'][0]:.2f},"
          f" cpu {kv['ours-path'][1] / kv['peer-path'][1]:.2f}")

# Where the last clean build of ours spent its time.
html = sorted(glob.glob(f"{work}/t-user/cargo-timings/cargo-timing-*.html"))
if html:
    text = open(html[-1]).read()
    data = json.loads(re.search(r"const UNIT_DATA = (\[.*?\]);", text, re.S).group(1))
    parts = []
    for unit in data:
        if unit["name"] == "zorvane-macro":
            what = {"build-script": "build script compile", "build-script (run)": "its run (the C++)"}
            parts.append(f"{what.get(unit['target'].strip(), 'the crate')} {unit['duration']:.2f} s")
    print("last clean build of ours:", ", ".join(parts))

if results:
    with open(results, "a") as f:
        for name, key in (("ours", "user"), ("incr", "incr"), ("peer", "peer"), ("peer-alone", "peer_alone"),
                          ("floor", "floor"), ("ours-path", "user_path"), ("peer-path", "peer_path"),
                          ("both", "both")):
            if name in kv:
                f.write(f"libbuild.{key}={kv[name][0]:.2f}\nlibbuild.{key}_cpu={kv[name][1]:.2f}\n")
EOF
