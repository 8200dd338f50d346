#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz and runs every target for SECONDS seconds, all at once. Prints
# one line per target:
#
#   TARGET execs=N crashes=M
#
# and exits 1 when any target found a crash. The corpora grow in
# build-fuzz/corpus/TARGET across runs; the inputs that failed are kept in
# build-fuzz/crashes/TARGET with the fuzzer's log in build-fuzz/logs. A crash
# found becomes a regression input under tests/reliability/inputs/TARGET.
#
#   scripts/fuzz.sh [SECONDS]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

bash scripts/setup.sh

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_DESKTOP=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc 2>/dev/null || echo 2)" >"$build/build.log" 2>&1 || {
  cat "$build/build.log" >&2
  exit 1
}

targets=()
for t in image savefile script registry state; do
  [ -x "$build/fuzz/fuzz_$t" ] && targets+=("$t")
done

# Seeds: generated images for every board and save files, the committed text
# seeds, and every regression input.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/image" "$seeds/savefile" "$seeds/script" "$seeds/registry" "$seeds/state"
"$build/fuzz/fuzz_make_seeds" "$seeds/image" "$seeds/savefile" "$seeds/state" >/dev/null
cp fuzz/seeds/script/* "$seeds/script/"
cp fuzz/seeds/registry/* "$seeds/registry/"

# A state input may be a whole state (the largest boards carry 256 KB of pattern RAM).
declare -A max_len=([image]=81920 [savefile]=10000 [script]=4096 [registry]=8192 [state]=700000)

run_target() {
  local t=$1
  local corpus=$build/corpus/$t crashes=$build/crashes/$t log=$build/logs/$t.log
  mkdir -p "$corpus" "$crashes" "$build/logs"
  local extra=("$seeds/$t")
  [ -d "tests/reliability/inputs/$t" ] && extra+=("$root/tests/reliability/inputs/$t")
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  : >"$log"
  # libFuzzer stops at the first failure: start it again with the time that
  # is left, so one crash does not end the run.
  local start=$SECONDS left found=0 now
  while :; do
    left=$((seconds - (SECONDS - start)))
    [ "$left" -ge 1 ] || break
    "$build/fuzz/fuzz_$t" -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 \
      -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$crashes/" \
      "${dict[@]}" "$corpus" "${extra[@]}" >>"$log" 2>&1 && break
    # A failure that left no input behind (the fuzzer itself failed) ends it.
    now=$(grep -c 'Test unit written to' "$log" || true)
    [ "$now" -gt "$found" ] || break
    found=$now
  done
}

for t in "${targets[@]}"; do
  run_target "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  execs=$(awk '/stat::number_of_executed_units:/ {n += $2} END {print n + 0}' "$log")
  crashes=$(grep -c 'Test unit written to' "$log" || true)
  echo "$t execs=$execs crashes=$crashes"
  if [ "$crashes" -gt 0 ]; then
    status=1
    grep 'Test unit written to' "$log" | sed 's/^.*Test unit written to /  input: /' >&2
  fi
done
exit $status
