#!/usr/bin/env bash
# Work survives a crash: the program under a real X server (Xvfb), driven by synthetic keys
# (xdotool). A book opened from its file gets a burst of edits, which makes its recovery copy;
# the program is killed with SIGKILL. The file is as it was; the next start offers the copy,
# Enter restores it, Ctrl+S saves it under the book's own name, and the file holds the edits.
# Installs xdotool when it is missing and it may (as root); skips (77) otherwise.
set -euo pipefail
build=$(cd "$1" && pwd)
velmor=$build/bin/velmor
cli=$build/bin/velmor-cli

source "$(dirname "$0")/xvfb.sh"
need_tools Xvfb:xvfb xdotool:xdotool
make_work KILL
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/data \
  XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER || true
start_xvfb

fail() {
  echo "FAIL: $*"
  echo "--- velmor:"; cat "$work/velmor.log" 2>/dev/null || true
  exit 1
}

# Without a window manager nobody gives a new main window the keyboard: the test does.
shown() {
  local pattern=$1 id=
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window named /$pattern/ appeared"
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
}

focused() {
  local pattern=$1
  for _ in $(seq 300); do
    name=$(xdotool getwindowfocus getwindowname 2>/dev/null || true)
    if grep -Eq "$pattern" <<<"$name"; then sleep 0.3; return 0; fi
    sleep 0.1
  done
  fail "no window named /$pattern/ got the keyboard (last: '$name')"
}

printf 'put A1 start\nsave %s\n' "$work/book.vlb" | "$cli" >/dev/null
before=$(sha256sum <"$work/book.vlb")

"$velmor" --new-instance "$work/book.vlb" >"$work/velmor.log" 2>&1 &
app=$!
pids+=("$app")
shown 'book\.vlb'
focused 'book\.vlb'
# Column B, one number a row: each entry is an edit, and a burst of them makes the copy.
xdotool key Right
for i in $(seq 55); do
  xdotool type --delay 5 "$i"
  xdotool key Down
done
copy=
for _ in $(seq 100); do
  copy=$(find "$XDG_DATA_HOME/Korvane/VELMOR/recovery" -name '*.vlb' 2>/dev/null | head -n1)
  [ -n "$copy" ] && break
  sleep 0.1
done
[ -n "$copy" ] || fail "no recovery copy after a burst of edits"
kill -9 "$app"
wait "$app" 2>/dev/null || true
[ "$(sha256sum <"$work/book.vlb")" = "$before" ] || fail "the book's file changed without a save"

"$velmor" --new-instance >"$work/velmor.log" 2>&1 &
app=$!
pids+=("$app")
# The dialog, given the keyboard as a window manager would give it.
shown 'ブックの復元'
focused 'ブックの復元'
xdotool key Return
# The restored book's window, given the keyboard as a window manager would give it.
shown 'book\.vlb'
focused 'book\.vlb'
xdotool key ctrl+s
for _ in $(seq 100); do [ "$(sha256sum <"$work/book.vlb")" != "$before" ] && break; sleep 0.1; done
[ "$(sha256sum <"$work/book.vlb")" != "$before" ] || fail "the restored book was not saved under its name"
rows=$("$cli" cat "$work/book.vlb")
[ "$(sed -n 1p <<<"$rows")" = $'start\t1' ] || fail "row 1 is not start and 1: $(printf '%s\n' "$rows" | head -n1)"
[ "$(sed -n 50p <<<"$rows")" = $'\t50' ] || fail "row 50 lost its edit: $(printf '%s\n' "$rows" | sed -n 50p)"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo ok
