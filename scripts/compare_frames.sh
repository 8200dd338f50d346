#!/usr/bin/env bash
# Runs two builds of corvane-headless over the same cartridges and compares
# what they produce, so that a change meant to keep behaviour can show it
# does: the picture (the last frame and the handheld screen as PNGs), work
# and save RAM, and the sound (WAV) after several frame counts, and the
# processor trace (every instruction with its registers) over the first
# frames.
#
#   scripts/compare_frames.sh [--frames "1 30 120 600"] [--trace-frames N]
#                             [--jobs N] BASE_BUILD NEW_BUILD
#
# BASE_BUILD and NEW_BUILD are build directories. The cartridges: every
# image in NEW_BUILD/tests/asm and NEW_BUILD/nes, the benchmark cartridges in
# NEW_BUILD/bench, and two images per board written by
# NEW_BUILD/bench/corvane-board-images (a program that hits every register
# of the board thousands of times a frame). Configure NEW_BUILD with
# -DCORVANE_BENCH=ON for the last two.
#
# Prints one line per difference and a summary; exit status 0 when every
# output is identical, 1 when any differs, 2 on bad usage.
set -euo pipefail

frames="1 30 120 600"
trace_frames=20
jobs=6
while [ $# -gt 0 ]; do
  case $1 in
    --frames) frames=$2; shift 2 ;;
    --trace-frames) trace_frames=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) echo "compare_frames: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: scripts/compare_frames.sh [--frames LIST] [--trace-frames N] [--jobs N] BASE_BUILD NEW_BUILD" >&2
  exit 2
fi
base=$(cd "$1" && pwd)/corvane-headless
new=$(cd "$2" && pwd)/corvane-headless
for runner in "$base" "$new"; do
  [ -x "$runner" ] || { echo "compare_frames: $runner is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

carts=()
for f in "$2"/tests/asm/*.nes "$2"/nes/*.nes "$2"/bench/*.nes; do
  [ -f "$f" ] && carts+=("$f")
done
if [ -x "$2/bench/corvane-board-images" ]; then
  mkdir -p "$work/boards"
  "$2/bench/corvane-board-images" "$work/boards" >/dev/null
  for f in "$work"/boards/*.nes; do carts+=("$f"); done
fi

# Compares one cartridge; prints "DIFF ..." lines, nothing when identical.
compare_one() {
  local cart=$1 base=$2 new=$3 frames=$4 trace_frames=$5 work=$6
  local name tmp n side runner out what
  name=$(basename "$cart" .nes)
  tmp=$(mktemp -d "$work/run.XXXXXX")
  for n in $frames; do
    for side in base new; do
      runner=$base
      [ $side = new ] && runner=$new
      out=$tmp/$side.$n
      "$runner" --frames "$n" --no-save --png "$out.png" --screen-png "$out.screen.png" \
        --dump-ram "$out.ram" --wav "$out.wav" "$cart" >/dev/null 2>"$out.err" || echo "exit $?" >>"$out.err"
    done
    for what in png screen.png ram wav err; do
      if [ -e "$tmp/base.$n.$what" ] || [ -e "$tmp/new.$n.$what" ]; then
        cmp -s "$tmp/base.$n.$what" "$tmp/new.$n.$what" || echo "DIFF $name frames=$n $what"
      fi
    done
  done
  for side in base new; do
    runner=$base
    [ $side = new ] && runner=$new
    "$runner" --frames "$trace_frames" --no-save --no-sound --trace "$tmp/$side.trace" "$cart" \
      >/dev/null 2>&1 || true
  done
  cmp -s "$tmp/base.trace" "$tmp/new.trace" || echo "DIFF $name trace (first $trace_frames frames)"
  rm -rf "$tmp"
}
export -f compare_one

printf '%s\n' "${carts[@]}" |
  xargs -P "$jobs" -I{} bash -c 'compare_one "$@"' _ {} "$base" "$new" "$frames" "$trace_frames" "$work" \
    >"$work/report"

sort "$work/report"
differ=$(cut -d' ' -f2 "$work/report" | sort -u | wc -l)
echo "compare_frames: ${#carts[@]} cartridges, frame counts $frames, trace over $trace_frames frames:" \
  "$differ differ"
[ "$differ" -eq 0 ]
