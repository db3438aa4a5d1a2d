#!/usr/bin/env bash
# Starts the program from a build folder.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$build/shell/velmor" ]; then
  exec "$build/shell/velmor" "${@:2}"
fi
exec "$build/cli/velmor-cli" cat "$here/docs/example.vlb"
