#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages (Ardour is the second,
# independent host the plug-in is tested in). Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  cmake g++ ninja-build pkg-config ccache patch
  libfftw3-dev libsleef-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source juce-tools
  zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev libfontconfig1-dev libasound2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev libxtst-dev
  liblsan0
  xvfb xauth
  # gsettings: the desktop's settings helper that the first editor asks, so the test that
  # the bundle starts it only then has it to see
  libglib2.0-bin
  locales
  fonts-roboto-unhinted
  fonts-dejavu-extra
  ardour
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales with a decimal comma: the state chunk and the editor's value boxes are tested under
# them.
for name in de_DE fr_FR; do
  if ! locale -a 2>/dev/null | grep -qix "${name}\.utf-\?8"; then
    $SUDO localedef -i "$name" -f UTF-8 "$name.UTF-8"
  fi
done
