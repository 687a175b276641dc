#!/usr/bin/env bash
# The module exports exactly GetPluginFactory, ModuleEntry and ModuleExit, lives at its bundle
# path and loads without the vector libraries. Usage: check_exports.sh <module>.
set -euo pipefail
module=$1
case "$module" in
  */"Vessin Kova.vst3/Contents/x86_64-linux/Vessin Kova.so") ;;
  *) echo "FAIL: unexpected module path $module"; exit 1 ;;
esac
exports=$(nm -D --defined-only "$module" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')
echo "exports: $exports"
[ "$exports" = "T GetPluginFactory T ModuleEntry T ModuleExit " ] || { echo "FAIL: expected only the three entry points"; exit 1; }
# The engine's vector code uses the vector libraries' headers only: a host without their shared
# objects still loads the module.
if readelf -d "$module" | grep -E 'NEEDED.*\[lib(hwy|sleef)' ; then echo "FAIL: needs a vector library"; exit 1; fi
