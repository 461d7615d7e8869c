#!/bin/bash
# Zintara's two set-up commands:
#   bash build.sh run    installs what is missing, builds and starts the application
#   bash build.sh test   installs what is missing, builds and runs every test
# and, for CI and other builds: bash build.sh deps   installs what is missing
# To try the program without hardware: bash build.sh sim   builds and starts the
# simulated generator; its run folder goes when it ends (ZINTARA_SIM_KEEP=1
# keeps it); the application started by "run" gets the environment it is given
# (see the README).
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins zlib1g-dev libbenchmark-dev
          libgl-dev fonts-dejavu-core)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

# Builds the targets given (every target when none is): run and sim build
# only what they start, not the tests and benchmarks.
build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" ${1:+--target "$@"}
}

case "${1:-}" in
  deps)
    install_missing
    ;;
  run)
    install_missing
    build zintara
    # The application reads its environment (the simulator's ports, say) as
    # given to this script.
    exec build/bin/zintara "${@:2}"
    ;;
  sim)
    install_missing
    build siminstr
    # Each run keeps its mass memory and USB node in folders of its own, so
    # that two users of one machine (or a generator and an analyzer) share none.
    sim_dir="$(mktemp -d "${TMPDIR:-/tmp}/zintara-sim.XXXXXX")"
    # The run folder goes when the simulator ends, Ctrl+C too: only the very
    # folder mktemp made for this run, never a path given on the command line.
    kept="removed when it ends"
    if [ -n "${ZINTARA_SIM_KEEP:-}" ]; then
      kept="kept (ZINTARA_SIM_KEEP)"
    else
      trap 'rm -rf -- "$sim_dir"' EXIT
      trap 'exit 130' INT
      trap 'exit 143' TERM
      trap 'exit 129' HUP
    fi
    mkdir -p "$sim_dir/memory" "$sim_dir/usb"
    echo "Simulated instrument (options after 'sim' override the defaults: KVR9, serial 123456," \
         "SOCKET port 5025, port mapper 11111, HiSLIP 4880): USB-TMC under $sim_dir/usb," \
         "mass memory in $sim_dir/memory, $kept. Ctrl+C ends it." >&2
    build/bin/siminstr --port 5025 --portmapper 11111 --hislip 4880 --usbtmc "$sim_dir/usb" \
         --usb-serial 123456 --idn "Varnholt,KVR9,123456,1.0" --root "$sim_dir/memory" "${@:2}"
    ;;
  test)
    install_missing
    build
    cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
    ;;
  *)
    echo "usage: bash build.sh run|test|deps|sim   (ZINTARA_SIM_KEEP=1 bash build.sh sim keeps the" \
         "simulator's run folder)" >&2
    exit 2
    ;;
esac
