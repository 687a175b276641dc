#!/usr/bin/env bash
# The real host Ardour with the built bundle, in a scratch home folder.
#   ardour.sh scan   <bundle>                       the VST3 scanner finds the instrument and its buses
#   ardour.sh render <bundle> <vst3_wav_check>      a session renders through it and is saved; a
#                                                   second Ardour run loads it and renders the same
set -euo pipefail
mode=$1
bundle=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "FAIL: Ardour's VST3 scanner is missing (scripts/deps.sh test installs ardour)"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
installed="$HOME/.vst3/Vessin Kova.vst3"
cp -r "$bundle" "$installed"
# Ardour trusts its scanner's cache only when the module is older than the cache, in whole
# seconds: date the copy a minute back.
find "$installed" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +

log="$scratch/scan.log"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$installed" > "$log" 2>&1 || { cat "$log"; echo "FAIL: scanner"; exit 1; }
cache=$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v3i' | head -n 1)

if [ "$mode" = scan ]; then
  cat "$log"
  grep -q "Found Plugin: Vessin Kova" "$log" || { echo "FAIL: the scanner found no instrument"; exit 1; }
  [ -n "$cache" ] || { echo "FAIL: no scan cache written"; exit 1; }
  for want in 'name="Vessin Kova"' 'category="Instrument|Synth"' 'n_inputs="0"' 'n_outputs="2"' \
              'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="1"' 'n_midi_outputs="0"'; do
    grep -qF "$want" "$cache" || { echo "FAIL: the scan cache lacks $want"; exit 1; }
  done
  echo "1 passed, 0 failed"
  exit 0
fi

check=$3
cp "$here/notes.lua" "$XDG_CONFIG_HOME/ardour7/scripts/vessin_kova_test_notes.lua"
cp "$here/float-wav.preset" "$XDG_CONFIG_HOME/ardour7/export/"
# Two runs of Ardour, as a musician reopens a project: one creates the session, renders and saves
# it, the next loads it and renders again. Ardour 7.3 fails now and then on its own, and each such
# failure is tried again, up to five runs per step: its dummy backend cannot register a new track's
# ports on a loaded machine ("Port already exists"), and its export corrupts its own heap and
# crashes (SIGSEGV or SIGABRT from the C library's heap checks; seen with Ardour's own
# synth in our place too, and more often the longer the export). Any other failure fails at once.
run_step() {
  local step=$1 out="$scratch/$1.log" rc why
  for attempt in 1 2 3 4 5; do
    if [ "$step" = create ]; then
      rm -rf "$scratch/render"
      mkdir -p "$scratch/render"
    else
      rm -f "$scratch/render/out/after.wav"
    fi
    rc=0
    VK_DIR="$scratch/render" VK_STEP=$step timeout 600 ardour7-lua "$here/render.lua" > "$out" 2>&1 || rc=$?
    grep -q "$step done" "$out" && break
    if grep -q "register_port: Port already exists" "$out"; then
      why="could not register the track's ports"
    elif [ "$rc" -eq 134 ] || [ "$rc" -eq 139 ]; then
      why="crashed (exit $rc: $(grep -m 1 -E 'corrupt|invalid|free\(\)' "$out" || echo 'segmentation fault'))"
    else
      break
    fi
    echo "note: Ardour $why in the $step run (attempt $attempt); trying again"
  done
  grep -v -e midnam -e "^\^" -e "^$" "$out" | tail -n 20
  grep -q "$step done" "$out" || { echo "FAIL: the $step run did not finish"; exit 1; }
}
run_step create
run_step reload
"$check" "$scratch/render/out/before.wav" "$scratch/render/out/after.wav"
