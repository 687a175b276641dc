#!/usr/bin/env bash
# The install rule puts the module where CLAP hosts look: <prefix>/.clap/Vessin Kova.clap.
# Usage: check_install.sh <build dir> <built module>.
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
installed="$prefix/.clap/Vessin Kova.clap"
[ -f "$installed" ] || { echo "FAIL: $installed missing"; ls -laR "$prefix"; exit 1; }
cmp "$installed" "$2" || { echo "FAIL: installed module differs from the built one"; exit 1; }
echo "installed: $installed"
