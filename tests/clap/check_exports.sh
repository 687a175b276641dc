#!/usr/bin/env bash
# The module exports one symbol, the data object clap_entry. Usage: check_exports.sh <module>.
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '{print $2 " " $3}')
echo "exports: $exports"
[ "$exports" = "D clap_entry" ] || { echo "FAIL: expected only 'D clap_entry'"; exit 1; }
