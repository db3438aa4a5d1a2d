#!/usr/bin/env bash
# The program under a real X server (Xvfb), driven by synthetic keys (xdotool), first without a
# window manager and then under a minimal one (evilwm):
#  - a .vlb of random bytes named on the command line is refused, and Ctrl+S afterwards leaves
#    its bytes as they were;
#  - after the file chooser is cancelled, typing goes on into the grid: "42" typed then, and the
#    book saved through the chooser, holds 42 in A1.
# Installs xdotool and evilwm when they are missing and it may (as root); skips (77) otherwise.
set -euo pipefail
build=$(cd "$1" && pwd)
velmor=$build/bin/velmor
cli=$build/bin/velmor-cli

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v evilwm >/dev/null || missing+=(evilwm)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then echo "SKIP: ${missing[*]} not installed"; exit 77; fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null 2>&1 || { echo "SKIP: could not install ${missing[*]}"; exit 77; }
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private server, settings folder and runtime folder: nothing of the user's is touched.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER || true
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
# Xvfb writes its display number once it accepts clients; on a loaded machine that takes a while.
for _ in $(seq 600); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
grep -q '^[0-9]' "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
# The number is written once the server listens; make sure it answers before anything connects.
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb on $DISPLAY does not answer"; cat "$work/xvfb.log"; exit 1; }

fail() {
  echo "FAIL ($wm): $*"
  echo "--- velmor:"; cat "$work/velmor.log" 2>/dev/null || true
  echo "--- Xvfb on $DISPLAY:"; cat "$work/xvfb.log" 2>/dev/null || true
  exit 1
}

# Waits until the window with the keyboard has a name matching the pattern.
focused() {
  local pattern=$1
  for _ in $(seq 300); do
    name=$(xdotool getwindowfocus getwindowname 2>/dev/null || true)
    if printf '%s' "$name" | grep -Eq "$pattern"; then sleep 0.3; return 0; fi
    sleep 0.1
  done
  fail "no window named /$pattern/ got the keyboard (last: '$name')"
}

for wm in none evilwm; do
  wmpid=
  if [ "$wm" != none ]; then
    evilwm >"$work/wm.log" 2>&1 &
    wmpid=$!
    pids+=("$wmpid")
    sleep 0.5
  fi
  rm -rf "$work/home/.config" "$work/saved.vlb"
  head -c 4096 /dev/urandom >"$work/random.vlb"
  before=$(sha256sum <"$work/random.vlb")

  "$velmor" --new-instance "$work/random.vlb" >"$work/velmor.log" 2>&1 &
  app=$!
  pids+=("$app")
  # The refusal first; then the new book that stands in for it.
  focused '^VELMOR$'
  xdotool key Return
  focused '^VELMOR - Book'
  xdotool key ctrl+s
  # A book never saved asks for a name: cancelled.
  focused '名前を付けて保存'
  xdotool key Escape
  focused '^VELMOR - Book'
  [ "$(sha256sum <"$work/random.vlb")" = "$before" ] || fail "the refused file was overwritten"

  # The keyboard is back in the grid.
  xdotool type --delay 50 "42"
  xdotool key Return
  xdotool key ctrl+s
  focused '名前を付けて保存'
  xdotool key ctrl+a
  xdotool type --delay 20 "$work/saved.vlb"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$work/saved.vlb" ] && break; sleep 0.1; done
  [ -s "$work/saved.vlb" ] || fail "the book was not saved"
  "$cli" cat "$work/saved.vlb" | head -n1 | grep -qx "42" || fail "42 did not reach A1: $("$cli" cat "$work/saved.vlb" | head -n1)"
  [ "$(sha256sum <"$work/random.vlb")" = "$before" ] || fail "the refused file was overwritten"

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  if [ -n "$wmpid" ]; then kill "$wmpid" 2>/dev/null || true; wait "$wmpid" 2>/dev/null || true; fi
  echo "ok ($wm)"
done
