#!/bin/sh
# Checks that the DLL ships without debug information and that its
# .gnu_debuglink names the debug file beside it, which holds the DWARF.
objdump="$1"; objcopy="$2"; dll="$3"; debug="$dll.debug"
if "$objdump" -h "$dll" | grep -q ' \.debug_'; then
  echo "debug sections left in $dll:"; "$objdump" -h "$dll" | grep ' \.debug_'; exit 1
fi
work=$(mktemp -d)
"$objcopy" --dump-section .gnu_debuglink="$work/link" "$dll" "$work/copy.dll" 2>/dev/null
link=""
[ -f "$work/link" ] && link=$(tr '\000' '\n' < "$work/link" | head -n 1)
rm -rf "$work"
[ "$link" = "device_dx11_mt.dll.debug" ] || { echo "no .gnu_debuglink to device_dx11_mt.dll.debug (read: '$link')"; exit 1; }
[ -f "$debug" ] || { echo "$debug is missing"; exit 1; }
"$objdump" -h "$debug" | grep -q ' \.debug_info' || { echo "$debug holds no .debug_info"; exit 1; }
echo "$(basename "$dll"): $(wc -c < "$dll") bytes, no debug sections; debug link to $link ($(wc -c < "$debug") bytes)"
