#!/bin/bash
# Bootstraps, builds and runs every test under Wine; the exit code is CTest's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KO_BUILD_DIR=${KO_BUILD_DIR:-$root/build}
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$KO_BUILD_DIR"
source "$root/scripts/wine_session.sh"
ko_wine_start || { echo "run_tests: no test ran: Wine and its virtual display are needed" >&2; exit 1; }
# Under the scripts a test that needs the Direct3D 11 device fails without
# one: skipping is for a developer running a binary by hand.
unset KO_ALLOW_NO_D3D
cd "$KO_BUILD_DIR"
ctest --output-on-failure -j "${KO_TEST_JOBS:-4}" "$@"
