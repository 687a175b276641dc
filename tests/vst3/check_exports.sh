#!/usr/bin/env bash
# The module exports exactly GetPluginFactory, ModuleEntry and ModuleExit and lives at its bundle
# path. Usage: check_exports.sh <module>.
set -euo pipefail
module=$1
case "$module" in
  */"Vessin Kova.vst3/Contents/x86_64-linux/Vessin Kova.so") ;;
  *) echo "FAIL: unexpected module path $module"; exit 1 ;;
esac
exports=$(nm -D --defined-only "$module" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')
echo "exports: $exports"
[ "$exports" = "T GetPluginFactory T ModuleEntry T ModuleExit " ] || { echo "FAIL: expected only the three entry points"; exit 1; }
