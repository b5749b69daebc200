#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format clang-14 libclang-rt-14-dev
  nlohmann-json3-dev libexpected-dev libbrotli-dev libpng-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libnotify-dev libdbusmenu-glib-dev
  python3 xvfb xauth dbus-x11 dunst webkit2gtk-driver xdotool trayer xcompmgr imagemagick x11-apps x11-utils
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  libglib2.0-bin libgl1-mesa-dri fonts-dejavu-core
  curl ca-certificates openssl libcurl4-openssl-dev minisign
  chromium chromium-driver
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # Recommended packages too: the webview renders with them (GL drivers, fonts) under Xvfb.
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
