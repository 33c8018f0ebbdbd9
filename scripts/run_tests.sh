#!/bin/bash
# Bootstraps, builds and runs every test under Wine; the exit code is CTest's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KO_BUILD_DIR=${KO_BUILD_DIR:-$root/build}
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$KO_BUILD_DIR"
source "$root/scripts/wine_session.sh"
ko_wine_start
cd "$KO_BUILD_DIR"
ctest --output-on-failure -j "${KO_TEST_JOBS:-4}" "$@"
