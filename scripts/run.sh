#!/usr/bin/env bash
# Starts the program from a build folder.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$build/bin/velmor" ]; then
  exec "$build/bin/velmor" "${@:2}"
fi
exec "$build/bin/velmor-cli" cat "$here/docs/example.vlb"
