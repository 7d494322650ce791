#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ and runs each of them for a while.
#   fuzz/run.sh [seconds per harness, default 60] [harness ...]
# Needs clang and Debian's libclang-rt-14-dev (libFuzzer). A crash stops that harness and leaves the input as
# build-fuzz/findings/<harness>/crash-*; replay it with build-fuzz/<harness> <file>.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-60}"
shift || true
HARNESSES=("$@")
[ "${#HARNESSES[@]}" -gt 0 ] || HARNESSES=(fuzz_commatext fuzz_catalogue fuzz_options fuzz_geometry fuzz_probe)

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is not installed (apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

status=0
for h in "${HARNESSES[@]}"; do
  corpus="$BUILD/corpus/$h"
  findings="$BUILD/findings/$h"
  mkdir -p "$corpus" "$findings"
  name="${h#fuzz_}"
  dict=()
  [ -f "$ROOT/fuzz/$name.dict" ] && dict=(-dict="$ROOT/fuzz/$name.dict")
  echo "== $h for ${SECONDS_EACH}s"
  # The new inputs go to the build folder; the seeds in fuzz/corpus stay as they are.
  "$BUILD/$h" "$corpus" "$ROOT/fuzz/corpus/$name" "${dict[@]}" -max_total_time="$SECONDS_EACH" \
    -artifact_prefix="$findings/" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 || status=$?
done
exit "$status"
