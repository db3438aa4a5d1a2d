#!/usr/bin/env bash
# The program under a real X server (Xvfb), driven by synthetic keys (xdotool), first without a
# window manager and then under a minimal one (evilwm):
#  - a .vlb of random bytes named on the command line is refused, and Ctrl+S afterwards leaves
#    its bytes as they were;
#  - after the file chooser is cancelled, typing goes on into the grid: "42" typed then, and the
#    book saved through the chooser, holds 42 in A1.
# It waits for what a user waits for, a box shown or gone, and then types: where the keyboard is
# not where it should be, the keys are lost and what they were to do does not happen.
# Installs xdotool, xprop and evilwm when they are missing and it may (as root); skips (77)
# otherwise.
set -euo pipefail
build=$(cd "$1" && pwd)
velmor=$build/bin/velmor
cli=$build/bin/velmor-cli

source "$(dirname "$0")/xvfb.sh"
need_tools Xvfb:xvfb xdotool:xdotool evilwm:evilwm xprop:x11-utils
make_work
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER || true
start_xvfb

fail() {
  echo "FAIL ($wm): $*"
  echo "--- velmor:"; cat "$work/velmor.log" 2>/dev/null || true
  echo "--- Xvfb on $DISPLAY:"; cat "$work/xvfb.log" 2>/dev/null || true
  exit 1
}

# The windows on the screen whose names match the pattern and that are shown for another window
# of the program (its boxes and choosers).
boxes() {
  local w
  for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && echo "$w"
  done
}
# Waits until such a box is shown, and gives the user's moment of reading it.
box_shown() {
  for _ in $(seq 300); do [ -n "$(boxes "$1")" ] && { sleep 0.3; return 0; }; sleep 0.1; done
  fail "$2"
}
box_gone() {
  for _ in $(seq 300); do [ -z "$(boxes "$1")" ] && { sleep 0.3; return 0; }; sleep 0.1; done
  fail "the box /$1/ is still shown"
}
# Waits until the main window shows a caption matching the pattern.
caption() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && { sleep 0.3; return 0; }
    sleep 0.1
  done
  fail "no window shows /$1/"
}

for wm in none evilwm; do
  wmpid=
  if [ "$wm" != none ]; then
    # The server's built-in font: without one evilwm ends at once, and the pass would run
    # without a window manager.
    evilwm --fn fixed >"$work/wm.log" 2>&1 &
    wmpid=$!
    pids+=("$wmpid")
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    kill -0 "$wmpid" 2>/dev/null && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
      { cat "$work/wm.log"; fail "evilwm did not start"; }
  fi
  rm -rf "$work/home/.config" "$work/saved.vlb"
  head -c 4096 /dev/urandom >"$work/random.vlb"
  before=$(sha256sum <"$work/random.vlb")

  "$velmor" --new-instance "$work/random.vlb" >"$work/velmor.log" 2>&1 &
  app=$!
  pids+=("$app")
  # The refusal first; then the new book that stands in for it.
  box_shown '^VELMOR$' "the refusal was not shown"
  xdotool key Return
  box_gone '^VELMOR$'
  caption '^VELMOR - Book'
  xdotool key ctrl+s
  # A book never saved asks for a name: cancelled.
  box_shown '名前を付けて保存' "Ctrl+S after the refusal did not reach the window: no save chooser"
  xdotool key Escape
  box_gone '名前を付けて保存'
  [ "$(sha256sum <"$work/random.vlb")" = "$before" ] || fail "the refused file was overwritten"

  # The keyboard is back in the grid.
  xdotool type --delay 50 "42"
  xdotool key Return
  xdotool key ctrl+s
  box_shown '名前を付けて保存' "Ctrl+S after the chooser was cancelled did not reach the window"
  xdotool key ctrl+a
  xdotool type --delay 20 "$work/saved.vlb"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$work/saved.vlb" ] && break; sleep 0.1; done
  [ -s "$work/saved.vlb" ] || fail "the book was not saved"
  first=$("$cli" cat "$work/saved.vlb")
  [ "$(sed -n 1p <<<"$first")" = 42 ] || fail "42 did not reach A1: $(sed -n 1p <<<"$first")"
  [ "$(sha256sum <"$work/random.vlb")" = "$before" ] || fail "the refused file was overwritten"

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  if [ -n "$wmpid" ]; then kill "$wmpid" 2>/dev/null || true; wait "$wmpid" 2>/dev/null || true; fi
  echo "ok ($wm)"
done
