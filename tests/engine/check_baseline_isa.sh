#!/usr/bin/env bash
# The engine runs on any x86-64 processor: outside the lane kernel's AVX2 build (the functions of
# namespace N_AVX2, chosen only where the processor has AVX2), the library holds no VEX-encoded
# (AVX) instruction. Usage: check_baseline_isa.sh <libvessin_engine.a>.
set -euo pipefail
found=$(objdump -d --no-show-raw-insn -C "$1" | awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $0; next }
  /^[ \t]+[0-9a-f]+:[ \t]+v[a-z0-9]+/ { if (fn !~ /N_AVX2/) n[fn]++ }
  END { for (f in n) print n[f], f }')
kernel=$(objdump -d --no-show-raw-insn -C "$1" | grep -c 'N_AVX2' || true)
[ "$kernel" -gt 0 ] || { echo "FAIL: no AVX2 build of the lane kernel in the library"; exit 1; }
[ -z "$found" ] || { echo "FAIL: AVX instructions outside the AVX2 build:"; echo "$found"; exit 1; }
echo "no AVX instruction outside the AVX2 build"
