#!/usr/bin/env bash
# Builds the program and its tests with the address and undefined-behaviour sanitizers into build-asan/ and runs
# the test suite there. Any ctest arguments are passed on (for example -R 'Tools\.' or -j 4).
# A sanitizer report fails the test that triggered it. Address and leak reports go to build-asan/sanitizer/, one
# file per process, so that those of child processes (the command-line tool that a test runs) are kept too; the
# script ends with a summary of every report.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SANITIZE_BUILD_DIR:-$ROOT/build-asan}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# GCC's maybe-uninitialized analysis sees the sanitizers' instrumentation and warns inside libstdc++ (std::regex's
# std::function); the normal build keeps that warning.
FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Wno-maybe-uninitialized"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
# The build lists each test program's cases by running it; a leak at that exit must not fail the build.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$BUILD" -j "$JOBS"

LOGS="$BUILD/sanitizer"
mkdir -p "$LOGS"
rm -f "$LOGS"/*
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$LOGS/asan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$LOGS/ubsan:log_exe_name=1"

cd "$BUILD"
status=0
ctest --output-on-failure -j "$((JOBS > 8 ? 8 : JOBS))" --timeout 1800 "$@" || status=$?

# Undefined-behaviour reports of a program linked with both runtimes land in the test's output instead.
found=$( { cat "$LOGS"/* 2>/dev/null; cat Testing/Temporary/LastTest.log 2>/dev/null; } |
  grep -E '^SUMMARY: |runtime error: ' | sed -E 's/0x[0-9a-f]+/0x…/g' | sort | uniq -c | sort -rn || true)
if [ -n "$found" ]; then
  echo "sanitize.sh: sanitizer reports (count, first line); details in $LOGS and Testing/Temporary/LastTest.log:" >&2
  echo "$found" >&2
  [ "$status" -ne 0 ] || status=1
else
  echo "sanitize.sh: no sanitizer reports" >&2
fi
exit "$status"
