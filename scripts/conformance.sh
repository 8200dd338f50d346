#!/usr/bin/env bash
# Runs a collection of console test programs through corvane-headless and
# prints one line per program and a summary:
#
#   PASS  instr_test-v5/official_only.nes
#   FAIL  apu_test/rom_singles/5-len_timing.nes  code 4: Second length of mode 0 is too soon
#   NONE  mmc3_test/4-scanline_timing.nes  still running after 6000 frames
#   ----  other/nestest.nes  no test status
#   ERR   other/test28.nes  Mapper #28 is unsupported.
#
#   scripts/conformance.sh [--runner PATH] [--frames N] [--jobs N] [--machine NAME] DIR
#
# Every *.nes under DIR is run with --test-status (at most N frames, default
# 6000) on the machine NAME (--machine of the runner: specified, the default,
# or exact): PASS and FAIL are the program's own verdict through battery RAM,
# NONE a program that uses the protocol but gave no verdict (still running at
# the limit, or still waiting for the reset button there: the runner presses
# it when a program asks), "----" one that never wrote a
# test status, ERR one the runner cannot run (an unsupported board, not a
# cartridge image). A few older families of programs keep their result code in
# work RAM instead ($F0 or $F8, 1 = passed, otherwise the number of the check
# that failed or is still under way); those are read from a RAM dump (see
# RAM_RESULTS below) and marked "(RAM $F0)" or "(RAM $F8)". nestest.nes is
# started at $C000, its screenless mode, and judged by its official-opcode
# result in $02.
#
# The script changes nothing under DIR and writes only into a temporary
# directory. Exit status 0 after a complete run, 2 for bad usage.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runner=${CORVANE_HEADLESS:-$root/build/corvane-headless}
frames=6000
jobs=4
machine=specified

usage() {
  echo "usage: scripts/conformance.sh [--runner PATH] [--frames N] [--jobs N] [--machine NAME] DIR" >&2
  exit 2
}

# Families that report in work RAM, by directory: "DIRECTORY ADDRESS".
RAM_RESULTS="
blargg_apu_2005.07.30 0xF0
blargg_ppu_tests_2005.09.15b 0xF0
branch_timing_tests 0xF8
mmc3_irq_tests 0xF8
pal_apu_tests 0xF8
sprite_hit_tests_2005.10.05 0xF8
sprite_overflow_tests 0xF8
vbl_nmi_timing 0xF8
"

# What a failed program said about the check that failed: of its text before
# the closing "Failed ..." (or "failed, got ...") line, the last paragraph that is more than single
# words (test names and checksums), on one line.
failure_message() {
  sed -n '/^[Ff]ailed/q;p' | awk 'BEGIN { RS = "" }
    { words = 0; for (i = 1; i <= NF; i++) words++; n = split($0, lines, "\n");
      if (words > n) last = $0 }
    END { gsub(/[ \t\n]+/, " ", last); print substr(last, 1, 80) }'
}

