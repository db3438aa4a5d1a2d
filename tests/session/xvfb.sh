# Sourced by the session tests: what they need installed, a private work folder, and a private
# Xvfb on a display number of its own.

# Installs the tools a test needs when it may (as root), else skips the test (77). Arguments:
# command:package pairs.
need_tools() {
  local missing=() pair
  for pair in "$@"; do command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}"); done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then echo "SKIP: ${missing[*]} not installed"; exit 77; fi
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null 2>&1 || { echo "SKIP: could not install ${missing[*]}"; exit 77; }
  fi
}

# A private folder $work with a home and a runtime folder, so nothing of the user's is touched;
# at exit the processes in the array pids are sent the signal $1 (TERM when not given) and the
# folder goes.
make_work() {
  work=$(mktemp -d)
  pids=()
  stop_signal=${1:-TERM}
  trap cleanup EXIT
  mkdir -p "$work/home" "$work/run"
  chmod 700 "$work/run"
}
cleanup() {
  for p in "${pids[@]}"; do kill "-$stop_signal" "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Starts the server and exports DISPLAY; its process id is appended to pids, its log is
# $work/xvfb.log.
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
