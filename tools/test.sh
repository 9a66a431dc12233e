#!/usr/bin/env bash
# Installs what is needed, builds the system twice (gcc, and clang with AddressSanitizer and
# UBSan), runs every test in both builds, then gives the benchmarks and the fuzz targets a
# short smoke run. Real downloads are read from $DDD_TEST_CORPUS when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
# The virtual card reader is for the tests only: it would add two readers to every pcscd here.
tools/install-deps.sh $(grep -v '^#' tools/test-packages.txt)
tools/check-layers.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDDD_WERROR=ON -DDDD_BUILD_BENCH=ON
cmake --build build/release
ctest --test-dir build/release --output-on-failure

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DDDD_WERROR=ON -DDDD_SANITIZE=ON -DDDD_BUILD_FUZZ=ON
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure

if [ -x build/release/ddd_bench ]; then
  build/release/ddd_bench --benchmark_min_time=0.01 >/dev/null
  echo "benchmark smoke run: ok"
fi

fuzz_seconds="${DDD_FUZZ_SECONDS:-30}"
# One fuzzer per core at a time: each runs single-threaded for a fixed time, so running them side by
# side keeps the whole smoke run short without shortening any fuzzer's own time.
run_fuzzer() {
  local fuzzer=$1 seconds=$2 name work
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$work" "${seeds[@]}" \
      >"$work.log" 2>&1; then
    echo "fuzz $name: FAILED"
    tail -50 "$work.log"
    return 1
  fi
  echo "fuzz $name: ${seconds}s clean"
  rm -rf "$work" "$work.log"
}
export -f run_fuzzer
fuzzers=()
for fuzzer in build/asan/*_fuzz; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if [ ${#fuzzers[@]} -gt 0 ]; then
  printf '%s\n' "${fuzzers[@]}" |
    xargs -P "$(nproc)" -I{} bash -c 'run_fuzzer "$1" "$2"' _ {} "$fuzz_seconds"
fi
