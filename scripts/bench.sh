#!/usr/bin/env bash
# Measures the speed of both machines (the specified one and the exact one,
# --machine of the runner) on the three benchmark cartridges: frames per
# second of `corvane-headless --bench` (median of several runs) and, where
# valgrind is installed, host instructions per emulated frame under callgrind
# (two runs of corvane-frames with different frame counts, the difference
# divided by the frame difference, so start-up and exit are left out).
# corvane-frames runs the machine as a front end would: the frame copied into
# a 240x320 screen memory and the sound mixed on every frame.
#
#   scripts/bench.sh [--record] [--label TEXT]
#
# --record appends the results, with the date and the machine, to
# bench/RESULTS.md. Environment: BENCH_BUILD (build directory, default
# build-bench), BENCH_FRAMES (frames per fps run, default 3000), BENCH_RUNS
# (fps runs per cartridge, default 5), BENCH_CG_FRAMES (the two callgrind
# frame counts, default "60 360").
set -euo pipefail
cd "$(dirname "$0")/.."

record=0
label=""
while [ $# -gt 0 ]; do
  case $1 in
    --record) record=1 ;;
    --label) label=$2; shift ;;
    *) echo "usage: scripts/bench.sh [--record] [--label TEXT]" >&2; exit 2 ;;
  esac
  shift
done

build=${BENCH_BUILD:-build-bench}
frames=${BENCH_FRAMES:-3000}
runs=${BENCH_RUNS:-5}
read -r cg_low cg_high <<<"${BENCH_CG_FRAMES:-60 360}"
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_DESKTOP=OFF -DCORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target corvane-headless corvane-frames bench_roms >/dev/null

names=(demo cpu picture)
carts=("$build/nes/demo.nes" "$build/bench/cpu.nes" "$build/bench/picture.nes")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Median frames per second of `runs` runs; the flag is --bench (frames as a
# player gets them, the screen copied) or --bench-core (the machine alone).
median_fps() {
  local cart=$1 machine=$2 flag=$3 i out
  for ((i = 0; i < runs; i++)); do
    out=$("$build/corvane-headless" --machine "$machine" "$flag" --frames "$frames" --no-save "$cart")
    sed -n 's/.*fps=\([0-9.]*\).*/\1/p' <<<"$out"
  done | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Instructions callgrind counted in a whole run of corvane-frames.
instructions() {
  local cart=$1 n=$2 machine=$3
  local out=$tmp/callgrind.$n
  valgrind --tool=callgrind --callgrind-out-file="$out" "$build/bench/corvane-frames" "$cart" "$n" "$machine" >/dev/null 2>"$tmp/valgrind.log" || {
    cat "$tmp/valgrind.log" >&2
    return 1
  }
  sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out"
}

load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)
have_valgrind=0
command -v valgrind >/dev/null 2>&1 && have_valgrind=1

status=0
rows=()
for machine in specified exact; do
for i in "${!names[@]}"; do
  name=${names[$i]}
  cart=${carts[$i]}
  if [ ! -f "$cart" ]; then
    echo "bench: $cart is missing" >&2
    status=1
    continue
  fi
  # The allocation check: corvane-frames exits 1 if any frame after the
  # first allocated.
  if ! alloc=$("$build/bench/corvane-frames" "$cart" 600 "$machine"); then
    echo "bench: $name ($machine): heap allocation per frame ($alloc)" >&2
    status=1
  fi
  fps=$(median_fps "$cart" "$machine" --bench)
  core=$(median_fps "$cart" "$machine" --bench-core)
  per_frame="-"
  if [ $have_valgrind = 1 ]; then
    low=$(instructions "$cart" "$cg_low" "$machine")
    high=$(instructions "$cart" "$cg_high" "$machine")
    per_frame=$(( (high - low) / (cg_high - cg_low) ))
  fi
  rows+=("| $name | $machine | $fps | $core | $per_frame | ${alloc##*allocations=} |")
  printf '%-8s %-9s fps=%s core-fps=%s instructions/frame=%s allocations=%s\n' "$name" "$machine" "$fps" "$core" \
    "$per_frame" "${alloc##*allocations=}"
done
done

if [ $record = 1 ]; then
  cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
  cores=$(nproc 2>/dev/null || echo "?")
  {
    echo
    echo "### $(date '+%Y-%m-%d %H:%M %Z')${label:+: $label}"
    echo
    echo "Machine: ${cpu:-unknown processor}, $cores cores; $(uname -srm). Compiler: $(c++ --version | head -1)."
    echo "Load average when the runs began: $load."
    echo "fps: median of $runs runs of \`corvane-headless --machine MACHINE --bench --frames $frames --no-save\` (the"
    echo "screen copied each frame, the sound mixed); core fps the same with \`--bench-core\` (the machine alone)."
    echo "Instructions per frame: callgrind, corvane-frames, ($cg_high-frame run - $cg_low-frame run) / $((cg_high - cg_low))."
    echo
    echo "| cartridge | machine | fps | core fps | instructions/frame | allocations after frame 1 (600 frames) |"
    echo "| --- | --- | ---: | ---: | ---: | ---: |"
    printf '%s\n' "${rows[@]}"
  } >>bench/RESULTS.md
  echo "recorded in bench/RESULTS.md"
fi
exit $status
