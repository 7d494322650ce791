#!/usr/bin/env bash
# Builds the command-line converter and the run's tests with ThreadSanitizer into build-tsan/, then runs a batch of
# 8 files with 4 at a time and the batch runner's and run controller's tests. Reports go to build-tsan/tsan/, one
# file per process; the script ends with the frames of our code that the reports name (none is the goal).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TSAN_BUILD_DIR:-$ROOT/build-tsan}"
JOBS="${JOBS:-4}"
FLAGS="-fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized -Wno-tsan"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
fi
cmake --build "$BUILD" -j "$JOBS" --target video-convert queue_test_batch_runner queue_test_run_controller

LOGS="$BUILD/tsan"
rm -rf "$LOGS" && mkdir -p "$LOGS/src" "$LOGS/out"
export TSAN_OPTIONS="halt_on_error=0:log_path=$LOGS/tsan:suppressions=$ROOT/scripts/tsan.supp"
ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=4 -f lavfi -i sine=duration=4 \
  -c:v libx264 -preset ultrafast -c:a aac "$LOGS/src/clip.mp4"
for i in 1 2 3 4 5 6 7; do cp "$LOGS/src/clip.mp4" "$LOGS/src/clip$i.mp4"; done
status=0
"$BUILD/app/video-convert" --profile iPad-MP4 --jobs 4 --out "$LOGS/out" "$LOGS"/src/*.mp4 >/dev/null || status=$?
(cd "$BUILD/app" && ../tests/queue_test_batch_runner && ../tests/queue_test_run_controller) >/dev/null || status=$?

reports=$(cat "$LOGS"/tsan.* 2>/dev/null | grep -c 'WARNING: ThreadSanitizer' || true)
ours=$(cat "$LOGS"/tsan.* 2>/dev/null | grep -E '^    #[0-9]+ .*'"$ROOT"'/src/' | sed -E 's/0x[0-9a-f]+//g; s/\(.*\+\)//' |
  sort | uniq -c | sort -rn || true)
echo "tsan.sh: $reports reports; details in $LOGS" >&2
[ -z "$ours" ] || echo "$ours" >&2
[ "$reports" -eq 0 ] || status=1
exit "$status"
