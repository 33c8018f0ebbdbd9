#!/bin/bash
# Replays a trace under Wine on the virtual display: builds what is missing,
# then runs build/bin/replay.exe in the current directory with the trace and
# the options given (--frames A-B, --screenshots DIR, --compare, --stats,
# --loop N).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KO_BUILD_DIR=${KO_BUILD_DIR:-$root/build}
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: scripts/run_replay.sh TRACE [--frames A-B] [--screenshots DIR] [--compare] [--stats] [--loop N]" >&2
  exit 1
fi
trace=$(realpath "$1")
shift
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$KO_BUILD_DIR"
source "$root/scripts/wine_session.sh"
ko_wine_start || { echo "run_replay: Wine and its virtual display are needed" >&2; exit 1; }
# Wine's drive Z: is the root of the file system.
"$KO_WINE64" "$KO_BUILD_DIR/bin/replay.exe" "Z:${trace//\//\\}" "$@"
