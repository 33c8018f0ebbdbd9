#!/bin/bash
# The main job: bootstraps, builds and runs the sample host under Wine on a
# virtual display. The screenshots (PNG) and the device's log land in
# $KO_BUILD_DIR/sample_output; arguments go to the sample
# (--frames N, --group N, --size WxH, --check), except --capture, which
# records the session's every interface call into sample_output/session.trace
# (replay it with scripts/run_replay.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KO_BUILD_DIR=${KO_BUILD_DIR:-$root/build}
capture=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--capture" ]; then capture=1; else args+=("$arg"); fi
done
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$KO_BUILD_DIR"
source "$root/scripts/wine_session.sh"
ko_wine_start || { echo "run_sample: Wine and its virtual display are needed" >&2; exit 1; }
out="$KO_BUILD_DIR/sample_output"
rm -rf "$out"
mkdir -p "$out"
cd "$out"
status=0
if [ "$capture" = 1 ]; then export KO_DX11_CAPTURE=session.trace; fi
"$KO_WINE64" "$KO_BUILD_DIR/bin/sample_host.exe" --out screenshots ${args[@]+"${args[@]}"} || status=$?
if [ "$status" -ne 0 ]; then
  echo "run_sample: the sample failed (exit code $status): the step is named above" >&2
  exit "$status"
fi
echo "run_sample: screenshots in $out/screenshots:"
ls -1 "$out/screenshots" | sed "s|^|    $out/screenshots/|"
if [ "$capture" = 1 ]; then
  echo "run_sample: the session's trace: $out/session.trace ($(stat -c %s "$out/session.trace") bytes)"
  echo "run_sample: replay it with: scripts/run_replay.sh $out/session.trace --compare --screenshots replay_shots"
fi
