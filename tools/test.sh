#!/usr/bin/env bash
# Installs what is needed, checks the layers, builds the system twice (gcc, and clang with
# AddressSanitizer and UBSan), runs every test in both builds on all cores (one ctest test per
# suite, the short suites together and the long ones in shards: cmake/SuiteTests.cmake), and gives
# the benchmarks (at small sizes: DDD_BENCH_SMOKE) and every fuzz target a short smoke run. Real
# downloads are read from $DDD_TEST_CORPUS when it is set.
#
# Two lanes run side by side: the release build, then its benchmark smoke run beside its tests; the
# sanitizer build of the test programs, then its tests, beside them the fuzzing program's build and
# fuzz smoke run. The builds need nothing of each other
# but the embedded pages, which a folder of their own makes once beforehand, so they compile side by
# side and neither's last units leave a core idle; the test runs, which leave cores idle while
# browsers start and pages wait, run beside the other lane's work and beside their own build's
# smoke run, which also waits much of its time (the benchmarks' took 172 s for 53 CPU s after the
# tests on two cores). Each phase writes its output to a file of its own, printed whole when the
# phase ends with its wall and CPU time. A failing phase does not stop the other lane; the log ends
# with a summary of every phase that names each failure (for a test phase: ctest's list of failed
# tests, and the counts of its passed, failed and skipped test cases from GoogleTest's own
# results), and the run fails when any phase failed. Its last line is the sum over both builds,
# "N passed, M failed" (", K skipped" when any were).
#
# The tests of the whole window run as root and once more as an ordinary user (tools/test-user.sh,
# made here). With CI=true every prerequisite of the tests is installed here, so a skipped test
# fails the run (tests/main.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/ccache-env.sh

jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
run_start=$SECONDS

# CPU seconds (user + system) of every finished child of the given shell, from the kernel's accounting.
cpu_seconds() { awk -v tck="$(getconf CLK_TCK)" '{ print int(($16 + $17) / tck) }' "/proc/$1/stat"; }

# phase NAME COMMAND...: runs the command with its output in a file of its own, then prints that
# file whole (one phase at a time, so the two lanes' logs never mix), its wall and CPU time, and
# records the outcome for the closing summary. Runs in a subshell, so its CPU time is its own.
phase() {
  local name=$1 file status
  shift
  file="$logs/$(tr -c 'a-zA-Z0-9\n' '-' <<<"$name").log"
  (
    start=$SECONDS
    self=$BASHPID
    status=0
    "$@" >"$file" 2>&1 || status=$?
    line="$name: $((SECONDS - start)) s, $(cpu_seconds "$self") CPU s, $jobs cores, load $(cut -d' ' -f1 /proc/loadavg)"
    [ "$status" -eq 0 ] && line="passed  $line" || line="FAILED  $line (exit $status)"
    {
      flock 9
      echo "== $name: output"
      cat "$file"
      echo "== $line (ended at $((SECONDS - run_start)) s of the run)"
      echo "$line" >>"$logs/summary"
      # A test phase's counts of test cases (run_tests), with the skipped and failed ones by name.
      sed -n '/^test cases of /,$p' "$file" | sed "s/^/    /" >>"$logs/summary"
      if [ "$status" -ne 0 ]; then
        # The failures by name for the summary: ctest's own list of the failed tests, and the fuzz
        # targets that failed.
        awk '/tests FAILED:/ { list = 1 } /^test cases of / { list = 0 } list || /^fuzz .*: FAILED$/' "$file" |
          sed "s/^/    /" >>"$logs/summary"
      fi
    } 9>>"$logs/print.lock"
    exit "$status"
  )
}

summary() {
  echo "== summary of the test command ($((SECONDS - run_start)) s):"
  cat "$logs/summary"
}

