#!/bin/sh
# Checks that the DLL exports exactly the system's names and imports only
# Windows' own DLLs.
objdump="$1"; dll="$2"
expected="AmdPowerXpressRequestHighPerformance
CreateRenderDeviceDX
DestroyRenderDeviceDX
NvOptimusEnablement"
actual=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}' | sort)
if [ "$actual" != "$expected" ]; then
  echo "unexpected export table:"; echo "$actual"; exit 1
fi
imports=$("$objdump" -p "$dll" | sed -n "s/^[[:space:]]*DLL Name: //p" | tr 'A-Z' 'a-z' | sort -u)
for dll_name in $imports; do
  case "$dll_name" in
    kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|msvcrt.dll|d3d11.dll|dxgi.dll|winmm.dll|ole32.dll|api-ms-win-*) ;;
    *) echo "unexpected import: $dll_name"; exit 1 ;;
  esac
done
echo "exports: $(echo $actual)"
echo "imports: $(echo $imports)"
