#!/usr/bin/env bash
# Runs a program against a virtual X server of its own: Xvfb picks a free display number
# (-displayfd), the program gets it as DISPLAY, and the server goes when the program ends. It never
# resets between clients (-noreset): a connection made while it resets would be refused.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: run_xvfb.sh PROGRAM [ARGS...]" >&2; exit 2; }
command -v Xvfb > /dev/null || { echo "run_xvfb: Xvfb missing (scripts/deps.sh test installs it)" >&2; exit 1; }
command -v xdotool > /dev/null || { echo "run_xvfb: xdotool missing (scripts/deps.sh test installs it)" >&2; exit 1; }
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2> /dev/null || { cat "$work/xvfb.log" >&2; echo "run_xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "run_xvfb: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY XAUTHORITY
"$@"
