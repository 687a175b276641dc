#!/usr/bin/env bash
# Real host: Debian qtractor's plug-in scanner loads the CLAP module, creates the plug-in and prints
# one line "CLAP|name|audio in:out|midi in:out|control in:out|flags|file|index|id".
# Usage: qtractor_scan.sh <path to Vessin Kova.clap>. Installs qtractor when it is missing.
set -euo pipefail
module=$(realpath "$1")
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
if [ ! -x "$scanner" ]; then
  echo "installing qtractor"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends qtractor < /dev/null
fi
# The scanner needs no display for a plug-in without a window; offscreen keeps it headless anyway.
line=$(echo "CLAP:$module" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" | grep '^CLAP|' || true)
echo "scanner: $line"
IFS='|' read -r kind name audio midi control flags file index id <<< "$line"
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1 is '$2', expected '$3'"; fail=1; fi; }
check kind "${kind:-}" CLAP
check name "${name:-}" "Vessin Kova"
check "audio in:out" "${audio:-}" "0:2"
check "midi inputs" "${midi%%:*}" "1"
check "control inputs" "${control%%:*}" "53"
check file "${file:-}" "$module"
check index "${index:-}" "0"
exit $fail
