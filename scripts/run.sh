#!/usr/bin/env bash
# Installs what is needed, builds, and runs the emulator on the bundled demo
# cartridge (or on the cartridge given as the first argument).
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) it starts the desktop
# application. Without one, or when the desktop application was not built,
# it runs the headless runner for 300 frames instead and writes a screenshot
# of the handheld screen, whose path it prints.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

cartridge=${1:-build/nes/demo.nes}
desktop=build/wm50/corvane
headless=build/corvane-headless

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  reason="no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
elif [ ! -x "$desktop" ]; then
  reason="the desktop application $desktop was not built"
else
  echo "run: starting $desktop $cartridge"
  exec "$desktop" "$cartridge"
fi

screenshot="$PWD/build/corvane-screen.png"
echo "run: $reason;"
echo "run: running $headless for 300 frames instead"
"$headless" --frames 300 --screen-png "$screenshot" "$cartridge"
echo "run: screenshot of the handheld screen: $screenshot"
