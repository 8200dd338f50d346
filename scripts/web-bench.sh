#!/usr/bin/env bash
# Frames per second of the WebAssembly machine in headless Chromium, unpaced,
# beside the native runner's, on the three benchmark cartridges (see
# bench/web_bench.py for what each figure times).
#
#   scripts/web-bench.sh [--record]
#
# --record appends the table, with the date and the machine, to
# bench/RESULTS.md. Environment: BENCH_BUILD (native Release build, default
# build-bench, shared with scripts/bench.sh), BENCH_FRAMES (default 3000),
# BENCH_RUNS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

record=0
case ${1:-} in
  --record) record=1 ;;
  "") ;;
  *) echo "usage: scripts/web-bench.sh [--record]" >&2; exit 2 ;;
esac

build=${BENCH_BUILD:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 6 ] || jobs=6
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_DESKTOP=OFF -DCORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target corvane-headless bench_roms >/dev/null
bash scripts/web.sh build-web >/dev/null

load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)
out=$(python3 bench/web_bench.py --site build-web --runner "$build/corvane-headless" \
  --frames "${BENCH_FRAMES:-3000}" --runs "${BENCH_RUNS:-5}" \
  demo="$build/nes/demo.nes" cpu="$build/bench/cpu.nes" picture="$build/bench/picture.nes")
echo "$out"

if [ $record = 1 ]; then
  cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
  {
    echo
    echo "### $(date '+%Y-%m-%d %H:%M %Z'): WebAssembly in headless Chromium"
    echo
    echo "Machine: ${cpu:-unknown processor}, $(nproc) cores; $(uname -srm)."
    echo "$(grep '^browser:' <<<"$out" | sed 's/^browser: /Browser: /'), emscripten $(NODE_PATH=/usr/share/nodejs emcc --version | head -1 | grep -o '[0-9]*\.[0-9]*\.[0-9]*' | head -1)."
    echo "Load average when the runs began: $load."
    echo "Median of ${BENCH_RUNS:-5} runs of ${BENCH_FRAMES:-3000} frames each (\`scripts/web-bench.sh\`)."
    echo
    grep '^|' <<<"$out"
  } >>bench/RESULTS.md
  echo "recorded in bench/RESULTS.md"
fi
