#!/usr/bin/env bash
# Draws the README's two pictures of the window into docs/: each layout at scale 1.0 with the
# selected factory patch recalled while a take plays (panel_render's "factory" scenario), reduced
# to 256 colours without dithering, which keeps them small and looks the same.
# Usage: tools/readme_pictures.sh   (builds panel_render in build/release, as scripts/build.sh does)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" build
command -v convert > /dev/null || { echo "readme_pictures: needs ImageMagick's convert (Debian: imagemagick)" >&2; exit 1; }
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSIN_BUILD_TESTS=OFF -DVESSIN_BUILD_BENCH=OFF \
  > /dev/null
cmake --build "$build" --target panel_render
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# An empty banks folder: the pictures show the factory bank whatever banks this machine holds.
mkdir "$scratch/banks"
mkdir -p "$here/docs"
for layout in standard compact; do
  "$build/tools/panel_render" --layout "$layout" --scale 1.0 --scenario factory --banks "$scratch/banks" \
    --out "$scratch/$layout.png" > /dev/null
  convert "$scratch/$layout.png" -strip +dither -colors 256 -define png:compression-level=9 \
    "PNG8:$here/docs/window-$layout.png"
  echo "docs/window-$layout.png: $(stat -c %s "$here/docs/window-$layout.png") bytes"
done
