#!/bin/bash
# Runs the fuzz targets for a bounded time each and fails on any finding:
#   bash tests/fuzz/run_fuzz.sh [seconds] [target...]
# Targets: wv mat wav riq data cms col catalogue options framing resource rpc hislip
# (all when none is named). The targets are built with clang in a build
# folder of their own (ZINTARA_FUZZ_BUILD, default build-fuzz); when
# ZINTARA_FUZZ_BUILT is 1 that folder is taken as it is. Inputs that fail
# are kept in <build>/fuzz-findings.
set -euo pipefail
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wv mat wav riq data cms col catalogue options framing resource rpc hislip)
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ZINTARA_FUZZ_BUILD:-$root/build-fuzz}"

if [ "${ZINTARA_FUZZ_BUILT:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZINTARA_FUZZ=ON -DZINTARA_BENCH=OFF >/dev/null
  cmake --build "$build" --target $(printf '%sfuzz ' "${targets[@]}") -j"$(nproc)" >/dev/null
fi

findings="$build/fuzz-findings"
mkdir -p "$findings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for t in "${targets[@]}"; do
  corpus="$work/$t"
  mkdir -p "$corpus"
  cp "$here/seeds/$t/"* "$corpus/"
  dict=()
  [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
  log="$work/$t.log"
  if QT_QPA_PLATFORM=offscreen "$build/bin/${t}fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/$t-" "${dict[@]}" "$corpus" >"$log" 2>&1; then
    echo "fuzz: $t ran ${seconds} s without a finding ($(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs)"
  else
    tail -60 "$log"
    echo "fuzz: $t FAILED on an input, kept in $findings" >&2
    failed=1
  fi
done
exit $failed