# The last line of the run: the test cases of both builds.
total() {
  local runs=()
  for build in release asan; do
    [ -d "$logs/results-$build" ] && runs+=("$build=$logs/results-$build:$logs/ctest-$build.xml")
  done
  if ((${#runs[@]})); then
    tools/test-counts.py --total "${runs[@]}"
  else
    echo "0 passed, 0 failed"
  fi
}

# The phases' commands run where a failure does not end the shell (set -e is off there), so each
# chains its steps with &&.
run_dependencies() {
  # The virtual card reader is for the tests only: it would add two readers to every pcscd here.
  tools/install-deps.sh $(grep -v '^#' tools/test-packages.txt) && tools/test-user.sh create &&
    tools/check-layers.sh && run_pages
}

# The pages of ui/, checked and embedded once (tools/embed-pages) in a build folder of their own,
# from which both builds take them (DDD_PAGES_FROM, cmake/Pages.cmake).
run_pages() {
  cmake -S . -B build/pages -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDDD_WERROR=ON \
    -DDDD_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build/pages --target ddd_pages_data
}

# run_tests BUILD PARALLEL [ctest arguments]: every test of the build, PARALLEL at a time,
# GoogleTest's results in $logs/results-BUILD, then the counts of its test cases
# (tools/test-counts.py). More tests than cores: a page test leaves its core idle while its
# browser starts and its page waits.
run_tests() {
  local build=$1 parallel=$2 status=0
  shift 2
  rm -rf "$logs/results-$build"
  mkdir -p "$logs/results-$build"
  # The release test program's heap on huge pages where the kernel gives them on request: in a
  # suite without pages a sixth of its page faults and a fifth less processor time (the sanitizer
  # build's test program has ASan's own heap, which the tunable does not reach).
  GLIBC_TUNABLES=glibc.malloc.hugetlb=1 DDD_TEST_RESULTS="$PWD/$logs/results-$build" \
    ctest --test-dir "build/$build" --output-on-failure \
    --output-junit "$PWD/$logs/ctest-$build.xml" -j "$parallel" "$@" || status=$?
  echo "test cases of the $build build (GoogleTest's results):"
  tools/test-counts.py "$build=$logs/results-$build:$logs/ctest-$build.xml"
  return "$status"
}

run_release_build() {
  # Line tables and functions are all the tests' backtraces read of the system's debug
  # information (-g1: a quarter off its compile time); the program tools/run.sh builds keeps full -g.
  # Both test builds link with lld: the sanitizer build's test program took 24 s to link with the
  # default linker and 4.5 s with lld, at the end of the build where nothing else runs beside it.
  # gcc collects its garbage whenever its heap has doubled since the last collection, from 128 MB
  # on: each collection marks every live tree again (6 % of a large unit's time). From 1 GB on most
  # units are never collected, which with the huge pages below took the cold build 781 -> 658 CPU s
  # (its largest compile 0.80 -> 1.06 GB), and without them cost more than it saved (1,000 -> 1,095).
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG --param=ggc-min-heapsize=1048576" \
    -DDDD_WERROR=ON -DDDD_BUILD_BENCH=ON -DDDD_UNITY=ON -DDDD_PAGES_FROM="$PWD/build/pages" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld &&
    # gcc's memory on huge pages where the kernel gives them on request: its malloc through glibc's
    # tunable, what it maps itself (its syntax trees, the precompiled header) through
    # tools/huge-pages.c, preloaded into the build. The cold build on two cores: 8.0 million page
    # faults and 928 CPU s before, 0.76 million and 641 after (with gcc's rarer garbage collection).
    cc -O2 -Wall -Wextra -Werror -shared -fPIC -o build/huge-pages.so tools/huge-pages.c -ldl &&
    LD_PRELOAD="$PWD/build/huge-pages.so" GLIBC_TUNABLES=glibc.malloc.hugetlb=1 \
      cmake --build build/release -j "$jobs"
}

run_sanitizer_build() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DDDD_WERROR=ON -DDDD_SANITIZE=ON -DDDD_BUILD_FUZZ=ON -DDDD_UNITY=ON \
    -DDDD_PAGES_FROM="$PWD/build/pages" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld &&
    sanitizer_compile --target ddd_tests brelvan
}

# sanitizer_compile [cmake --build arguments]: the sanitizer build's compile. clang's heap on huge
# pages where the kernel offers them on request: a fifth of the page faults and 5-10 % less
# processor time per file.
sanitizer_compile() {
  GLIBC_TUNABLES=glibc.malloc.hugetlb=1 cmake --build build/asan -j "$jobs" "$@"
}

run_benchmark_smoke() {
  DDD_BENCH_SMOKE=1 build/release/ddd_bench --benchmark_min_time=0.01
}

# Every fuzz target of the fuzzing program runs its seeds, then fuzzes for a fixed time; one target
# per core at a time.
run_fuzzer() {
  local program=$1 name=$2 seconds=$3 work
  work=$(mktemp -d)
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if ! "$program" "$name" -max_total_time="$seconds" -print_final_stats=0 "$work" "${seeds[@]}" \
      >"$work.log" 2>&1; then
    echo "fuzz $name: FAILED"
    tail -50 "$work.log"
    return 1
  fi
  echo "fuzz $name: ${seconds}s clean"
  rm -rf "$work" "$work.log"
}
export -f run_fuzzer

run_fuzz_smoke() {
  local program=build/asan/ddd_fuzz targets
  targets=$("$program" --list) || return 1
  echo "$(wc -l <<<"$targets") targets, $1 s each"
  # xargs ends with 123 when a target failed; each failure is named above by run_fuzzer.
  xargs -P "$jobs" -I{} bash -c 'run_fuzzer "$1" "$2" "$3"' _ "$program" {} "$1" <<<"$targets"
}

# Two tests more than there are cores: the sanitizer tests are the run's last phase, alone on
# the machine for their last third, and on two cores one test more left an eighth of the
# processor idle while pages waited (two more: 1 % idle, and an eighth less time).
run_sanitizer_tests() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests asan "$((jobs + 2))"
}

# The release build, then the benchmark smoke run beside its tests (at small sizes the benchmarks
# measure nothing the tests' load could spoil: the run checks that each one runs). Each build
# compiles one unit per core: beside the other build, that keeps the cores busy. The benchmark
# program is built with the rest: built beside the tests, its compile took the cores from the
# sanitizer build, which the run waits for.
release_lane() {
  phase "release build" run_release_build || return 1
  local failed=0 bench
  phase "benchmark smoke run" run_benchmark_smoke &
  bench=$!
  phase "release tests" run_tests release "$((jobs + 1))" || failed=1
  wait "$bench" || failed=1
  return "$failed"
}

# The sanitizer build of the programs the tests run, then the tests, and beside them the rest of the
# build (the fuzzing program, whose one unit ended the build alone for half a minute) and its fuzz
# smoke run (the fuzzers run for a fixed time; the tests wait on browsers much of theirs). Five
# seconds a target: the seeds and a first round of mutations, a smoke run; longer runs are for
# `ddd_fuzz <target>` by hand.
sanitizer_lane() {
  phase "sanitizer build" run_sanitizer_build || return 1
  local failed=0 fuzz
  { phase "fuzz build" sanitizer_compile && phase "fuzz smoke run" run_fuzz_smoke "${DDD_FUZZ_SECONDS:-5}"; } &
  fuzz=$!
  phase "sanitizer tests" run_sanitizer_tests || failed=1
  wait "$fuzz" || failed=1
  return "$failed"
}

if ! phase "dependencies and layer check" run_dependencies; then
  summary
  echo "== the test command FAILED"
  total
  exit 1
fi

release_lane &
release_pid=$!
sanitizer_lane &
sanitizer_pid=$!
failed=0
wait "$release_pid" || failed=1
wait "$sanitizer_pid" || failed=1
summary
if [ "$failed" -ne 0 ]; then
  echo "== the test command FAILED"
  total
  exit 1
fi
echo "== the test command passed"
total
