#!/usr/bin/env bash
# The engine runs on any x86-64 processor: outside the lane code's AVX2 and AVX-512 builds (the
# functions of namespaces N_AVX2 and N_AVX3, chosen only where the processor has those), the
# library holds no VEX- or EVEX-encoded (AVX) instruction, and the AVX2 build holds no AVX-512
# one (no 512-bit or mask register, no register above 15). Usage: check_baseline_isa.sh <libvessin_engine.a>.
set -euo pipefail
listing=$(objdump -d --no-show-raw-insn -C "$1")
found=$(awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $0; next }
  /^[ \t]+[0-9a-f]+:[ \t]+v[a-z0-9]+/ {
    if (fn ~ /N_AVX3/) next
    if (fn !~ /N_AVX2/) { n["AVX outside the AVX2 and AVX-512 builds: " fn]++; next }
    if ($0 ~ /%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])/) n["AVX-512 in the AVX2 build: " fn]++
  }
  END { for (f in n) print n[f], f }' <<<"$listing")
for build in N_AVX2 N_AVX3; do
  grep -q "$build" <<<"$listing" || { echo "FAIL: no $build build of the lane code in the library"; exit 1; }
done
[ -z "$found" ] || { echo "FAIL:"; echo "$found"; exit 1; }
echo "no AVX instruction outside the AVX2 and AVX-512 builds, no AVX-512 instruction in the AVX2 build"
