#!/bin/bash
# Bootstraps, builds and runs one benchmark under Wine in a fresh directory:
#     scripts/run_benchmark.sh bench_draw [arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:?usage: scripts/run_benchmark.sh bench_draw|bench_state|bench_soak [arguments]}
shift
export KO_BUILD_DIR=${KO_BUILD_DIR:-$root/build}
# Mesa's software rasterizer draws on the thread that submits: a frame's time
# is then its own work, not how many of the machine's cores are free.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$KO_BUILD_DIR"
source "$root/scripts/wine_session.sh"
ko_wine_start
work=$(mktemp -d)
cd "$work"
"$KO_WINE64" "$KO_BUILD_DIR/bin/$bench.exe" "$@"
