# Sourced: starts what Wine needs for the build tree in $KO_BUILD_DIR (a
# private prefix inside it, a virtual X display, a persistent wineserver) and
# stops exactly that on exit.
KO_BUILD_DIR=${KO_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
KO_WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$KO_BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

ko_xvfb_pid=""
ko_wineserver_started=""

ko_wine_stop() {
  if [ -n "$ko_wineserver_started" ]; then
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    WINEPREFIX="$WINEPREFIX" wineserver -w 2>/dev/null || true
  fi
  if [ -n "$ko_xvfb_pid" ]; then
    kill "$ko_xvfb_pid" 2>/dev/null || true
    wait "$ko_xvfb_pid" 2>/dev/null || true
  fi
}
trap ko_wine_stop EXIT

# Says why the session cannot start, with the last lines of a log if given.
ko_wine_fail() {
  echo "wine_session: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    echo "wine_session: last lines of $2:" >&2
    tail -n 15 "$2" | sed 's/^/    /' >&2
  fi
  return 1
}

ko_wine_start() {
  command -v Xvfb >/dev/null || { ko_wine_fail "Xvfb not found (scripts/bootstrap.sh installs it)"; return 1; }
  command -v xdpyinfo >/dev/null || { ko_wine_fail "xdpyinfo not found (scripts/bootstrap.sh installs x11-utils)"; return 1; }
  [ -x "$KO_WINE64" ] || { ko_wine_fail "wine64 not found (scripts/bootstrap.sh installs it)"; return 1; }
  mkdir -p "$KO_BUILD_DIR"
  local d i xlog="$KO_BUILD_DIR/xvfb.log" blog="$KO_BUILD_DIR/wineboot.log"
  for d in $(seq 90 140); do
    if [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; then
      continue
    fi
    Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >"$xlog" 2>&1 &
    ko_xvfb_pid=$!
    # Ready once it answers; given up when it exits or stays silent for 10 s.
    for i in $(seq 1 50); do
      kill -0 "$ko_xvfb_pid" 2>/dev/null || break
      if xdpyinfo -display ":$d" >/dev/null 2>&1; then
        export DISPLAY=":$d"
        break 2
      fi
      sleep 0.2
    done
    kill "$ko_xvfb_pid" 2>/dev/null || true
    wait "$ko_xvfb_pid" 2>/dev/null || true
    ko_xvfb_pid=""
    # Only a display taken since the check above is worth another number.
    grep -q "already active" "$xlog" 2>/dev/null || break
  done
  if [ -z "$ko_xvfb_pid" ]; then
    ko_wine_fail "the virtual display did not start (Xvfb :$d gave no display within 10 s or exited)" "$xlog"
    return 1
  fi

  mkdir -p "$WINEPREFIX"
  if ! wineserver -p; then
    ko_wine_fail "wineserver did not start for $WINEPREFIX"
    return 1
  fi
  ko_wineserver_started=1
  # Wine's background services start here, with no inherited outputs: a
  # service started by a test would hold the test runner's pipes open.
  [ -f "$WINEPREFIX/system.reg" ] || echo "wine_session: creating the prefix $WINEPREFIX"
  if ! "$KO_WINE64" wineboot --init </dev/null >"$blog" 2>&1; then
    ko_wine_fail "Wine did not start (wineboot --init failed in $WINEPREFIX)" "$blog"
    return 1
  fi
  # No window manager runs on the virtual display: unmanaged windows spare
  # every hide or destroy of a shown window Wine's two-second wait for one.
  "$KO_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$blog" 2>&1 ||
    { ko_wine_fail "Wine could not write its registry in $WINEPREFIX" "$blog"; return 1; }
  # A crash starts Wine's debugger, whose crash dialog waits for a click that
  # never comes: without the dialog it writes the backtrace to the crashed
  # program's error output and ends the program at once, so a crashing test
  # fails within seconds instead of at its timeout. (Its end of the program
  # may report success: the test binaries end themselves first, with the
  # exception's code, see tests/harness/TestMain.cpp.)
  "$KO_WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >>"$blog" 2>&1 ||
    { ko_wine_fail "Wine could not write its registry in $WINEPREFIX" "$blog"; return 1; }
}
