#!/usr/bin/env bash
# Starts the program from a build folder.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$build/bin/velmor" ]; then
  # Without a display the window cannot open (Qt would abort): show the example book instead.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "The VELMOR window needs a display (DISPLAY or WAYLAND_DISPLAY); here is docs/example.vlb through velmor-cli:"
    exec "$build/bin/velmor-cli" cat "$here/docs/example.vlb"
  fi
  exec "$build/bin/velmor" "${@:2}"
fi
exec "$build/bin/velmor-cli" cat "$here/docs/example.vlb"
