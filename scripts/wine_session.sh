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

ko_wine_start() {
  local d
  for d in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$d" ] && [ ! -e "/tmp/.X$d-lock" ]; then
      Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      ko_xvfb_pid=$!
      sleep 1
      if kill -0 "$ko_xvfb_pid" 2>/dev/null; then
        export DISPLAY=":$d"
        break
      fi
      ko_xvfb_pid=""
    fi
  done
  [ -n "$ko_xvfb_pid" ] || { echo "wine_session: no free X display" >&2; return 1; }

  mkdir -p "$WINEPREFIX"
  wineserver -p
  ko_wineserver_started=1
  # Wine's background services start here, with no inherited outputs: a
  # service started by a test would hold the test runner's pipes open.
  [ -f "$WINEPREFIX/system.reg" ] || echo "wine_session: creating the prefix $WINEPREFIX"
  "$KO_WINE64" wineboot --init </dev/null >/dev/null 2>&1 || true
}
