#!/usr/bin/env bash
# Holds the code to its layers: a file may include files of its own layer and of the layers below
# it, never one above or beside it. The layers and their files come from the build's layers.txt,
# written by CMake from the layer targets. A source file of a layer folder that no layer lists is
# a fault too, so that the lists stay whole.
set -euo pipefail
list=${1:?usage: check-includes.sh BUILD/layers.txt [SOURCE_DIR]}
cd "${2:-$(dirname "$0")/..}"
grep -E '\.(h|cpp) ' "$list" | awk '
  { layer[$1] = $2; below[$2] = $3; file[++n] = $1; d = $1; sub(/\/[^\/]*$/, "", d); folder[d] = 1 }
  END {
    bad = 0
    for (i = 1; i <= n; ++i) {
      f = file[i]; line = 0
      while ((getline text < f) > 0) {
        ++line
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        inc = text; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
        d = inc; sub(/\/[^\/]*$/, "", d)
        if (inc in layer) {
          if (layer[inc] != layer[f] && index(below[layer[f]], "," layer[inc] ",") == 0) {
            print f ":" line ": " inc " is in " layer[inc] ", which is not below " layer[f]; bad = 1
          }
        } else if (d in folder) {
          print f ":" line ": " inc " is in no layer"; bad = 1
        }
      }
      close(f)
    }
    for (d in folder) {
      cmd = "ls " d "/*.h " d "/*.cpp 2>/dev/null"
      while ((cmd | getline f) > 0) if (!(f in layer)) { print f ": in no layer (add it to its CMake list)"; bad = 1 }
      close(cmd)
    }
    exit bad
  }'
