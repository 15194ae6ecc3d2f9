#!/usr/bin/env bash
# Rebuilds the seed corpora in fuzz/seeds/ from the C++ tests' inputs and a
# sample of the Rust standard library, keeping only the inputs that add
# coverage (libFuzzer's merge). Hand-written seeds there are kept.
# Needs the fuzz build in build-fuzz/ (fuzz/run.sh makes it).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"
raw="$(mktemp -d)"
trap 'rm -rf "$raw"' EXIT

python3 "$root/fuzz/tools/make_seeds.py" "$raw"
mkdir -p "$raw/fuzz_codec"
# Linked against the fuzz build's core, hence its instrumentation flags.
"${CXX:-clang++}" -std=c++20 -O1 -fsanitize=address,undefined,fuzzer-no-link -I"$root/src" -I"$root/tools" \
  "$root/fuzz/tools/codec_seeds.cpp" "$build/libzv_lexer.a" "$build/libzv_core.a" -o "$raw/codec_seeds"
"$raw/codec_seeds" "$raw/fuzz_codec" "$raw"/common/*

# seed dir <- target whose coverage decides
for pair in common:fuzz_parse fuzz_expand:fuzz_expand fuzz_codec:fuzz_codec; do
  dir="${pair%%:*}"
  target="${pair##*:}"
  out="$root/fuzz/seeds/$dir"
  mkdir -p "$out"
  # Drop what an earlier run merged in (named by content hash); keep the rest.
  find "$out" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
  "$build/$target" -merge=1 "$out" "$raw/$dir" >"$raw/merge-$target.log" 2>&1 ||
    { tail -20 "$raw/merge-$target.log"; exit 1; }
  echo "$dir: $(ls "$out" | wc -l) seeds"
done
