#!/usr/bin/env bash
# Installs the Debian packages (and the one npm font package) that the build or the tests need
# and that this machine lacks. Usage: scripts/deps.sh build|test
# Runs apt-get only when something is missing; needs root (or sudo) for that.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
what=${1:-build}

build_packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcairo2-dev libfreetype-dev libx11-dev fonts-inter fonts-kaushanscript libhwy-dev)
test_packages=(clang libclang-rt-14-dev locales ardour qtractor xvfb xdotool imagemagick x11-apps openbox xtrace)

packages=("${build_packages[@]}")
[ "$what" = test ] && packages+=("${test_packages[@]}")
# Node.js may come from elsewhere than Debian (with its own npm); only a missing npm is installed.
command -v npm > /dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi

# A comma-decimal locale for the locale-independence tests.
if [ "$what" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || echo "deps: could not generate de_DE.UTF-8"
fi

# IBM Plex Mono Medium comes from npm; it is embedded at build time and never committed.
plex="$here/.deps/node_modules/@ibm/plex-mono/fonts/complete/woff/IBMPlexMono-Medium.woff"
if [ ! -f "$plex" ]; then
  echo "deps: fetching @ibm/plex-mono"
  mkdir -p "$here/.deps"
  npm install --prefix "$here/.deps" --no-save --no-audit --no-fund --ignore-scripts @ibm/plex-mono@2.5.0 > /dev/null
fi
