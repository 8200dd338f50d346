#!/usr/bin/env bash
# The desktop application end to end under a virtual X server:
#   desktop_e2e.sh CORVANE FILL_SCREEN_NES BATTERY_COUNTER_NES DRAG_SOURCE COLOUR_STEPS_NES RUNNER
# fill_screen shows a red backdrop, green while pad button A (key X) is held;
# battery_counter shows blue and counts frames in battery RAM; colour_steps
# shows red and steps to green, blue and white only while A is held.
#
# Without a window manager: --help, --version and an unknown option; a
# missing cartridge (its box names the path, the exit status is 1); the file
# chooser (cancelled: the program ends; a .NES file is listed and opens); the
# picture and a key in screenshots; the title; a pause from a menu with the
# Resume button, a key released while a menu is open (not stuck after it), a
# key held across a pause (read again on resume); the dimmed paused picture
# with Escape resuming; F12's PNG; File → Open; a second start handing its
# cartridge over; a file dragged onto the window; Exit storing the settings;
# a slot picked with a number key, a state saved with F5, the game played on
# and the state loaded with F7 (the picture is the saved one), Backspace held
# (the picture goes back), Tab held (fast-forward in the title); P pausing
# and resuming; the console view (window shape, screenshot); boxes under a
# Japanese and an English locale; a zipped cartridge; a session's buttons
# recorded and replayed by the headless runner to the same picture.
# With openbox: F11 full-screen, the window's placement remembered, the close
# button, and SIGTERM storing the battery save and the settings. Last, an X
# server of the test's own ends under the program, which stores them too.
#
# CORVANE_E2E_SHOTS=DIR keeps screenshots of the screen (normal, paused,
# full-screen) in DIR; CORVANE_E2E_KEEP=1 keeps the work folder.
set -uo pipefail

corvane=$1
rom=$2
battery_rom=$3
drag_source=$4
steps_rom=$5
runner=${6:-}

for tool in xvfb-run xdotool import convert identify openbox wmctrl xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktop_e2e: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

if [ -z "${CORVANE_E2E_INSIDE:-}" ]; then
  export CORVANE_E2E_INSIDE=1
  runner=()
  # A session bus of its own, so the single-instance check is isolated.
  if command -v dbus-run-session >/dev/null; then
    runner=(dbus-run-session --)
  else
    unset DBUS_SESSION_BUS_ADDRESS  # never hand over to a corvane of the user's
  fi
  # Display numbers from a random start: runs started at the same moment
  # (other builds on the machine) would otherwise race for the same one.
  # An X server resets when its last client leaves; a client that connects
  # during the reset (the test's next program, on a loaded machine) is
  # refused. That says nothing about corvane, so such a run (status 75) is
  # made again on a fresh server, at most three times in all; every other
  # failure stands.
  status=75
  for _ in 1 2 3; do
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "${runner[@]}" bash "$0" "$@"
    status=$?
    [ "$status" -eq 75 ] || break
    echo "desktop_e2e: the X server refused a connection during its reset; running again" >&2
  done
  exit "$status"
fi

work=$(mktemp -d /tmp/corvane-e2e-XXXXXX)
pid=
wm=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null; then kill "$wm"; fi
  [ -n "${CORVANE_E2E_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "desktop_e2e: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
  # A program of the test refused by the X server (see the retry above).
  if grep -qs -e "cannot open the display" -e "Failed to open the display" -e "Can't open display" \
    "$work/app.log" "$work/openbox.log"; then
    exit 75
  fi
  exit 1
}

# The application's own (Japanese) texts, as a Japanese locale shows them;
# an English locale is tried once below.
export LC_ALL=ja_JP.UTF-8
export XDG_CONFIG_HOME=$work/config
export XDG_PICTURES_DIR=$work/pictures
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy
# GTK and its libraries keep caches until exit; only our own leaks count.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/desktop_lsan.supp
reg=$XDG_CONFIG_HOME/corvane/registry.reg
mkdir -p "$work/games" "$XDG_PICTURES_DIR"
cp "$rom" "$work/games/SPRITE.NES"
echo "not a cartridge" >"$work/games/readme.txt"
for name in second third fourth; do cp "$rom" "$work/games/$name.nes"; done
for name in blue1 blue2; do cp "$battery_rom" "$work/games/$name.nes"; done

