#!/usr/bin/env bash
# The core in a real frontend: Debian's retroarch, headless, runs a cartridge
# of ours for a few hundred frames, three times. Its last picture
# (--max-frames-ss) must be the runner's picture of the same frames, in the
# console view and in the handheld view set through the core options file,
# and the battery RAM it stores (GAME.srm) the runner's: the first run from
# no save, the second from the GAME.srm the first stored. The third runs a
# frame ahead (run-ahead, which the frontend allows only to a core whose
# information file promises deterministic states): it saves and restores a
# state every frame, and shows the frame after.
#
#   retroarch_test.sh CORE.so RUNNER CARTRIDGE    (CORE.info beside CORE.so)
set -euo pipefail

runner=$2
cartridge=$3
frames=300

for tool in retroarch dbus-run-session compare; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/saves" "$work/states" "$work/game" "$work/cores"
cp "$cartridge" "$work/game/game.nes"
# The core and its information file in a folder of the test's: the frontend
# writes its cache of core information there.
cp "$1" "${1%.so}.info" "$work/cores/"
core=$work/cores/$(basename "$1")

# A configuration of our own, in a home of our own: nothing of the user's
# settings comes in, and nothing is written outside the folder.
write_config() {
  local view=$1
  shift
  cat >"$work/retroarch.cfg" <<CFG
video_driver = "null"
audio_driver = "null"
input_driver = "null"
menu_driver = "null"
gamemode_enable = "false"
config_save_on_exit = "false"
savefile_directory = "$work/saves"
savestate_directory = "$work/states"
global_core_options = "true"
core_options_path = "$work/options.cfg"
libretro_directory = "$work/cores"
libretro_info_path = "$work/cores"
core_info_cache_enable = "false"
CFG
  [ $# -eq 0 ] || printf '%s\n' "$@" >>"$work/retroarch.cfg"
  printf 'corvane_view = "%s"\ncorvane_frame_skip = "off"\n' "$view" >"$work/options.cfg"
}

# frontend SCREENSHOT VIEW [SETTING...]: one run of $frames frames.
frontend() {
  local shot=$1
  shift
  write_config "$@"
  if ! HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" timeout 120 \
      dbus-run-session -- retroarch --config "$work/retroarch.cfg" -L "$core" "$work/game/game.nes" \
      --max-frames=$frames --max-frames-ss --max-frames-ss-path="$shot" -v >"$work/retroarch.log" 2>&1; then
    echo "FAIL: retroarch did not finish; its log:"
    tail -40 "$work/retroarch.log"
    exit 1
  fi
  [ -f "$shot" ] || { echo "FAIL: retroarch wrote no screenshot"; tail -40 "$work/retroarch.log"; exit 1; }
  [ -f "$work/saves/game.srm" ] || { echo "FAIL: retroarch stored no game.srm"; tail -40 "$work/retroarch.log"; exit 1; }
}

# same_picture A B WHAT: pixel for pixel.
same_picture() {
  local differ
  differ=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  if [ "$differ" != "0" ]; then
    echo "FAIL: $3: the frontend's picture and the runner's differ in $differ pixels"
    exit 1
  fi
}

same_bytes() {
  if ! cmp "$1" "$2"; then
    echo "FAIL: $3"
    exit 1
  fi
}

# First run: no save yet.
frontend "$work/first.png" console
"$runner" --no-save --no-sound --frames $frames --png "$work/runner.png" --export-sav "$work/runner1.sav" \
  "$work/game/game.nes"
same_picture "$work/first.png" "$work/runner.png" "console view"
same_bytes "$work/saves/game.srm" "$work/runner1.sav" "the first game.srm is not the runner's battery RAM"
cp "$work/saves/game.srm" "$work/first.srm"

# Second run: the frontend gives the game the save it stored.
frontend "$work/second.png" handheld
"$runner" --no-save --no-sound --frames $frames --screen-png "$work/runner-screen.png" \
  --import-sav "$work/first.srm" --export-sav "$work/runner2.sav" "$work/game/game.nes"
same_picture "$work/second.png" "$work/runner-screen.png" "handheld view"
same_bytes "$work/saves/game.srm" "$work/runner2.sav" "the second game.srm is not the runner's battery RAM"
cp "$work/saves/game.srm" "$work/second.srm"
if cmp -s "$work/first.srm" "$work/saves/game.srm"; then
  echo "FAIL: the second run stored the same battery RAM as the first (the start counter did not move)"
  exit 1
fi
# Third run: a frame ahead.
frontend "$work/ahead.png" console 'run_ahead_enabled = "true"' 'run_ahead_frames = "1"' \
  'run_ahead_secondary_instance = "false"'
if grep -q "Run-Ahead unavailable" "$work/retroarch.log"; then
  echo "FAIL: retroarch refused run-ahead:"
  grep "Run-Ahead" "$work/retroarch.log"
  exit 1
fi
"$runner" --no-save --no-sound --frames $((frames + 1)) --import-sav "$work/second.srm" --png "$work/runner-ahead.png" \
  "$work/game/game.nes"
same_picture "$work/ahead.png" "$work/runner-ahead.png" "run-ahead of one frame"
echo "retroarch: $frames frames three times, pictures and game.srm equal to the runner's"
