#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite twice: once in
# the normal build (with the web page in headless Chromium) and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== normal build"
# With the web page test required: emscripten and Chromium come from setup.sh.
build_and_test build -DCORVANE_WEB_TEST=ON

echo "== sanitizer build (address, undefined)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build-asan -DCORVANE_SANITIZE=ON

echo "== thread sanitizer build (the shell's thread tests)"
# Only the application's tests that run the emulation thread, the sound
# producer and their pause and shutdown; a reported race fails the test.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target wm50_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -R '^(ShellTest|ShutdownTest|SoundTest|KeyDialogTest|DesktopTest|BatteryTest|StatesTest)\.'
