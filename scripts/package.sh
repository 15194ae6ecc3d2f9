#!/usr/bin/env bash
# What users receive: packages zorvane-macro, zorvane and zorvane_test as
# `cargo package` would publish them (cargo verifies each against the
# others' fresh packages), checks that each holds only what building and
# reading it needs, unpacks them, and builds a fresh user crate against the
# unpacked packages alone: the demo program, depending on `zorvane = "0.1"`
# as a registry user would, with every crate patched to its unpacked copy.
# Runs the program and its tests, and the unpacked crates' own tests, doc
# tests and examples, with the current toolchain and with the oldest
# supported Rust. A file a package lacks fails here. The same user crate
# then depends on the crates by git, on a bare clone of the committed HEAD
# (a `file://` URL: no network), as README tells users to.
#
# Runs every step, prints a summary, and exits non-zero if any step failed.
#
#   OLD_RUSTC, OLD_CARGO   the old toolchain (default: /usr/bin/rustc, /usr/bin/cargo)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. scripts/steps.sh
work="$scratch"
crates=(zorvane-macro zorvane zorvane_test)

# Beside cargo's own files (the normalised manifest, the original, the lock
# file and the VCS note), what each package may hold, and what it must.
allowed_zorvane_macro='build\.rs|docs/zorvane-macro\.md|src/.*\.(rs|cpp|h|inc)'
required_zorvane_macro='build.rs docs/zorvane-macro.md src/lib.rs src/bridge.rs'
allowed_zorvane='README\.md|src/.*\.rs|tests/[a-z_]+\.rs|examples/[a-z_]+\.rs'
required_zorvane='README.md src/lib.rs src/executor.rs examples/tour.rs'
allowed_zorvane_test='README\.md|src/.*\.rs'
required_zorvane_test='README.md src/lib.rs'

check_contents() {
  local crate list allowed required unexpected f
  for crate in "${crates[@]}"; do
    list="$(cargo package --offline --allow-dirty -l -p "$crate")" || return 1
    echo "$crate:" && sed 's/^/  /' <<<"$list"
    allowed="allowed_${crate//-/_}" required="required_${crate//-/_}"
    unexpected="$(grep -vE "^(Cargo\.toml|Cargo\.toml\.orig|Cargo\.lock|\.cargo_vcs_info\.json|LICENSE-MIT|LICENSE-APACHE|${!allowed})$" <<<"$list")"
    if [ -n "$unexpected" ]; then
      echo "package $crate: files that building does not need:" >&2
      echo "$unexpected" >&2
      return 1
    fi
    for f in Cargo.toml LICENSE-MIT LICENSE-APACHE ${!required}; do
      grep -qx "$f" <<<"$list" || { echo "package $crate: $f is missing" >&2; return 1; }
    done
  done
}

# Packs all three (cargo verifies each build against the packages of the
# crates it depends on, not the tree), and unpacks them; the license texts
# must arrive as the files themselves.
unpack() {
  local args=() crate dir f
  for crate in "${crates[@]}"; do args+=(-p "$crate"); done
  CARGO_TARGET_DIR="$work/pack" cargo package --offline --allow-dirty "${args[@]}" || return 1
  mkdir -p "$work/unpacked" || return 1
  for crate in "${crates[@]}"; do
    tar -xzf "$work/pack/package/$crate-0.1.0.crate" -C "$work/unpacked" || return 1
    dir="$work/unpacked/$crate-0.1.0"
    for f in LICENSE-MIT LICENSE-APACHE; do
      { [ -f "$dir/$f" ] && [ ! -L "$dir/$f" ] && cmp -s "$dir/$f" "$f"; } ||
        { echo "package $crate: $f is not the license text" >&2; return 1; }
    done
  done
}

# patch_all MANIFEST: the crates of ours that the manifest's package builds
# on come from their unpacked packages (each of ours depends on those listed
# before it; a user's crate on all three); the manifest becomes a workspace
# of its own.
patch_all() {
  local manifest="$1" crate
  {
    echo
    echo '[patch.crates-io]'
    for crate in "${crates[@]}"; do
      grep -qx "name = \"$crate\"" "$manifest" && break
      echo "$crate = { path = \"$work/unpacked/$crate-0.1.0\" }"
    done
    echo
    echo '[workspace]'
  } >>"$manifest"
}

