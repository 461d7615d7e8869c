#!/bin/bash
# Makes the README's pictures again after a change: under a virtual X display
# of its own, the main window with its right pane on the simulated
# instrument, and View on a waveform. It builds what it needs, starts the
# simulator on a free port with folders of its own, writes the waveform and
# the settings the program starts from, drives the program with xdotool, and
# leaves nothing running and no folder behind.
#
#   bash docs/screenshots.sh      # writes docs/mainwindow.png and docs/view.png
set -euo pipefail
cd "$(dirname "$0")/.."
docs="$PWD/docs"

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool import:imagemagick perl:perl; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "screenshots: install ${missing[*]} first" >&2
    exit 1
  fi
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target zintara siminstr zvisa >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/zintara-shots.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to ten seconds for a command to succeed.
await() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "screenshots: timed out waiting for: $*" >&2
  return 1
}

# A display of its own: the first number no X server holds.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
await xdotool getdisplaygeometry
openbox >/dev/null 2>&1 &
pids+=($!)

mkdir -p "$work/memory" "$work/local" "$work/home" "$work/config/Varnholt"
build/bin/siminstr --port 0 --idn "Varnholt,KVR9,123456,1.0" --root "$work/memory" >"$work/simulator.log" 2>&1 &
pids+=($!)
await grep -q LISTENING "$work/simulator.log"
port="$(sed -n 's/^LISTENING \([0-9]*\).*/\1/p' "$work/simulator.log")"
resource="TCPIP::127.0.0.1::$port::SOCKET"

# Waveforms of two tones and a marker that changes every 500 samples, as
# the program's own writer would store them; the first is the one shown.
write_waveform() {
  perl -e '
    my ($n, $slow, $fast) = (4000, $ARGV[0], $ARGV[1]);
    my ($data, $peak, $power) = ("", 0, 0);
    for my $k (0 .. $n - 1) {
      my $i = 0.55 * cos(6.2832 * $k / $slow) + 0.25 * cos(6.2832 * $k / $fast);
      my $q = 0.55 * sin(6.2832 * $k / $slow) - 0.25 * sin(6.2832 * $k / $fast);
      my $p = $i * $i + $q * $q;
      $peak = $p if $p > $peak;
      $power += $p;
      $data .= pack("s<s<", int($i * 32767 + ($i < 0 ? -0.5 : 0.5)), int($q * 32767 + ($q < 0 ? -0.5 : 0.5)));
    }
    my $rms = 20 * log(1 / sqrt($power / $n)) / log(10);
    my $pk = 20 * log(1 / sqrt($peak)) / log(10);
    my $markers = join(";", map { ($_ * 500) . ":" . ($_ % 2) } 0 .. 7);
    printf("{TYPE: KVR-WV,0}{COMMENT:two tones}{DATE:2026-01-01;12:00:00}{CLOCK:1000000.000000}"
           . "{CLOCK MARKER:1000000.000000}{LEVEL OFFS:%f,%f}{SAMPLES:%d}{CONTROL LENGTH:%d}"
           . "{MARKER LIST 1: %s}{MARKER LIST 2: 0:0}{MARKER LIST 3: 0:0}{MARKER LIST 4: 0:0}"
           . "{WAVEFORM-%d: #", $rms, $pk, $n, $n, $markers, 4 * $n + 1);
    print $data, "}";
  ' "$1" "$2" >"$3"
}
mkdir -p "$work/memory/D/waveforms"
for k in 1 2 3 4 5 6 7 8; do
  write_waveform $((100 * k + 100)) $((13 + 6 * k)) "$work/local/tones_$k.wv"
done
cp "$work/local/tones_1.wv" "$work/local/tones_2.wv" "$work/memory/D/waveforms/"

# The settings the program starts from: the instrument in its list, the
# left pane on the first waveform (its rows fill the pane), the right one on
# the instrument's folder of waveforms.
cat >"$work/config/Varnholt/Zintara.ini" <<INI
[General]
pos=@Point(20 20)
size=@Size(1280 800)
locpath=$work/local
pane1.source=
h0=250
h1=450
pane1.local=$work/local/tones_1.wv
pane2.source=$resource
pane2.remote=D:/waveforms/

[InstrConfig]
instr0=$resource
en0=1
model0=KVR9
serial0=123456
intf0=TCPIP
folder0=D:/

[View]
pos=@Point(160 120)
size=@Size(860 620)
INI

export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
build/bin/zintara &
pids+=($!)
await xdotool search --onlyvisible --name "^Varnholt Zintara"
window="$(xdotool search --onlyvisible --name "^Varnholt Zintara" | head -1)"
# The instrument's folders are listed once the window shows.
sleep 3
import -window "$window" -frame "$docs/mainwindow.png"

# Analyze > View Content on the selected waveform, through the keyboard.
xdotool windowactivate --sync "$window"
xdotool key alt Right Down Down Return
await xdotool search --onlyvisible --name "View Waveform$"
view="$(xdotool search --onlyvisible --name "View Waveform$" | head -1)"
sleep 2
import -window "$view" -frame "$docs/view.png"
