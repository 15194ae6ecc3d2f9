#!/usr/bin/env bash
# Checks the builds that users have but the main run does not:
#
# - the oldest supported Rust (the `rust-version` of the manifests): the
#   whole workspace is built and tested with that compiler and its cargo, in
#   a temporary copy of the tree, since an older cargo cannot read a newer
#   Cargo.lock; tests that need a newer toolchain or clippy skip themselves
#   and say so;
# - both C++ compilers: the proc-macro library is built by build.rs with g++,
#   with clang++, and with clang++ on libc++ (the runtime macOS links), and
#   its host tests are run against each build; the CMake build (the
#   benchmarks too) and its C++ tests run with clang++ too (the main run
#   uses the default compiler); a C++ warning fails each of these builds;
# - Windows: every file of src/ compiled with the MinGW-w64 cross compiler
#   and linked into a small Windows program that calls the C entry point, so
#   that code behind `_WIN32` (and each Windows API it names) is compiled
#   and linked here. Nothing runs: no Windows machine, no MSVC.
#
# Runs every step, prints a summary, and exits non-zero if any step failed.
#
#   OLD_RUSTC, OLD_CARGO, OLD_RUSTDOC   the old toolchain
#                      (default: /usr/bin/rustc, /usr/bin/cargo, /usr/bin/rustdoc)
#   COMPAT_TARGET      prefix of the cargo target and CMake build directories
#                      (default: target-compat in the tree)
#   JOBS               parallel jobs (default: nproc)
#   MINGW_CXX          the Windows cross compiler
#                      (default: x86_64-w64-mingw32-g++-posix)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
target="${COMPAT_TARGET:-$root/target-compat}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
. scripts/steps.sh
work="$scratch"

# The tree without build output, git data or the lock file.
copy_tree() {
  mkdir -p "$work/tree" \
    && tar -C "$root" -cf - \
      --exclude=./.git --exclude=./Cargo.lock \
      --exclude=./target --exclude='./target-*' \
      --exclude=./build --exclude='./build-*' \
      --exclude='./fuzz/corpus-*' . \
    | tar -C "$work/tree" -xf -
}

# Runs cargo of the old toolchain in the copy. The PATH leaves out rustup's
# proxies, so nothing reaches the current toolchain by accident, and its own
# CARGO_HOME keeps it away from the newer cargo's caches.
old_cargo() {
  (cd "$work/tree" \
    && env -u RUSTUP_TOOLCHAIN -u RUSTFLAGS -u RUSTDOCFLAGS -u CARGO_BUILD_RUSTC \
      PATH=/usr/local/bin:/usr/bin:/bin CARGO_HOME="$work/cargo-home" \
      RUSTC="$old_rustc" RUSTDOC="$old_rustdoc" \
      CARGO_TARGET_DIR="$work/target" \
      ZV_UITEST_NO_CLIPPY=1 \
      "$old_cargo" "$@")
}

# Builds the proc-macro library with one C++ compiler and runs the tests
# that load it into rustc and into the IDE's proc-macro server.
cxx_build() {
  local name="$1" cxx="$2" cxxflags="$3"
  CXX="$cxx" CXXFLAGS="-Werror${cxxflags:+ $cxxflags}" CARGO_TARGET_DIR="$target-$name" cargo test --offline -p zorvane-macro
}

# The core for x86_64-pc-windows-gnu, with build.rs's standard and
# optimisation; each file on its own, then one link against the Windows
# import libraries, which fails on a Windows API that is named wrongly.
mingw_cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
mingw_build() {
  local out="$work/mingw"
  mkdir -p "$out" || return
  cat >"$out/main.cpp" <<'EOF'
#include "core/abi.h"
int main() {
  const unsigned char input[] = {1, 0, 0, 0, 0, 0, 0, 0};  // one empty stream
  ZvOutput o = zv_expand(0, input, sizeof input);
  zv_free(o.data, o.len);
  return o.status;
}
EOF
  # shellcheck disable=SC2016
  find src -name '*.cpp' | sort | xargs -P"$jobs" -I{} sh -c \
    '"$1" -std=c++20 -O2 -Wall -Wextra -Werror -Isrc -c "$2" -o "$3/$(echo "$2" | tr / _).o"' sh "$mingw_cxx" {} "$out" \
    && "$mingw_cxx" -std=c++20 -O2 -Isrc "$out/main.cpp" "$out"/*.o -static -o "$out/zv_expand.exe" \
    && echo "compiled $(find src -name '*.cpp' | wc -l) files and linked $out/zv_expand.exe"
}

cmake_clang() {
  cmake -S . -B "$target-cmake-clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DZV_TESTS=ON -DZV_BENCH=AUTO -DZV_WERROR=ON \
    && cmake --build "$target-cmake-clang" -j"$jobs" \
    && ctest --test-dir "$target-cmake-clang" --output-on-failure -j"$jobs"
}

if [ -x "$old_rustc" ] && [ -x "$old_cargo" ]; then
  echo "old toolchain: $("$old_rustc" -V), $("$old_cargo" -V)"
  echo "on it, tests skip their clippy parts and what needs a newer compiler (edition 2024)"
  if step copy-tree copy_tree; then
    step old-rust-build old_cargo build --offline --workspace \
      && step old-rust-test old_cargo test --offline --workspace
    count old-rust-test cargo
  fi
else
  missing "old-rust" "no old toolchain at $old_rustc and $old_cargo (Debian: apt-get install rustc cargo)"
fi

step cargo-g++ cxx_build g++ g++ ""
count cargo-g++ cargo
step cargo-clang++ cxx_build clang++ clang++ ""
count cargo-clang++ cargo
if echo '#include <vector>' | clang++ -stdlib=libc++ -x c++ -fsyntax-only - 2>/dev/null; then
  step cargo-clang++-libc++ cxx_build libcxx clang++ "-stdlib=libc++"
  count cargo-clang++-libc++ cargo
else
  missing "cargo-clang++-libc++" "no libc++ for clang++ (Debian: apt-get install libc++-dev libc++abi-dev)"
fi
step cmake-clang++ cmake_clang
count cmake-clang++ ctest
bench_left_out cmake-clang++
if command -v "$mingw_cxx" >/dev/null; then
  step mingw-windows mingw_build
else
  missing "mingw-windows" "no $mingw_cxx (Debian: apt-get install g++-mingw-w64-x86-64-posix)"
fi

step_summary "compat summary"
