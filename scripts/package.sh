#!/usr/bin/env bash
# What users receive: packages zorvane-macro as `cargo package` would
# publish it, checks that it holds only what building and reading it needs,
# unpacks it, and builds a fresh user crate against the unpacked copy (the
# demo program, with copies of the stand-in crates zorvane and zorvane_test
# pointed at it); runs the program and its tests with the current toolchain
# and with the oldest supported Rust. A file the package lacks fails here.
#
# Runs every step, prints a summary, and exits non-zero if any step failed.
#
#   OLD_RUSTC, OLD_CARGO   the old toolchain (default: /usr/bin/rustc, /usr/bin/cargo)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. scripts/steps.sh
work="$scratch"

# The package's files, beside cargo's own (the normalised manifest, the
# original, the lock file and the VCS note).
check_contents() {
  local list unexpected
  list="$(cargo package --offline --allow-dirty -l -p zorvane-macro)" || return 1
  echo "$list"
  unexpected="$(grep -vE '^(Cargo\.toml|Cargo\.toml\.orig|Cargo\.lock|\.cargo_vcs_info\.json|build\.rs|README\.md|LICENSE-MIT|LICENSE-APACHE|src/.*\.(rs|cpp|h|inc))$' <<<"$list")"
  if [ -n "$unexpected" ]; then
    echo "package: files that building does not need:" >&2
    echo "$unexpected" >&2
    return 1
  fi
  for f in Cargo.toml build.rs README.md LICENSE-MIT LICENSE-APACHE src/lib.rs src/bridge.rs; do
    grep -qx "$f" <<<"$list" || { echo "package: $f is missing" >&2; return 1; }
  done
}

# Packs, unpacks, and lays out the user crate and the stand-ins beside it.
unpack() {
  CARGO_TARGET_DIR="$work/pack" cargo package --offline --no-verify --allow-dirty -p zorvane-macro || return 1
  local crate
  crate="$(ls "$work"/pack/package/zorvane-macro-*.crate)" || return 1
  mkdir -p "$work/unpacked" && tar -xzf "$crate" -C "$work/unpacked" || return 1
  local macro_dir
  macro_dir="$(ls -d "$work"/unpacked/zorvane-macro-*)"
  for c in zorvane zorvane_test; do
    mkdir -p "$work/$c" && cp -r "crates/$c/src" "crates/$c/Cargo.toml" "$work/$c/" || return 1
    sed -i "s|^zorvane-macro = { path = \"../..\" }|zorvane-macro = { path = \"$macro_dir\" }|" "$work/$c/Cargo.toml"
    grep -q "path = \"$macro_dir\"" "$work/$c/Cargo.toml" || { echo "package: cannot repoint $c" >&2; return 1; }
  done
  # The demo, outside any workspace, on the copies.
  mkdir -p "$work/user" && cp -r demo/src demo/Cargo.toml "$work/user/" || return 1
  sed -i 's|path = "../crates/|path = "../|' "$work/user/Cargo.toml" && printf '\n[workspace]\n' >>"$work/user/Cargo.toml"
  [ "$(grep -c 'path = "\.\./zorvane' "$work/user/Cargo.toml")" -eq 2 ] ||
    { echo "package: cannot repoint the demo's dependencies" >&2; return 1; }
}

# user_build NAME CARGO [ENV...]: the user crate's program and tests, in a
# copy of its own (an older cargo cannot read a newer one's lock file).
user_build() {
  local name="$1" cargo="$2"
  shift 2
  cp -r "$work/user" "$work/user-$name" || return 1
  (cd "$work/user-$name" \
    && env "$@" CARGO_TARGET_DIR="$work/target-$name" "$cargo" run --offline \
    && env "$@" CARGO_TARGET_DIR="$work/target-$name" "$cargo" test --offline)
}

if step package-contents check_contents && step package-unpack unpack; then
  step package-user-current user_build current cargo
  count package-user-current cargo
  if [ -x "$old_rustc" ] && [ -x "$old_cargo" ]; then
    # As in compat.sh: no rustup proxies on PATH, a cargo home of its own.
    step package-user-old user_build old "$old_cargo" -u RUSTUP_TOOLCHAIN PATH=/usr/local/bin:/usr/bin:/bin \
      CARGO_HOME="$work/cargo-home" RUSTC="$old_rustc"
    count package-user-old cargo
  else
    missing package-user-old "no old toolchain at $old_rustc and $old_cargo (Debian: apt-get install rustc cargo)"
  fi
fi

step_summary "package summary"
