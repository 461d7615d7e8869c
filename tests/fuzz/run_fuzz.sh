#!/bin/bash
# Builds the readers' fuzz target with clang in a build folder of its own and
# runs it for a bounded time: bash tests/fuzz/run_fuzz.sh [seconds]
set -euo pipefail
seconds="${1:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ZINTARA_FUZZ_BUILD:-$root/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZINTARA_FUZZ=ON -DZINTARA_BENCH=OFF >/dev/null
cmake --build "$build" --target wvfuzz -j"$(nproc)" >/dev/null

# Seeds: a small file of each kind the readers know.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
printf '{TYPE: KVR-WV,0}{CLOCK:1000.0}{LEVEL OFFS:3.0,0.0}{SAMPLES:2}{CONTROL LENGTH:2}{MARKER LIST 1: 0:1;1:0}{FOO: x}{WAVEFORM-9: #\x01\x02\x03\x04\x05\x06\x07\x08}' >"$corpus/kvr"
printf '{TYPE: WV,0}{RESOLUTION:14}{CLOCK:1e6}{WAVEFORM-13: 1,#\x03\x80\xff\x7f\x00\x00\x01\x00}' >"$corpus/wv14"
printf '{TYPE: KVR-MWV,0}{MWV_SEGMENT_COUNT:2}{MWV_SEGMENT_CLOCK:1e6,2e6}{MWV_SEGMENT_LEVEL_OFFS:1,2,3,4}{MWV_SEGMENT_FILES:"a.wv","b.wv"}{WAVEFORM-5: #\x00\x00\x00\x00}' >"$corpus/mwv"

log="$corpus/fuzz.log"
if ! "$build/bin/wvfuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$here/wv.dict" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
  cat "$log"
  echo "fuzz: the readers failed on an input" >&2
  exit 1
fi
grep '^stat::' "$log"
echo "fuzz: readers ran ${seconds} s without a fault"
