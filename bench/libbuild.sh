#!/usr/bin/env bash
# What building the library costs: a clean `cargo build` of zorvane-macro on
# two cores (taskset -c 0,1) in the dev profile, and a rebuild after one C++
# file is touched. Medians of RUNS runs.
#   bench/libbuild.sh [RUNS]
#
# The builds run on a private copy of the tree, so that edits made meanwhile
# by others neither land in the figures nor get rebuilt by the touch.
#   workspace  `cargo build -p zorvane-macro` in this workspace, with its
#              own profile settings;
#   user       the same crate as a path dependency of a crate of its own
#              workspace: the profile a user's build applies to it.
# With RESULTS=FILE, key=value lines for bench/run-all.sh go to FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
work="$root/target-perf-lib"
tree="$work/tree"
touched="src/select/pieces.cpp"

rm -rf "$tree"
mkdir -p "$tree"
(cd "$root" && tar --exclude='./target*' --exclude='./build' --exclude='./build-*' --exclude='./.git' --exclude='./fuzz' -cf - .) |
  tar -xf - -C "$tree"
mkdir -p "$work/user/src"
cat >"$work/user/Cargo.toml" <<EOF
[package]
name = "user"
version = "0.1.0"
edition = "2021"
publish = false

[dependencies]
zorvane-macro = { path = "$tree" }

[workspace]
EOF
echo >"$work/user/src/lib.rs"
(cd "$work/user" && cargo generate-lockfile --offline -q)

seconds() {  # dir target -> seconds of one `cargo build -p zorvane-macro`
  local t0 t1
  t0=$(date +%s.%N)
  if ! (cd "$1" && CARGO_TARGET_DIR="$2" taskset -c 0,1 cargo build --offline -q -p zorvane-macro >"$work/log" 2>&1); then
    cat "$work/log" >&2
    echo "libbuild.sh: the build failed" >&2
    exit 1
  fi
  t1=$(date +%s.%N)
  python3 -c "print(f'{$t1 - $t0:.3f}')"
}
median() { sort -g | awk '{a[NR]=$1} END {printf "%.2f", (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }

ws=(); user=(); incr=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/t-ws" "$work/t-user"
  ws+=("$(seconds "$tree" "$work/t-ws")")
  user+=("$(seconds "$work/user" "$work/t-user")")
  touch "$tree/$touched"
  incr+=("$(seconds "$tree" "$work/t-ws")")
done
m_ws=$(printf '%s\n' "${ws[@]}" | median)
m_user=$(printf '%s\n' "${user[@]}" | median)
m_incr=$(printf '%s\n' "${incr[@]}" | median)
printf '%-34s %8s %6s\n' build seconds goal
printf '%-34s %8s %6s\n' "clean, workspace" "$m_ws" "5"
printf '%-34s %8s %6s\n' "clean, as a user's dependency" "$m_user" "5"
printf '%-34s %8s %6s\n' "after touching $touched" "$m_incr" "-"
if [ -n "${RESULTS:-}" ]; then
  printf 'libbuild.clean=%s\nlibbuild.user=%s\nlibbuild.incr=%s\n' "$m_ws" "$m_user" "$m_incr" >>"$RESULTS"
fi
