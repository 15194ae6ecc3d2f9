# Sourced by the benchmarks that compile generated crates: after
# `generated_crates NAME GEN_ARGS...`, $work is target-perf-NAME (cargo's
# target directory below it) and the generator bench/GEN has written its
# crates there, expanded with a fresh build-bench/zv-expand (and the core's
# buffers recorded by build-bench/record_outputs).
generated_crates() {
  local name="$1" gen="$2"
  shift 2
  work="$root/target-perf-$name"
  export CARGO_TARGET_DIR="$work/target"
  mkdir -p "$work"
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=ON >/dev/null
  cmake --build "$root/build-bench" -j"${JOBS:-6}" --target zv-expand record_outputs >/dev/null 2>&1
  python3 "$root/bench/$gen" "$work" "$root/build-bench/zv-expand" "$@" >/dev/null
}
