#!/usr/bin/env bash
# The desktop application end to end under a virtual X server:
#   desktop_e2e.sh CORVANE FILL_SCREEN_NES
# Cancels the file chooser of a start without a cartridge; starts corvane on
# the fill_screen cartridge (red backdrop, green while pad button A is held)
# and checks the picture in screenshots; holds the key for A (X) and sees the
# picture change; pauses through a menu and resumes with the Resume button;
# starts a second instance, which must hand over to the first and end; leaves
# through the File menu's Exit and checks that the settings were written.
set -uo pipefail

corvane=$1
rom=$2

for tool in xvfb-run xdotool import convert; do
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
  exec xvfb-run -a -s "-screen 0 1024x768x24" "${runner[@]}" bash "$0" "$@"
fi

work=$(mktemp -d /tmp/corvane-e2e-XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  [ -n "${CORVANE_E2E_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "desktop_e2e: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
  exit 1
}

export XDG_CONFIG_HOME=$work/config
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy
# GTK and its libraries keep caches until exit; only our own leaks count.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/desktop_lsan.supp

# Colour of window pixel (x, y) as "r g b" (0-255).
pixel() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}

# Waits until pixel (x, y) has the colour class $3 (red, green, black).
wait_for_colour() {
  local x=$1 y=$2 want=$3 rgb r g b
  for _ in $(seq 1 50); do
    if rgb=$(pixel "$x" "$y"); then
      read -r r g b <<<"$rgb"
      case $want in
        red) [ "$r" -gt 160 ] && [ "$g" -lt 90 ] && [ "$b" -lt 90 ] && return 0 ;;
        green) [ "$g" -gt 160 ] && [ "$r" -lt 140 ] && [ "$b" -lt 140 ] && return 0 ;;
        black) [ "$r" -lt 20 ] && [ "$g" -lt 20 ] && [ "$b" -lt 20 ] && return 0 ;;
      esac
    fi
    sleep 0.1
  done
  fail "pixel ($x, $y) is '${rgb:-none}', expected $want"
}

# Without a cartridge the file chooser opens; cancelling it ends the
# application before any emulation, and nothing is saved.
"$corvane" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  [ "$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
chooser=$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | tail -1)
[ -n "$chooser" ] || fail "no file chooser without a cartridge"
xdotool windowfocus --sync "$chooser"
xdotool key Escape
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "cancelling the file chooser did not end corvane"
wait "$pid" || fail "corvane ended with an error after the cancelled chooser"
pid=
[ -e "$XDG_CONFIG_HOME/corvane/registry.reg" ] && fail "settings were written without a cartridge"

"$corvane" "$rom" >"$work/app.log" 2>&1 &
pid=$!

window=
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "corvane ended before showing its window"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Corvane"

eval "$(xdotool getwindowgeometry --shell "$window")"
# The screen (240 x 320) is shown twice its size below the menu bar.
menu=$((HEIGHT - 640))
[ "$WIDTH" -eq 480 ] && [ "$menu" -gt 0 ] && [ "$menu" -lt 80 ] ||
  fail "window is ${WIDTH}x${HEIGHT}, expected 480 wide and 640 plus a menu bar tall"

# The picture fills screen rows 26-265; rows above it stay black.
wait_for_colour 240 $((menu + 2 * 146)) red
wait_for_colour 10 $((menu + 2 * 30)) red
wait_for_colour 470 $((menu + 2 * 260)) red
wait_for_colour 240 $((menu + 2 * 10)) black
wait_for_colour 240 $((menu + 2 * 300)) black

# Pad button A (X) held: the game turns the picture green; released: red.
xdotool windowfocus --sync "$window"
xdotool keydown x
wait_for_colour 240 $((menu + 2 * 146)) green
xdotool keyup x
wait_for_colour 240 $((menu + 2 * 146)) red

# Opening a menu pauses: with the menu closed again and A held the picture
# stays red until the Resume button (third on the menu bar) is pressed.
xdotool mousemove --window "$window" 20 $((menu / 2)) click 1
sleep 0.3
xdotool key Escape
sleep 0.2
xdotool windowfocus --sync "$window"
xdotool keydown x
sleep 0.5
wait_for_colour 240 $((menu + 2 * 146)) red
xdotool keyup x
xdotool mousemove --window "$window" 130 $((menu / 2)) click 1
sleep 0.2
xdotool windowfocus --sync "$window"
xdotool keydown x
wait_for_colour 240 $((menu + 2 * 146)) green
xdotool keyup x
wait_for_colour 240 $((menu + 2 * 146)) red

# A second start hands over to the first and ends.
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  timeout 10 "$corvane" "$rom" >"$work/second.log" 2>&1 || fail "the second start did not end by itself"
  kill -0 "$pid" 2>/dev/null || fail "the first instance ended when the second started"
  count=$(xdotool search --onlyvisible --name '^Corvane$' | wc -l)
  [ "$count" -eq 1 ] || fail "$count windows after a second start"
fi

# File (the first menu-bar button), then its last item: Exit.
xdotool mousemove --window "$window" 20 $((menu / 2)) click 1
sleep 0.5
xdotool key Up Return
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "corvane did not end after Exit"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "corvane ended with status $status"

reg=$XDG_CONFIG_HOME/corvane/registry.reg
[ -f "$reg" ] || fail "no settings file at $reg"
for line in 'Windows Registry Editor Version 5.00' '[HKEY_CURRENT_USER\Software\Corvane2003]' \
  '"FrameSkip"=dword:00000000' '"Sound"=dword:00000001' '"Clip"=dword:00000000' \
  '[HKEY_CURRENT_USER\Software\Corvane2003\Key]' '"A"=dword:00000058' '"Exit"=dword:00000000'; do
  grep -qxF "$line" "$reg" || fail "settings file lacks: $line"
done
echo "desktop_e2e: passed"