# One program: prints "KIND<TAB>DETAIL" for it.
run_one() {
  local file=$1 scratch=$2
  # The default machine is asked for by no option, so older runners serve too.
  local machine_option=()
  [ "$machine" = specified ] || machine_option=(--machine "$machine")
  local dir address="" line
  dir=$(basename "$(dirname "$file")")
  if [ "$(basename "$file")" = nestest.nes ]; then
    # Started at $C000 it runs without a screen and leaves the first failed
    # official opcode's code in $02 (0: all passed); its unofficial part
    # (code in $03) needs opcodes this machine runs as no-ops.
    local dump value
    dump=$(mktemp "$scratch/ram.XXXXXX")
    if ! "$runner" "${machine_option[@]}" --no-save --no-sound --frames 60 --start-pc C000 --dump-ram "$dump" "$file" >/dev/null 2>&1; then
      printf 'ERR\tthe runner could not run it\n'
      return
    fi
    value=$(od -A n -t u1 -j 2 -N 1 "$dump" | tr -d ' ')
    # shellcheck disable=SC2016  # "$02" is the address, not a parameter
    local where='(official opcodes, RAM $02)'
    if [ "$value" = 0 ]; then
      printf 'PASS\t%s\n' "$where"
    else
      printf 'FAIL\t%s code %s\n' "$where" "$value"
    fi
    return
  fi
  while read -r family addr; do
    [ -n "$family" ] && [ "$family" = "$dir" ] && address=$addr
  done <<<"$RAM_RESULTS"

  if [ -n "$address" ]; then
    local dump
    dump=$(mktemp "$scratch/ram.XXXXXX")
    if ! "$runner" "${machine_option[@]}" --no-save --no-sound --frames "$frames" --dump-ram "$dump" "$file" >/dev/null 2>&1; then
      printf 'ERR\tthe runner could not run it\n'
      return
    fi
    local value tag
    value=$(od -A n -t u1 -j $((address)) -N 1 "$dump" | tr -d ' ')
    tag=$(printf 'RAM $%02X' $((address)))
    if [ "$value" = 1 ]; then
      printf 'PASS\t(%s)\n' "$tag"
    else
      printf 'FAIL\t(%s) code %s\n' "$tag" "$value"
    fi
    return
  fi

  local out status=0
  out=$("$runner" "${machine_option[@]}" --test-status --no-sound --frames "$frames" "$file" 2>&1) || status=$?
  line=$(printf '%s\n' "$out" | tail -n 1)
  case $status in
    0) printf 'PASS\t\n' ;;
    1)
      case $line in
        "result: failed with code "*)
          printf 'FAIL\tcode %s: %s\n' "${line#result: failed with code }" \
            "$(printf '%s\n' "$out" | sed '$d' | failure_message)"
          ;;
        *) line=${line#corvane-headless: }; printf 'ERR\t%s\n' "${line#"$file": }" ;;
      esac
      ;;
    3)
      case $line in
        *"no test status"*) printf -- '----\tno test status\n' ;;
        *) printf 'NONE\t%s\n' "${line#result: no verdict, }" ;;
      esac
      ;;
    *) printf 'ERR\tthe runner stopped with status %s\n' "$status" ;;
  esac
}

if [ "${1:-}" = "--one" ]; then
  # Worker mode: --one SCRATCH FILE, with the settings in the environment.
  frames=$CONFORMANCE_FRAMES
  machine=$CONFORMANCE_MACHINE
  runner=$CONFORMANCE_RUNNER
  result=$(run_one "$3" "$2")
  printf '%s\t%s\n' "$3" "$result" >"$(mktemp "$2/result.XXXXXX")"
  exit 0
fi

dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --runner) [ $# -ge 2 ] || usage; runner=$2; shift ;;
    --frames) [ $# -ge 2 ] || usage; frames=$2; shift ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift ;;
    --machine) [ $# -ge 2 ] || usage; machine=$2; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$dir" ] || usage; dir=$1 ;;
  esac
  shift
done
[ -n "$dir" ] || usage
if ! [[ $frames =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ && $machine =~ ^(specified|exact)$ ]]; then usage; fi
if [ ! -d "$dir" ]; then
  echo "conformance.sh: $dir is no directory" >&2
  exit 2
fi
if [ ! -x "$runner" ]; then
  echo "conformance.sh: no runner at $runner (build first, or give --runner)" >&2
  exit 2
fi
dir=$(cd "$dir" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export CONFORMANCE_FRAMES=$frames CONFORMANCE_RUNNER=$runner CONFORMANCE_MACHINE=$machine
find "$dir" -type f -iname '*.nes' -print0 |
  xargs -0 -r -n 1 -P "$jobs" bash "$0" --one "$scratch"

total=0 passed=0 failed=0 none=0 silent=0 errors=0
while IFS=$'\t' read -r file kind detail; do
  total=$((total + 1))
  case $kind in
    PASS) passed=$((passed + 1)) ;;
    FAIL) failed=$((failed + 1)) ;;
    NONE) none=$((none + 1)) ;;
    ERR) errors=$((errors + 1)) ;;
    *) silent=$((silent + 1)) ;;
  esac
  printf '%-4s  %s%s\n' "$kind" "${file#"$dir"/}" "${detail:+  $detail}"
done < <(cat "$scratch"/result.* 2>/dev/null | LC_ALL=C sort)

echo "$total programs: $passed passed, $failed failed, $none without a verdict, $silent without a test status, $errors could not be run"
