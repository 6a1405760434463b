#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: apt-get skips what is already there. Run as root or with sudo.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  # fuzz build: clang 16 is the first that compiles libstdc++ 12's std::expected (with the preset's flags)
  clang-16 libclang-rt-16-dev
  # windows, web views, page transport, images
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev libqt6webenginecore6-bin
  qt6-image-formats-plugins libgl-dev libxcb1-dev libqt6opengl6-dev libxkbcommon-dev
  # desktop integration at run time
  xdg-utils fonts-noto-color-emoji
  # the full-width plus sign (U+FF0B) of the bookmark popups and page, which no other installed font has
  fonts-droid-fallback
  # data, parsing, compact engine form, network, crypto
  libsqlite3-dev nlohmann-json3-dev libre2-dev libpsl-dev libidn2-dev
  libflatbuffers-dev flatbuffers-compiler libcurl4-openssl-dev ca-certificates
  libbrotli-dev libsodium-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libcpp-httplib-dev
  # update tests: the loopback HTTPS server's certificate and a signature made by the minisign tool
  openssl libssl-dev minisign
  # keys and pointer through the X server in the end-to-end tests, the window manager some of them start
  # (openbox), the window properties they read back (xprop, in x11-utils) and screenshots (scrot)
  xdotool openbox x11-utils scrot
  # the tests' network namespace with only loopback (scripts/loopback-only.sh): ip; unshare is in util-linux
  iproute2 util-linux
  # pages' JavaScript libraries are pinned in the tree; npm is only used to refresh them
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
