#!/bin/bash
# Bootstraps, builds and runs the sample host under Wine in a fresh directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KO_BUILD_DIR=${KO_BUILD_DIR:-$root/build}
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$KO_BUILD_DIR"
source "$root/scripts/wine_session.sh"
ko_wine_start
work=$(mktemp -d)
cp "$KO_BUILD_DIR/bin/sample_host.exe" "$KO_BUILD_DIR/bin/device_dx11_mt.dll" "$work/"
cd "$work"
"$KO_WINE64" sample_host.exe "$@"
