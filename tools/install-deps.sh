#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, and any packages
# named as arguments (the test command passes its test-only list).
set -euo pipefail
packages=(
  g++ cmake ninja-build ccache git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  openssl libssl-dev
  libcurl4
  tzdata
  locales
  chromium-headless-shell fonts-liberation fonts-dejavu poppler-utils
  chromium chromium-l10n zenity xvfb xdotool imagemagick xclip libglib2.0-bin xdg-utils nodejs
  pcscd libpcsclite-dev pkg-config
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# The CSV separator tests read the decimal separator of a German and an American locale.
wanted_locales=(de_DE.UTF-8 en_US.UTF-8)
missing_locales=()
for l in "${wanted_locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || missing_locales+=("$l")
done
if ((${#missing_locales[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  for l in "${missing_locales[@]}"; do
    $sudo sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
  done
  $sudo locale-gen
fi
