#!/usr/bin/env bash
# `make run` on a machine without a display: one line saying why, the example book through
# velmor-cli, and success.
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$here/scripts/run.sh" "$build" 2>&1)
status=$?
fail() { echo "FAIL: $*"; echo "--- output:"; echo "$out"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(printf '%s\n' "$out" | grep -c 'needs a display (DISPLAY or WAYLAND_DISPLAY)')" -eq 1 ] || fail "no one-line reason"
expected=$("$build/bin/velmor-cli" cat "$here/docs/example.vlb")
[ "$(printf '%s\n' "$out" | tail -n +2)" = "$expected" ] || fail "the example book is not shown"
printf '%s\n' "$out" | grep -qi "abort\|core dumped\|could not connect" && fail "Qt's abort"
echo "ok"
