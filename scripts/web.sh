#!/usr/bin/env bash
# Builds the page for the browser: the machine as WebAssembly (emscripten),
# the page and the demo cartridge, into build-web/ (or the directory given).
# Open build-web/index.html in a browser, or serve the directory with any
# static server.
#
#   scripts/web.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

out=${1:-build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/setup.sh

# Debian's emcc finds its JavaScript optimiser's parser (acorn) only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
toolchain=""
for dir in /usr/share/emscripten "$(dirname "$(readlink -f "$(command -v emcc)")")"; do
  if [ -f "$dir/cmake/Modules/Platform/Emscripten.cmake" ]; then
    toolchain=$dir/cmake/Modules/Platform/Emscripten.cmake
    break
  fi
done
if [ -z "$toolchain" ]; then
  echo "web: the Emscripten CMake toolchain file was not found (Debian package emscripten)" >&2
  exit 1
fi

jobs=${WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -le 6 ] || jobs=6
cmake -S "$root/web" -B "$out/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCORVANE_WEB_OUT="$out" >/dev/null
cmake --build "$out/cmake" -j "$jobs"
echo "web: built $out/index.html"
