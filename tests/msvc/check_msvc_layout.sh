#!/bin/sh
# The interface as an MSVC toolchain sees it, checked with clang's MSVC ABI:
# the public headers compile for x86_64-pc-windows-msvc (their static_asserts
# hold) and give the vtables and records of ExpectedLayout.txt. (The package
# tests build and run an MSVC-built host, MsvcHost.cpp, against the package.)
# Arguments: clang++ include-dir generated-include-dir work-dir
set -u
clang="$1"; include="$2"; generated="$3"; work="$4"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work"
flags="--target=x86_64-pc-windows-msvc -std=c++17 -fno-exceptions -fno-rtti -isystem $here/standin -I $include -I $generated"

"$clang" $flags -c "$here/LayoutProbe.cpp" -o "$work/probe.obj" -Xclang -fdump-vtable-layouts > "$work/vtables.txt" ||
  { echo "the public headers do not compile for the MSVC ABI"; exit 1; }
"$clang" $flags -c "$here/LayoutProbe.cpp" -o "$work/probe.obj" -Xclang -fdump-record-layouts > "$work/records.txt" ||
  exit 1
{
  awk '
    /^VFTable indices for / { split($0, q, "\047"); n = $0; sub(/.*\(/, "", n); sub(/ entries.*/, "", n)
                              print "vftable", q[2], n; inside = 1; next }
    inside && /^ +[0-9]+ \| / { i = $1; sig = substr($0, index($0, "| ") + 2); print i, sig; next }
    { inside = 0 }' "$work/vtables.txt"
  awk '
    /^ +0 \| struct (DeviceCaps|CImageData|DisplayModeInfo|ShaderParamDesc|ShaderParamKey|RenderDeviceStatsDX)$/ {
      record = $NF; fields = ""; next }
    record != "" && /^ +[0-9]+ \|   / { fields = fields $1 " " $NF "\n"; next }
    record != "" && /\[sizeof=/ { size = $0; sub(/.*sizeof=/, "", size); sub(/,.*/, "", size)
                                  align = $0; sub(/.*align=/, "", align); sub(/[,\]].*/, "", align)
                                  print "record", record, size, align; printf "%s", fields; record = "" }' "$work/records.txt"
} > "$work/layout.txt"
grep -v '^#' "$here/ExpectedLayout.txt" > "$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/layout.txt"; then
  echo "the MSVC layout differs from ExpectedLayout.txt (- expected, + clang)"; exit 1
fi
echo "MSVC layout: $(grep -c '' "$work/layout.txt") lines as expected:"
grep -E '^(vftable|record)' "$work/layout.txt"

