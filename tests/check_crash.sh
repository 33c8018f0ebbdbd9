#!/bin/sh
# A test that crashes must fail its process, with the crash named: runs the
# harness's deliberately crashing test a few times (Wine's debugger, where it
# ends the process, reports success now and then).
# Usage: check_crash.sh WINE TEST_HARNESS_EXE
for run in 1 2 3 4 5; do
  out=$("$1" "$2" --gtest_color=no --gtest_also_run_disabled_tests \
        --gtest_filter=Crash.DISABLED_WritesThroughNull 2>&1)
  rc=$?
  printf '%s\n' "$out"
  echo "check_crash: run $run, exit code $rc"
  [ "$rc" -ne 0 ] || { echo "check_crash: the crashed process reported success" >&2; exit 1; }
  printf '%s\n' "$out" | grep -q 'CRASH in Crash.DISABLED_WritesThroughNull: exception 0xc0000005' ||
    { echo "check_crash: the crash was not named" >&2; exit 1; }
done
