#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz and runs every target for SECONDS seconds, at most JOBS
# fuzzers at a time (default 6; the machine is shared). Then builds the same
# targets with source coverage in build-fuzz-cov, runs each target's corpus
# through them once, and prints one line per target:
#
#   TARGET execs=N crashes=M lines=P% (REACHED/TOTAL) [own=Q% (REACHED/TOTAL)]
#
# where lines is the share of the machine's lines (core/ cpu/ ppu/ apu/
# mappers/) the target's corpus reaches, own the share of the lines of the
# code outside the machine the target feeds (fuzz/targets.cmake), and a last
# line with the machine share all the corpora reach together. Exits 1 when
# any target found a crash.
#
# The corpora grow in build-fuzz/corpus/TARGET across runs; the inputs that
# failed are kept in build-fuzz/crashes/TARGET with the fuzzer's log in
# build-fuzz/logs. A crash found becomes a regression input under
# tests/reliability/inputs/TARGET (replayed by the test suite).
#
#   scripts/fuzz.sh [SECONDS [JOBS]]      (default 60 6)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
jobs=${2:-6}
if ! [[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$jobs" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS [JOBS]]" >&2
  exit 2
fi

bash scripts/setup.sh
# The coverage tools of the clang in use (Debian's llvm-14 for clang 14).
llvm_version=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
profdata=llvm-profdata-$llvm_version
llvmcov=llvm-cov-$llvm_version
command -v "$profdata" >/dev/null || profdata=llvm-profdata
command -v "$llvmcov" >/dev/null || llvmcov=llvm-cov

configure() {  # build folder, extra options
  local dir=$1
  shift
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_DESKTOP=OFF "$@" >/dev/null
  mkdir -p "$dir"
  cmake --build "$dir" --target fuzz_targets -j "$jobs" >"$dir/build.log" 2>&1 || {
    cat "$dir/build.log" >&2
    exit 1
  }
}

build=$root/build-fuzz
configure "$build" -DCORVANE_FUZZ_COVERAGE=OFF

# Every target fuzz/targets.cmake lists, as built.
targets=()
for f in "$build"/fuzz/fuzz_*; do
  t=${f##*/fuzz_}
  [ -x "$f" ] && [ "$t" != make_seeds ] && targets+=("$t")
done

# Seeds: generated images, save files and machine inputs for every board,
# the committed text seeds, settings files with lines past the parser's
# limit, and every regression input.
seeds=$build/seeds
rm -rf "$seeds"
for t in "${targets[@]}"; do mkdir -p "$seeds/$t"; done
"$build/fuzz/fuzz_make_seeds" "$seeds/image" "$seeds/savefile" "$seeds/machine" "$seeds/state" >/dev/null
for t in "${targets[@]}"; do
  [ -d "fuzz/seeds/$t" ] && cp fuzz/seeds/$t/* "$seeds/$t/"
done
{
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane2003]\n'
  printf '"Long"="%s"\n' "$(head -c 17000 /dev/zero | tr '\0' a)"
  printf '"Sound"=dword:00000001\n"Joined"=hex:'
  for i in $(seq 1500); do printf '00,01,02,03,\\\n  '; done
  printf '04\n"Clip"=dword:00000000\n'
} >"$seeds/registry/long.reg"

# Longest inputs: an image a little over 64 KB; a machine input holds a raw
# save and a full bank of operations; settings files longer than a line may be.
# A state input may be a whole state (the largest boards carry 256 KB of pattern RAM).
declare -A max_len=([image]=81920 [savefile]=10000 [script]=4096 [registry]=65536
                    [machine]=16384 [options]=4096 [state]=700000)
# The machine target's programs grow with its inputs: let the length limit
# rise faster than libFuzzer's default.
declare -A extra_flags=([machine]=-len_control=20)

run_target() {
  local t=$1
  local corpus=$build/corpus/$t crashes=$build/crashes/$t log=$build/logs/$t.log
  mkdir -p "$corpus" "$crashes" "$build/logs"
  local extra=("$seeds/$t")
  [ -d "tests/reliability/inputs/$t" ] && extra+=("$root/tests/reliability/inputs/$t")
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  [ -n "${extra_flags[$t]:-}" ] && dict+=(${extra_flags[$t]})
  : >"$log"
  # libFuzzer stops at the first failure: start it again with the time that
  # is left, so one crash does not end the run.
  local start=$SECONDS left found=0 now
  while :; do
    left=$((seconds - (SECONDS - start)))
    [ "$left" -ge 1 ] || break
    "$build/fuzz/fuzz_$t" -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 \
      -max_len="${max_len[$t]:-4096}" -print_final_stats=1 -artifact_prefix="$crashes/" \
      "${dict[@]}" "$corpus" "${extra[@]}" >>"$log" 2>&1 && break
    # A failure that left no input behind (the fuzzer itself failed) ends it.
    now=$(grep -c 'Test unit written to' "$log" || true)
    [ "$now" -gt "$found" ] || break
    found=$now
  done
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

# Coverage: every corpus (with its seeds and regression inputs) run once
# through the coverage build; each target's profile alone, then all merged.
cov=$root/build-fuzz-cov
configure "$cov" -DCORVANE_FUZZ_COVERAGE=ON
profiles=$cov/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
# The report reads the coverage mapping of every target, so that each share
# has the same whole: all the machine's lines.
objects=("$cov/fuzz/fuzz_${targets[0]}")
for t in "${targets[@]:1}"; do objects+=(-object "$cov/fuzz/fuzz_$t"); done
machine_sources=(core cpu ppu apu mappers)
declare -A reach
for t in "${targets[@]}"; do
  inputs=("$build/corpus/$t" "$seeds/$t")
  [ -d "tests/reliability/inputs/$t" ] && inputs+=("$root/tests/reliability/inputs/$t")
  LLVM_PROFILE_FILE="$profiles/$t-%p.profraw" "$cov/fuzz/fuzz_$t" "${inputs[@]}" \
    >"$build/logs/$t.coverage.log" 2>&1 ||
    echo "$t: the coverage replay failed (see $build/logs/$t.coverage.log)" >&2
done

# "P% (REACHED/TOTAL)" of the lines of the given sources (default: the
# machine's) under one profile.
line_share() {
  local profile=$1
  shift
  local sources=("$@")
  [ ${#sources[@]} -gt 0 ] || sources=("${machine_sources[@]}")
  "$llvmcov" report -instr-profile "$profile" "${objects[@]}" "${sources[@]}" 2>/dev/null |
    awk '$1 == "TOTAL" && $8 > 0 { printf "%.2f%% (%d/%d)", 100 * ($8 - $9) / $8, $8 - $9, $8 }'
}
# The sources outside the machine and fuzz/ that fuzz/targets.cmake gives a target.
own_sources() {
  awk -v t="CORVANE_FUZZ_SOURCES_$1" '
    $0 ~ "set\\(" t "[ )]" { on = 1 }
    on { for (i = 1; i <= NF; i++) if ($i ~ /^\$\{PROJECT_SOURCE_DIR\}\//) { f = $i; sub(/^\$\{PROJECT_SOURCE_DIR\}\//, "", f); sub(/\)$/, "", f); print f } }
    on && /\)/ { on = 0 }' fuzz/targets.cmake
}
for t in "${targets[@]}"; do
  shopt -s nullglob
  raw=("$profiles/$t"-*.profraw)
  shopt -u nullglob
  if [ ${#raw[@]} -eq 0 ]; then
    reach[$t]="lines=unknown"
    continue
  fi
  "$profdata" merge -sparse -o "$profiles/$t.profdata" "${raw[@]}"
  reach[$t]="lines=$(line_share "$profiles/$t.profdata")"
  mapfile -t own < <(own_sources "$t")
  if [ ${#own[@]} -gt 0 ]; then
    reach[$t]+=" own=$(line_share "$profiles/$t.profdata" "${own[@]}")"
  fi
done
"$profdata" merge -sparse -o "$profiles/all.profdata" "$profiles"/*.profdata

status=0
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  execs=$(awk '/stat::number_of_executed_units:/ {n += $2} END {print n + 0}' "$log")
  crashes=$(grep -c 'Test unit written to' "$log" || true)
  echo "$t execs=$execs crashes=$crashes ${reach[$t]}"
  if [ "$crashes" -gt 0 ]; then
    status=1
    grep 'Test unit written to' "$log" | sed 's/^.*Test unit written to /  input: /' >&2
  fi
done
echo "all lines=$(line_share "$profiles/all.profdata") of ${machine_sources[*]}"
exit $status
