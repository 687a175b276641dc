#!/usr/bin/env bash
# The module exports one symbol, the data object clap_entry, and loads without the vector
# libraries. Usage: check_exports.sh <module>.
set -euo pipefail
module=$1
exports=$(nm -D --defined-only "$module" | awk '{print $2 " " $3}')
echo "exports: $exports"
[ "$exports" = "D clap_entry" ] || { echo "FAIL: expected only 'D clap_entry'"; exit 1; }
# The engine's vector code uses the vector libraries' headers only: a host without their shared
# objects still loads the module.
if readelf -d "$module" | grep -E 'NEEDED.*\[lib(hwy|sleef)' ; then echo "FAIL: needs a vector library"; exit 1; fi
