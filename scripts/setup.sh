#!/usr/bin/env bash
# Installs every package the build, the tests and the desktop application need.
# Idempotent: does nothing (and prints nothing) when everything is already there.
set -euo pipefail

PACKAGES=(
  cmake g++ make ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  cc65
  libgtk-3-dev libsdl2-dev libpng-dev libsndfile1-dev libarchive-dev
  fonts-noto-cjk locales
  xvfb xauth x11-apps x11-utils imagemagick xdotool dbus-x11 openbox wmctrl
  clang libclang-rt-14-dev llvm-14 valgrind
  emscripten node-acorn python3 chromium
  retroarch retroarch-dev dbus
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The desktop test runs the application under a Japanese locale (its own
# texts) as well as an English one; the C library needs the locale made.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "setup: making the locale ja_JP.UTF-8" >&2
  $SUDO localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