# Every wait below is for a condition, 50 ms a try; its number of tries is
# multiplied by this, so that a loaded machine or a sanitizer build (GTK's
# file chooser alone can take seconds there) only makes the test slower.
patience=${CORVANE_E2E_PATIENCE:-6}

# Runs "$@" until it succeeds, at most $1 times (times the patience), 50 ms apart.
wait_until() {
  local tries=$(($1 * patience))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

visible_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_visible() { [ -n "$(visible_named "$1")" ]; }
title_is() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; }
wait_title() {
  wait_until 200 title_is "$1" || fail "title is '$(xdotool getwindowname "$window")', expected '$1'"
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
# Waits for the started corvane to end and checks its exit status.
wait_end() {
  local want=$1 status
  wait_until 200 ended || fail "corvane did not end ($2)"
  wait "$pid"
  status=$?
  pid=
  [ "$status" -eq "$want" ] || fail "corvane ended with status $status, expected $want ($2)"
}
start() {
  "$corvane" "$@" >"$work/app.log" 2>&1 &
  pid=$!
}
# The main window (its title starts with "Corvane - ").
wait_main_window() {
  window=
  for _ in $(seq 1 $((200 * patience))); do
    window=$(visible_named '^Corvane - ')
    [ -n "$window" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "corvane ended before showing its window"
    sleep 0.05
  done
  fail "no main window"
}
# A box or chooser of corvane's (titled just "Corvane"), focused.
focus_box() {
  wait_until 200 has_visible '^Corvane$' || fail "no $1"
  box=$(visible_named '^Corvane$')
  xdotool windowfocus --sync "$box"
}
shot() { [ -n "${CORVANE_E2E_SHOTS:-}" ] && import -window root "$CORVANE_E2E_SHOTS/$1.png"; }

# Colour of window pixel (x, y) as "r g b" (0-255).
pixel() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
colour_class() {
  local r=$1 g=$2 b=$3
  if [ "$r" -gt 160 ] && [ "$g" -gt 160 ] && [ "$b" -gt 160 ]; then echo white
  elif [ "$r" -gt 160 ] && [ "$g" -lt 90 ] && [ "$b" -lt 90 ]; then echo red
  elif [ "$r" -gt 40 ] && [ "$r" -lt 140 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; then echo dimmed-red
  elif [ "$g" -gt 160 ] && [ "$r" -lt 140 ] && [ "$b" -lt 140 ]; then echo green
  elif [ "$b" -gt 160 ] && [ "$r" -lt 120 ] && [ "$g" -lt 120 ]; then echo blue
  elif [ "$r" -lt 20 ] && [ "$g" -lt 20 ] && [ "$b" -lt 20 ]; then echo black
  else echo other; fi
}
# Waits until pixel (x, y) has the colour class $3.
wait_for_colour() {
  local x=$1 y=$2 want=$3 rgb=
  for _ in $(seq 1 $((50 * patience))); do
    if rgb=$(pixel "$x" "$y"); then
      # shellcheck disable=SC2086
      [ "$(colour_class $rgb)" = "$want" ] && return 0
    fi
    sleep 0.05
  done
  fail "pixel ($x, $y) is '${rgb:-none}', expected $want"
}

# ---- The command line ------------------------------------------------------------
"$corvane" --help >"$work/out.txt" 2>&1 || fail "--help ended with an error"
grep -q '^Usage: corvane' "$work/out.txt" || fail "--help printed: $(cat "$work/out.txt")"
"$corvane" --version >"$work/out.txt" 2>&1 || fail "--version ended with an error"
grep -qx 'Corvane v0.97J' "$work/out.txt" || fail "--version printed: $(cat "$work/out.txt")"
"$corvane" --bogus >"$work/out.txt" 2>&1
status=$?
[ "$status" -eq 2 ] && grep -q -- '--bogus' "$work/out.txt" || fail "--bogus: status $status, $(cat "$work/out.txt")"

# ---- A missing cartridge: the box names the path; the exit status is 1 -------------
missing=$work/games/missing.nes
start "$missing"
focus_box "box for a missing cartridge"
grep -qF "ﾌｧｲﾙを開けません" "$work/app.log" && grep -qF "$missing: " "$work/app.log" ||
  fail "the box does not name the file"
xdotool key Return
wait_end 1 "after a missing cartridge"
# Under an English locale the same box is in English.
LC_ALL=C.UTF-8 start "$missing"
focus_box "box for a missing cartridge, English"
grep -qF "Cannot open the file" "$work/app.log" && grep -qF "$missing: " "$work/app.log" ||
  fail "the box under an English locale is not in English"
xdotool key Return
wait_end 1 "after a missing cartridge, English"

# ---- The file chooser -------------------------------------------------------------
# Cancelled: the application ends before any emulation and saves nothing.
start
focus_box "file chooser without a cartridge"
xdotool key Escape
wait_end 0 "after the cancelled chooser"
[ -e "$reg" ] && fail "settings were written without a cartridge"

# It lists SPRITE.NES (a name in capitals) among *.nes, and opens it; the
# chooser starts in the current folder, where it is the only cartridge.
(cd "$work/games" && exec "$corvane" >"$work/app.log" 2>&1) &
pid=$!
focus_box "file chooser"
# The chooser fills its list in the background: Down and Return again until
# the game's window is there (a file the list does not show never opens).
opened() { has_visible '^Corvane - '; }
for _ in $(seq 1 20); do
  xdotool key Down Return
  wait_until 10 opened && break
  kill -0 "$pid" 2>/dev/null || break
done
wait_main_window
wait_title "Corvane - SPRITE.NES"

eval "$(xdotool getwindowgeometry --shell "$window")"
# The screen (240 x 320) is shown twice its size below the menu bar.
menu=$((HEIGHT - 640))
[ "$WIDTH" -eq 480 ] && [ "$menu" -gt 0 ] && [ "$menu" -lt 80 ] ||
  fail "window is ${WIDTH}x${HEIGHT}, expected 480 wide and 640 plus a menu bar tall"
centre_y=$((menu + 2 * 146))

# The picture fills screen rows 26-265; rows above it stay black.
wait_for_colour 240 $centre_y red
wait_for_colour 10 $((menu + 2 * 30)) red
wait_for_colour 470 $((menu + 2 * 260)) red
wait_for_colour 240 $((menu + 2 * 10)) black
wait_for_colour 240 $((menu + 2 * 300)) black
shot normal

# Pad button A (X) held: the game turns the picture green; released: red.
xdotool windowfocus --sync "$window"
xdotool keydown x
wait_for_colour 240 $centre_y green
xdotool keyup x
wait_for_colour 240 $centre_y red

open_file_menu() { xdotool mousemove --window "$window" 20 $((menu / 2)) click 1; }
# The Resume button by its mnemonic (Alt+R): where it sits depends on the
# labels before it, and so on the fonts.
press_resume() {
  xdotool windowfocus --sync "$window"
  xdotool key alt+r
}

# Opening a menu pauses: with the menu closed again and A held the picture
# stays red until the Resume button (third on the menu bar) is pressed.
open_file_menu
wait_title "Corvane - SPRITE.NES (paused)"
xdotool key Escape
sleep 0.2
xdotool windowfocus --sync "$window"
xdotool keydown x
sleep 0.3
wait_for_colour 240 $centre_y dimmed-red
xdotool keyup x
press_resume
wait_title "Corvane - SPRITE.NES"
xdotool windowfocus --sync "$window"
xdotool keydown x
wait_for_colour 240 $centre_y green
xdotool keyup x
wait_for_colour 240 $centre_y red

# A key released while a menu is open is not held after it: X goes down, the
# menu opens, X comes up (into the menu), the menu closes, Resume: red.
xdotool keydown x
wait_for_colour 240 $centre_y green
open_file_menu
wait_title "Corvane - SPRITE.NES (paused)"
xdotool keyup x
xdotool key Escape
sleep 0.2
press_resume
wait_title "Corvane - SPRITE.NES"
wait_for_colour 240 $centre_y red
# A key held across a pause (a tap on the picture) counts again on resume.
xdotool windowfocus --sync "$window"
xdotool keydown x
wait_for_colour 240 $centre_y green
xdotool mousemove --window "$window" 240 $centre_y click 1
wait_title "Corvane - SPRITE.NES (paused)"
press_resume
wait_title "Corvane - SPRITE.NES"
wait_for_colour 240 $centre_y green
xdotool keyup x
wait_for_colour 240 $centre_y red

# Paused, the picture is dimmed with a pause mark (two bars in the middle,
# screen columns 106-115 and 124-133); Escape resumes.
xdotool mousemove --window "$window" 240 $centre_y click 1
wait_title "Corvane - SPRITE.NES (paused)"
wait_for_colour 240 $centre_y dimmed-red
wait_for_colour 220 $centre_y white
wait_for_colour 258 $centre_y white
shot paused
xdotool windowfocus --sync "$window"
xdotool key Escape
wait_title "Corvane - SPRITE.NES"
wait_for_colour 240 $centre_y red

# P pauses and P again resumes.
xdotool key p
wait_title "Corvane - SPRITE.NES (paused)"
wait_for_colour 240 $centre_y dimmed-red
xdotool key p
wait_title "Corvane - SPRITE.NES"
wait_for_colour 240 $centre_y red

# F12: a PNG of the picture (240 x 240, red) in the pictures folder; the
# title says where, without a box or a pause.
png_written() { ls "$XDG_PICTURES_DIR"/SPRITE-*.png >/dev/null 2>&1; }
xdotool key F12
wait_until 100 png_written || fail "F12 wrote no PNG to $XDG_PICTURES_DIR"
png=$(ls "$XDG_PICTURES_DIR"/SPRITE-*.png | head -1)
wait_title "Corvane - SPRITE.NES - screenshot $png"
has_visible '^Corvane$' && fail "a box after the screenshot"
[ "$(identify -format '%wx%h' "$png")" = "240x240" ] || fail "the screenshot is $(identify -format '%wx%h' "$png")"
# shellcheck disable=SC2046
[ "$(colour_class $(convert "$png" -crop '1x1+120+120' -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:))" = red ] ||
  fail "the screenshot does not show the picture"
wait_title "Corvane - SPRITE.NES"

# File → Open (the menu's first item), a path typed into the chooser.
open_file_menu
wait_title "Corvane - SPRITE.NES (paused)"
xdotool key Down Return
focus_box "file chooser of File → Open"
xdotool key ctrl+l
xdotool type --delay 2 "$work/games/second.nes"
xdotool key Return
wait_title "Corvane - second.nes"
wait_for_colour 240 $centre_y red

# A second start hands its cartridge to the first and ends.
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  timeout 10 "$corvane" "$work/games/third.nes" >"$work/second.log" 2>&1 ||
    fail "the second start did not end by itself"
  kill -0 "$pid" 2>/dev/null || fail "the first instance ended when the second started"
  wait_title "Corvane - third.nes"
  count=$(xdotool search --onlyvisible --name '^Corvane' | wc -l)
  [ "$count" -eq 1 ] || fail "$count windows after a second start"
  # A file the first cannot load also fails the second start (status 1);
  # the first says why in its box and goes on with its game.
  timeout 10 "$corvane" "$work/games/readme.txt" >"$work/second.log" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "a second start with a bad file ended with status $status"
  focus_box "box for the handed-over bad file"
  xdotool key Return
  xdotool windowfocus --sync "$window"
  wait_title "Corvane - third.nes"
fi

# A file dragged from another window onto this one is opened.
"$drag_source" "$work/games/fourth.nes" &
drag=$!
wait_until 100 has_visible '^corvane drag source$' || fail "no drag source window"
xdotool windowmove --sync "$(visible_named '^corvane drag source$')" 600 100
xdotool mousemove 700 200 mousedown 1
for x in 690 660 600 500 400 300 250 240; do
  xdotool mousemove "$x" 300
  sleep 0.02
done
xdotool mouseup 1
wait "$drag" || fail "the drag did not finish"
wait_title "Corvane - fourth.nes"

# File (the first menu-bar button), then its last item: Exit.
open_file_menu
wait_title "Corvane - fourth.nes (paused)"
xdotool key Up Return
wait_end 0 "after Exit"

[ -f "$reg" ] || fail "no settings file at $reg"
for line in 'Windows Registry Editor Version 5.00' '[HKEY_CURRENT_USER\Software\Corvane2003]' \
  '"FrameSkip"=dword:00000000' '"Sound"=dword:00000001' '"Clip"=dword:00000000' \
  '[HKEY_CURRENT_USER\Software\Corvane2003\Key]' '"A"=dword:00000058' '"Exit"=dword:00000000' \
  '[HKEY_CURRENT_USER\Software\Corvane\Desktop]' '"WindowWidth"=dword:000001e0' \
  '"Pad1 A"=dword:00000101'; do
  grep -qxF "$line" "$reg" || fail "settings file lacks: $line"
done

# ---- Save states, rewind and fast-forward ----------------------------------------------
cp "$steps_rom" "$work/games/steps.nes"
start "$work/games/steps.nes"
wait_main_window
wait_title "Corvane - steps.nes"
wait_for_colour 240 $centre_y red
# The picture (screen rows 26-265) as a PNG.
picture_of() {
  import -window "$window" "$work/grab.png" &&
    convert "$work/grab.png" -crop "480x480+0+$((menu + 52))" +repage "$1"
}
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
title_is_not() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" != "$1" ]; }
xdotool windowfocus --sync "$window"
xdotool key 3
wait_title "Corvane - steps.nes - slot 3"
xdotool key F5
wait_title "Corvane - steps.nes - state 3 saved"
[ -s "$work/games/steps.st3" ] || fail "F5 wrote no steps.st3 beside the cartridge"
picture_of "$work/saved.png" || fail "no picture of the saved state"
# Played on (A held: green), then loaded: the saved picture again.
xdotool keydown x
wait_for_colour 240 $centre_y green
xdotool keyup x
xdotool key F7
wait_title "Corvane - steps.nes - state 3 loaded"
wait_for_colour 240 $centre_y red
picture_of "$work/loaded.png" || fail "no picture after the load"
same_picture "$work/saved.png" "$work/loaded.png" ||
  fail "the loaded picture differs from the saved one in $(compare -metric AE "$work/saved.png" "$work/loaded.png" null: 2>&1) pixels"
# Played on again, then Backspace held: the game runs back to red (within
# two seconds), and forward again once it is let go.
xdotool keydown x
wait_for_colour 240 $centre_y green
xdotool keyup x
xdotool keydown BackSpace
wait_title "Corvane - steps.nes - rewinding"
wait_for_colour 240 $centre_y red
xdotool keyup BackSpace
wait_until 200 title_is_not "Corvane - steps.nes - rewinding" || fail "rewinding did not stop"
xdotool keydown x
wait_for_colour 240 $centre_y green
xdotool keyup x
# Tab held: fast-forward, and the keys still reach the game.
xdotool keydown Tab
wait_title "Corvane - steps.nes - fast-forward"
xdotool keyup Tab
wait_until 200 title_is_not "Corvane - steps.nes - fast-forward" || fail "fast-forward did not stop"
xdotool keydown x
wait_for_colour 240 $centre_y blue
xdotool keyup x
# The buttons recorded (File → ﾎﾞﾀﾝを記録, the menu's seventh item) and played
# by the runner: its last picture is the one the desktop shows.
record_item() { xdotool key Down Down Down Down Down Down Down Return; }
paused_title() { xdotool getwindowname "$window" 2>/dev/null | grep -q '^Corvane - steps.nes.* (paused)$'; }
if [ -n "$runner" ]; then
  open_file_menu
  wait_until 200 paused_title || fail "the menu did not pause: '$(xdotool getwindowname "$window")'"
  record_item
  wait_title "Corvane - steps.nes"
  wait_for_colour 240 $centre_y red
  xdotool windowfocus --sync "$window"
  sleep 0.3
  xdotool keydown x
  wait_for_colour 240 $centre_y green
  sleep 0.4
  xdotool keyup x
  sleep 0.3
  open_file_menu
  wait_until 200 paused_title || fail "the menu did not pause: '$(xdotool getwindowname "$window")'"
  record_item
  recorded() { xdotool getwindowname "$window" 2>/dev/null | grep -q '^Corvane - steps.nes - recorded to '; }
  wait_until 200 recorded || fail "no recording: the title is '$(xdotool getwindowname "$window")'"
  script=$(xdotool getwindowname "$window" | sed 's/^Corvane - steps.nes - recorded to //')
  [ -s "$script" ] || fail "the recording $script is not there"
  grep -qE '^[0-9]+ A$' "$script" || fail "the recording holds no A: $(cat "$script")"
  frames=$(sed -n 's/^# corvane-headless --frames \([0-9]*\) .*/\1/p' "$script")
  # (A cartridge with battery RAM would have it beside, as at frame 0.)
  import=()
  sav=${script%.buttons.txt}.sav
  [ -s "$sav" ] && import=(--import-sav "$sav")
  rm -f "$XDG_PICTURES_DIR"/steps-*.png
  steps_png() { ls "$XDG_PICTURES_DIR"/steps-*.png >/dev/null 2>&1; }
  xdotool windowfocus --sync "$window"
  xdotool key F12
  wait_until 100 steps_png || fail "F12 wrote no PNG of the recorded session"
  "$runner" --no-save "${import[@]}" --frames "$frames" --input "$script" --screen-png "$work/replay.png" \
    "$work/games/steps.nes" >"$work/runner.log" 2>&1 || fail "the runner refused the recording: $(cat "$work/runner.log")"
  convert "$work/replay.png" -crop 240x240+0+26 +repage "$work/replay-picture.png"
  same_picture "$(ls "$XDG_PICTURES_DIR"/steps-*.png | head -1)" "$work/replay-picture.png" ||
    fail "the replayed picture differs from the recorded session's"
fi
kill -TERM "$pid"
wait_end 0 "after the save states"

# ---- The console view ----------------------------------------------------------------
# The desktop value View=1 (no stored placement): the whole 256 x 240 picture
# in a window of its shape, twice its size below the menu bar; F12 saves it
# whole.
sed -i -e '/^"\(View\|Window\(X\|Y\|Width\|Height\)\)"=/d' \
  -e 's/^\[HKEY_CURRENT_USER\\Software\\Corvane\\Desktop\]$/&\n"View"=dword:00000001/' "$reg"
grep -qxF '"View"=dword:00000001' "$reg" || fail "the test could not set the console view"
start "$work/games/second.nes"
wait_main_window
wait_title "Corvane - second.nes"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 512 ] && [ "$((HEIGHT - menu))" -eq 480 ] ||
  fail "the console view's window is ${WIDTH}x${HEIGHT}, expected 512x$((480 + menu))"
# Red to the picture's edges: its first and last columns are shown.
wait_for_colour 1 $((menu + 240)) red
wait_for_colour 510 $((menu + 240)) red
rm -f "$XDG_PICTURES_DIR"/second-*.png
console_png() { ls "$XDG_PICTURES_DIR"/second-*.png >/dev/null 2>&1; }
xdotool windowfocus --sync "$window"
xdotool key F12
wait_until 100 console_png || fail "F12 in the console view wrote no PNG"
png=$(ls "$XDG_PICTURES_DIR"/second-*.png | head -1)
[ "$(identify -format '%wx%h' "$png")" = "256x240" ] || fail "the console view's screenshot is $(identify -format '%wx%h' "$png")"
kill -TERM "$pid"
wait_end 0 "after the console view"
grep -qxF '"View"=dword:00000001' "$reg" || fail "the console view was not kept"
# Back to the handheld's screen for the rest.
sed -i -e '/^"View"=/d' -e '/^"Window\(X\|Y\|Width\|Height\)"=/d' "$reg"

# ---- A zipped cartridge ---------------------------------------------------------------
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("readme.txt", "not a cartridge")
    z.write(sys.argv[2], "game/SPRITE.NES")' "$work/games/packed.zip" "$rom" ||
  fail "the test could not make a zip"
start "$work/games/packed.zip"
wait_main_window
wait_title "Corvane - packed.zip"
wait_for_colour 240 $centre_y red
kill -TERM "$pid"
wait_end 0 "after the zipped cartridge"

# ---- With a window manager ----------------------------------------------------------
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
wm_running() { wmctrl -m >/dev/null 2>&1; }
wait_until 200 wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

start "$work/games/blue1.nes"
wait_main_window
wait_title "Corvane - blue1.nes"
xdotool windowactivate --sync "$window"
wait_for_colour 240 $centre_y blue

# The window is moved, then made full-screen, then closed with the window
# manager's close (the Exit path): the next start puts it where it was, at
# its windowed size.
# Where the window manager's frame is: the client's absolute position less
# the frame's left and top extents (_NET_FRAME_EXTENTS: left, right, top,
# bottom), which is what a move asks for whatever the title bar's height.
frame_position() {
  local ax ay extents left top
  ax=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p')
  ay=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p')
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p')
  left=${extents%%,*}
  top=$(echo "$extents" | cut -d, -f3 | tr -d ' ')
  [ -n "$ax" ] && [ -n "$ay" ] && [ -n "$left" ] && [ -n "$top" ] || return 1
  FX=$((ax - left)) FY=$((ay - top))
}
wmctrl -i -r "$window" -e 0,200,100,-1,-1
FX='?' FY='?'
at_200_100() { frame_position && [ "$FX" -eq 200 ] && [ "$FY" -eq 100 ]; }
wait_until 100 at_200_100 || fail "the window did not move: its frame is at $FX,$FY, not 200,100"

# F11: full-screen, the 240 x 240 picture scaled by the largest whole number
# that fits below the menu bar (3 on 1024 x 768) and centred on black.
xdotool key F11
is_fullscreen() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" -eq 1024 ] && [ "$HEIGHT" -eq 768 ]
}
wait_until 100 is_fullscreen || fail "F11: the window is ${WIDTH}x${HEIGHT}"
area=$((768 - menu))
left=$(((1024 - 720) / 2))
top=$((menu + (area - 720) / 2))
wait_for_colour $((left + 4)) $((top + 360)) blue
wait_for_colour $((left - 4)) $((top + 360)) black
wait_for_colour $((left + 716)) $((top + 4)) blue
wait_for_colour $((left + 724)) $((top + 4)) black
wait_for_colour 512 $((top + 716)) blue
shot fullscreen
wmctrl -i -c "$window"
wait_end 0 "after the close button"
[ -s "$work/games/blue1.srm" ] || fail "closing the window stored no battery save"

start "$work/games/blue2.nes"
wait_main_window
wait_for_colour 240 $centre_y blue
eval "$(xdotool getwindowgeometry --shell "$window")"
frame_position || fail "no frame position for the window"
[ "$FX" -eq 200 ] && [ "$FY" -eq 100 ] && [ "$WIDTH" -eq 480 ] ||
  fail "the window opened with its frame at $FX,$FY ${WIDTH}x${HEIGHT}, not as it was left (200,100 480 wide)"
# F11 again leaves full-screen.
xdotool windowactivate --sync "$window"
xdotool key F11
wait_until 100 is_fullscreen || fail "F11: the window is ${WIDTH}x${HEIGHT}"
xdotool key F11
is_windowed() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" -eq 480 ]
}
wait_until 100 is_windowed || fail "F11 again: the window is ${WIDTH}x${HEIGHT}"

