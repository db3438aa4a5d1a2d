#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the engine's source files (model/, formula/,
# book/, files/, editing/; their headers through HeaderFilterRegex), compiled as the build in
# BUILD compiles them (its compile_commands.json). Fails when any file has a finding.
#   scripts/lint.sh [BUILD] [JOBS] [FILE...]   FILE...: only these (paths from the source folder)
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
shift $(( $# > 2 ? 2 : $# ))
cd "$(dirname "$0")/.."
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing (configure the build first)" >&2
  exit 2
fi
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "lint: clang-tidy is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(ls model/*.cpp formula/*.cpp book/*.cpp files/*.cpp editing/*.cpp)
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# One clang-tidy per file, JOBS at a time; each file's findings are written in one piece.
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -I{} sh -c 'out=$("$0" -p "$1" --quiet "$2" 2>/dev/null); [ -n "$out" ] && printf "%s\n" "$out"; true' \
    "$tidy" "$build" {} >"$report"
if grep -q 'warning:\|error:' "$report"; then
  cat "$report"
  echo "lint: $(grep -c 'warning:\|error:' "$report") findings" >&2
  exit 1
fi
echo "lint: ${#files[@]} files, no findings"
