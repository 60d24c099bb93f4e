#!/usr/bin/env bash
# Installs what the client needs to build, run and be tested on a fresh Debian 12 machine
# (apt-get; root, or sudo when not root), plus any further Debian packages named as arguments.
# Does nothing when everything is already there. Packages are installed without the ones they
# only recommend, so everything the client and its tests use is named here.
set -euo pipefail
PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libpoppler-glib-dev libcurl4-openssl-dev libglib2.0-dev-bin
  libgtest-dev libgmock-dev googletest
  # run: the system opener, and the file-type lookup it needs outside a desktop session
  xdg-utils file
  fonts-dejavu-core adwaita-icon-theme librsvg2-common
  # tests and the demo: a virtual display (X, and a headless Wayland compositor), the tools that
  # drive and look at it, the services
  python3 xvfb xauth weston xdotool xclip x11-utils imagemagick poppler-utils openssl
  openbox  # a real window manager, for the window tests that need one
  "$@"
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