# SIGTERM (a logout, a shutdown) takes the Exit path: the battery save and
# the settings are stored.
rm -f "$reg"
[ -e "$work/games/blue2.srm" ] && fail "a save was stored before the signal"
kill -TERM "$pid"
wait_end 0 "after SIGTERM"
[ -s "$work/games/blue2.srm" ] || fail "SIGTERM stored no battery save"
grep -qxF '"Sound"=dword:00000001' "$reg" 2>/dev/null || fail "SIGTERM stored no settings"
# The desktop session ends under the program (its X server goes away): the
# battery save and the settings are stored before it ends. A server of the
# test's own, so that the rest of the run keeps its display.
cp "$battery_rom" "$work/games/blue3.nes"
rm -f "$reg"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
exec 3>&-
display_known() { [ -s "$work/display" ]; }
wait_until 200 display_known || fail "the second X server did not start: $(cat "$work/xvfb.log")"
session=:$(cat "$work/display")
DISPLAY=$session "$corvane" "$work/games/blue3.nes" >"$work/app.log" 2>&1 &
pid=$!
session_window() { [ -n "$(DISPLAY=$session xdotool search --onlyvisible --name '^Corvane - ' 2>/dev/null)" ]; }
wait_until 200 session_window || fail "no window on the second X server"
kill "$server"
wait "$server" 2>/dev/null
wait_end 0 "after its X server ended"
[ -s "$work/games/blue3.srm" ] || fail "the end of the session stored no battery save"
grep -qxF '"Sound"=dword:00000001' "$reg" 2>/dev/null || fail "the end of the session stored no settings"
echo "desktop_e2e: passed"
