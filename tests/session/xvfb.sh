# Sourced by the session tests: starts a private Xvfb on a display number of its own and exports
# DISPLAY; the server's process id is appended to the array pids, its log is $work/xvfb.log.
# The number is chosen away from the low numbers that other servers of the machine take and give
# back: a server that ends removes the socket of its number even when a new server has taken that
# number meanwhile, which leaves the new one unreachable. -noreset: by default the server starts
# over when its last client leaves, and a window manager or program started in that moment cannot
# connect (the tests start and stop their programs one after another).
start_xvfb() {
  export DISPLAY=
  local n xvfb
  for _ in $(seq 20); do
    n=$((RANDOM % 20000 + 1000))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    # On a loaded machine the server takes a while before it answers.
    for _ in $(seq 600); do
      DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1 && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; then
      pids+=("$xvfb")
      export DISPLAY=:$n
      return 0
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  echo "FAIL: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
}
