#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the desktop program need, when missing;
# with --fuzz, also clang and its libFuzzer for the fuzz targets (`make fuzz`).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3 clang-format
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
  libpugixml-dev libproj-dev proj-data proj-bin libgeos-dev libgdal-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth locales
  dpkg-dev desktop-file-utils
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# A locale whose decimal separator is a comma: the tests prove numbers keep their period.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  $sudo localedef -i fr_FR -f UTF-8 fr_FR.UTF-8 >/dev/null 2>&1 || true
fi