# The demo as a user's own crate, depending on the crates by version.
user_crate() {
  mkdir -p "$work/user" && cp -r demo/src "$work/user/" || return 1
  cat >"$work/user/Cargo.toml" <<'EOF'
[package]
name = "user"
version = "0.1.0"
edition = "2021"

[dependencies]
zorvane = "0.1"

[dev-dependencies]
zorvane_test = "0.1"
EOF
  patch_all "$work/user/Cargo.toml"
}

# The demo again, depending on the crates by git: cargo must find all three
# in the repository by name. A clone of HEAD, so uncommitted changes are
# not part of it.
git_user_crate() {
  git clone --quiet --bare "$root" "$work/repo.git" || return 1
  mkdir -p "$work/git-user" && cp -r demo/src "$work/git-user/" || return 1
  cat >"$work/git-user/Cargo.toml" <<EOF
[package]
name = "user"
version = "0.1.0"
edition = "2021"

[dependencies]
zorvane = { git = "file://$work/repo.git" }

[dev-dependencies]
zorvane_test = { git = "file://$work/repo.git" }

[workspace]
EOF
}

# in_copy TAG NAME DIR CARGO [ENV...] -- CARGO-ARGS...: runs cargo in a
# copy of DIR of its own (an older cargo cannot read a newer one's lock
# file), with one target directory per toolchain TAG.
in_copy() {
  local tag="$1" name="$2" dir="$3" cargo="$4"
  shift 4
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  local copy="$work/copy-$name-$tag"
  rm -rf "$copy" && cp -r "$dir" "$copy" && rm -f "$copy/Cargo.lock" || return 1
  (cd "$copy" && env "${envs[@]}" CARGO_TARGET_DIR="$work/target-$tag" "$cargo" "$@")
}

# with_toolchain TAG CARGO [ENV...]: the user crate's program and tests, the
# unpacked crates' tests, doc tests and examples, and the tests of the user
# crate that depends by git.
with_toolchain() {
  local tag="$1" cargo="$2"
  shift 2
  in_copy "$tag" user "$work/user" "$cargo" "$@" -- run --offline || return 1
  in_copy "$tag" user "$work/user" "$cargo" "$@" -- test --offline || return 1
  local crate
  for crate in zorvane zorvane_test; do
    in_copy "$tag" "$crate" "$work/unpacked/$crate-0.1.0" "$cargo" "$@" -- test --offline || return 1
  done
  in_copy "$tag" zorvane "$work/unpacked/zorvane-0.1.0" "$cargo" "$@" -- run --offline --example tour || return 1
  # Fetching a git dependency needs a cargo home: one of its own, so that
  # nothing global is written.
  in_copy "$tag" git-user "$work/git-user" "$cargo" "$@" CARGO_HOME="$work/cargo-home-git-$tag" -- test
}

prepare() {
  unpack || return 1
  patch_all "$work/unpacked/zorvane-0.1.0/Cargo.toml" && patch_all "$work/unpacked/zorvane_test-0.1.0/Cargo.toml" &&
    user_crate && git_user_crate
}

if step package-contents check_contents && step package-unpack prepare; then
  step package-user-current with_toolchain current cargo
  count package-user-current cargo
  if [ -x "$old_rustc" ] && [ -x "$old_cargo" ]; then
    # As in compat.sh: no rustup proxies on PATH, a cargo home of its own.
    step package-user-old with_toolchain old "$old_cargo" -u RUSTUP_TOOLCHAIN PATH=/usr/local/bin:/usr/bin:/bin \
      CARGO_HOME="$work/cargo-home" RUSTC="$old_rustc" RUSTDOC="${old_rustdoc}"
    count package-user-old cargo
  else
    missing package-user-old "no old toolchain at $old_rustc and $old_cargo (Debian: apt-get install rustc cargo)"
  fi
fi

step_summary "package summary"
