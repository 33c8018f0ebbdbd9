#!/bin/sh
# The interface as an MSVC toolchain sees it, checked with clang's MSVC ABI:
#  1. the public headers compile for x86_64-pc-windows-msvc (their
#     static_asserts hold) and give the vtables and records of
#     ExpectedLayout.txt;
#  2. a host built that way (MsvcHost.cpp), linked by lld-link against
#     device_dx11_mt.lib, runs under Wine with the DLL and exits with 0.
# Arguments: clang++ lld-link dlltool wine include-dir generated-include-dir
#            device_dx11_mt.lib device_dx11_mt.dll work-dir
set -u
clang="$1"; lld="$2"; dlltool="$3"; wine="$4"; include="$5"; generated="$6"; implib="$7"; dll="$8"; work="$9"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work"
flags="--target=x86_64-pc-windows-msvc -std=c++17 -fno-exceptions -fno-rtti -isystem $here/standin -I $include -I $generated"

# 1. Layouts.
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

# 2. An MSVC-built host against the import library. It calls nothing of
# Windows but ExitProcess: an import library for that, made here.
kernel32="$work/kernel32.lib"
printf 'LIBRARY KERNEL32.dll\nEXPORTS\n    ExitProcess\n    GetProcAddress\n' > "$work/kernel32.def"
"$dlltool" --machine i386:x86-64 --input-def "$work/kernel32.def" --dllname KERNEL32.dll --output-lib "$kernel32" ||
  exit 1
"$clang" $flags -O1 -c "$here/MsvcHost.cpp" -o "$work/msvc_host.obj" || exit 1
"$lld" /nologo /out:"$work/msvc_host.exe" /entry:KoMain /subsystem:console /nodefaultlib "$work/msvc_host.obj" \
  "$implib" "$kernel32" || { echo "lld-link could not link against $(basename "$implib")"; exit 1; }
cp "$dll" "$work/"
(cd "$work" && "$wine" ./msvc_host.exe); rc=$?
if [ "$rc" -ne 0 ]; then
  echo "the MSVC-built host failed with exit code $rc (see MsvcHost.cpp for the step)"; exit 1
fi
echo "MSVC-built host: linked against $(basename "$implib"), created, drove and destroyed a device"
