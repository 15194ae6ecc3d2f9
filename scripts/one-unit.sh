#!/usr/bin/env bash
# Compiles every source of src/ as one translation unit (syntax only), in
# path order. build.rs compiles them as two units whose membership can move
# when files are added, so a name that two files both define in an
# anonymous namespace (or as a macro) may clash in the shipped build only
# later, between files nobody touched then; here it fails the day it is
# written, whatever the split.
#   scripts/one-unit.sh [SRC_DIR]     (default: src of this tree; CXX as usual)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$(cd "${1:-$root/src}" && pwd)"
unit="$(mktemp --suffix=.cpp)"
trap 'rm -f "$unit"' EXIT
find "$src" -name '*.cpp' | LC_ALL=C sort | sed 's/.*/#include "&"/' >"$unit"
echo "one unit of $(wc -l <"$unit") files of $src, with ${CXX:-c++}"
# shellcheck disable=SC2086  # CXX may carry a launcher
${CXX:-c++} -std=c++20 -fsyntax-only -I"$src" "$unit"
echo "no clash between the files"
