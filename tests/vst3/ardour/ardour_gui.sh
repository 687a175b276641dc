#!/usr/bin/env bash
# Ardour's GUI with the built bundle, under Xvfb with a window manager (openbox), as a musician
# runs it: a session whose Vessin Kova window opens with it, Ardour's X traffic logged by xtrace,
# and vst3_ardour_gui_check using the window (layout switches, the scale corner, the idle cost
# after each, a take recorded and played by the track's note generator).
#   ardour_gui.sh <bundle> <vst3_ardour_gui_check>
set -euo pipefail
bundle=$1
check=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in Xvfb openbox xtrace xdotool ardour ardour7-lua "$scanner"; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh test installs it)"; exit 1; }
done

scratch=$(mktemp -d)
started=()
cleanup() {
  for ((k = ${#started[@]} - 1; k >= 0; k--)); do kill "${started[k]}" 2> /dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config"
config="$XDG_CONFIG_HOME/ardour7"
mkdir -p "$HOME/.vst3" "$config/scripts"
installed="$HOME/.vst3/Vessin Kova.vst3"
cp -r "$bundle" "$installed"
# Ardour trusts its scanner's cache only when the module is older than the cache.
find "$installed" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$installed" > "$scratch/scan.log" 2>&1 ||
  { cat "$scratch/scan.log"; echo "FAIL: scanner"; exit 1; }
cp "$here/notes.lua" "$config/scripts/vessin_kova_test_notes.lua"

# Ardour as after its first run: no welcome, the dummy backend started at once.
touch "$config/.a7"
cat > "$config/config" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input=""
               lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML

# The session, made headless; Ardour's dummy backend now and then fails to register a new
# track's ports on a loaded machine, and only that failure of its own is tried again.
for attempt in 1 2 3; do
  rm -rf "$scratch/session"
  VK_DIR="$scratch" timeout 300 ardour7-lua "$here/gui_session.lua" > "$scratch/session.log" 2>&1 || true
  grep -q "session done" "$scratch/session.log" && break
  grep -q "register_port: Port already exists" "$scratch/session.log" || break
  echo "note: Ardour could not register the track's ports (attempt $attempt); trying again"
done
grep -q "session done" "$scratch/session.log" || { grep -v midnam "$scratch/session.log" | tail -n 20; echo "FAIL: session"; exit 1; }
track=$(sed -n 's/^track //p' "$scratch/session.log")
plugin=$(sed -n 's/^plugin //p' "$scratch/session.log")
session="$scratch/session/vk.ardour"
# The plug-in's window is open when the session loads, at the top left of the screen.
sed -i "s#^</Session>#  <Extra><UI><Window name=\"P-$track-$plugin\" visible=\"1\" x-off=\"10\" y-off=\"10\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/></UI></Extra>\n</Session>#" "$session"
cp -r "$scratch/session" "$scratch/session.made"

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3> "$scratch/display" 2> "$scratch/xvfb.log" &
server=$!
started+=("$server")
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$server" 2> /dev/null || { cat "$scratch/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
  sleep 0.1
done
display=$(head -n 1 "$scratch/display")
export DISPLAY=":$display"
unset WAYLAND_DISPLAY XAUTHORITY
openbox > "$scratch/openbox.log" 2>&1 &
started+=("$!")
# xtrace's display: the first free number above the server's.
traced=$((display + 1))
while [ -e "/tmp/.X11-unix/X$traced" ] || [ -e "/tmp/.X$traced-lock" ]; do traced=$((traced + 1)); done

result=2
for attempt in 1 2 3; do
  rm -rf "$scratch/session"
  cp -r "$scratch/session.made" "$scratch/session"
  : > "$scratch/xtrace.log"
  xtrace -n -d ":$display" -D ":$traced" -o "$scratch/xtrace.log" -- \
    env DISPLAY=":$traced" ardour -n -a "$session" > "$scratch/ardour.log" 2>&1 &
  tracer=$!
  started+=("$tracer")
  # Ardour is xtrace's child.
  ardour_pid=""
  for _ in $(seq 100); do
    ardour_pid=$(pgrep -P "$tracer" -f 'ardour-7' | head -n 1 || true)
    [ -z "$ardour_pid" ] && ardour_pid=$(pgrep -P "$(pgrep -P "$tracer" | head -n 1)" -f 'ardour-7' 2> /dev/null | head -n 1 || true)
    [ -n "$ardour_pid" ] && break
    sleep 0.1
  done
  [ -n "$ardour_pid" ] && started+=("$ardour_pid")
  result=0
  timeout 300 "$check" "${ardour_pid:-0}" "$server" "$scratch/xtrace.log" || result=$?
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2> /dev/null || true
  kill "$tracer" 2> /dev/null || true
  wait "$tracer" 2> /dev/null || true
  [ "$result" -ne 2 ] && break
  echo "note: Ardour did not show the plug-in's window (attempt $attempt); trying again"
  grep -v -e midnam "$scratch/ardour.log" | tail -n 15
done
[ "$result" -eq 0 ] || { grep -v -e midnam "$scratch/ardour.log" | tail -n 30; echo "FAIL: Ardour's GUI"; exit 1; }
echo "1 passed, 0 failed"
