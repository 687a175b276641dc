#!/usr/bin/env bash
# Builds Vessin Kova in release form and installs the plug-ins for the current user:
# ~/.vst3/Vessin Kova.vst3 and ~/.clap/Vessin Kova.clap.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" build
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSIN_BUILD_TESTS=OFF -DVESSIN_BUILD_BENCH=OFF
cmake --build "$build"
# The modules install relative to the prefix: .vst3/Vessin Kova.vst3 and .clap/Vessin Kova.clap.
cmake --install "$build" --prefix "$HOME"
