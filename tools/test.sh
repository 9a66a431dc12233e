#!/usr/bin/env bash
# Installs what is needed, checks the layers, builds the system twice (gcc, and clang with
# AddressSanitizer and UBSan), runs every test in both builds, one ctest test per test case on all
# cores, and gives the benchmarks (at small sizes: DDD_BENCH_SMOKE) and every fuzz target a short
# smoke run. Real downloads are read from $DDD_TEST_CORPUS when it is set. Each phase prints its
# wall and CPU time; a failing phase stops the run, so the log ends with its output (for a failing
# test: ctest's summary naming it).
set -euo pipefail
cd "$(dirname "$0")/.."
# The virtual card reader is for the tests only: it would add two readers to every pcscd here.
tools/install-deps.sh $(grep -v '^#' tools/test-packages.txt)
. tools/ccache-env.sh

jobs=$(nproc)
# CPU seconds (user + system) of every finished child of this script, from the kernel's accounting.
cpu_seconds() { awk -v tck="$(getconf CLK_TCK)" '{ print int(($16 + $17) / tck) }' "/proc/$$/stat"; }
phase_start=$SECONDS
phase_cpu=$(cpu_seconds)
phase_done() {
  local cpu
  cpu=$(cpu_seconds)
  echo "== $1: $((SECONDS - phase_start)) s, $((cpu - phase_cpu)) CPU s," \
    "$jobs cores, load $(cut -d' ' -f1 /proc/loadavg)"
  phase_start=$SECONDS
  phase_cpu=$cpu
}

tools/check-layers.sh
phase_done "dependencies and layer check"

# Line tables and functions are all the tests' backtraces read of the system's debug information
# (-g1: a quarter off its compile time); the program tools/run.sh builds keeps full -g.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DDDD_WERROR=ON -DDDD_BUILD_BENCH=ON -DDDD_UNITY=ON
cmake --build build/release
phase_done "release build"
ctest --test-dir build/release --output-on-failure -j "$jobs"
phase_done "release tests"

if [ -x build/release/ddd_bench ]; then
  DDD_BENCH_SMOKE=1 build/release/ddd_bench --benchmark_min_time=0.01 >/dev/null
  phase_done "benchmark smoke run"
fi

# The pages were checked and embedded by the release build; this one takes its result.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DDDD_WERROR=ON -DDDD_SANITIZE=ON -DDDD_BUILD_FUZZ=ON -DDDD_UNITY=ON \
  -DDDD_PAGES_FROM="$PWD/build/release"
cmake --build build/asan
phase_done "sanitizer build"

fuzz_seconds="${DDD_FUZZ_SECONDS:-10}"
# Every fuzz target runs its seeds, then fuzzes for a fixed time; one fuzzer per core at a time.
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
    xargs -P "$jobs" -I{} bash -c 'run_fuzzer "$1" "$2"' _ {} "$fuzz_seconds"
  phase_done "fuzz smoke run (${#fuzzers[@]} targets, ${fuzz_seconds} s each)"
fi

# The sanitizer tests come last, so that a passing run, like a failing one, ends with ctest's summary.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
