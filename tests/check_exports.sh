#!/bin/sh
# Checks that the DLL exports exactly the system's names and imports only
# Windows' own DLLs.
objdump="$1"; dll="$2"
expected=$(sort <<EOF
AmdPowerXpressRequestHighPerformance
CreateRenderDeviceDX
DestroyRenderDeviceDX
GetRenderDeviceStatsDX
RenderDeviceBeginEventDX
RenderDeviceEndEventDX
RenderDeviceSetMarkerDX
NvOptimusEnablement
NVSDK_NGX_D3D11_Init
NVSDK_NGX_D3D11_Shutdown
NVSDK_NGX_D3D11_GetCapabilityParameters
NVSDK_NGX_D3D11_DestroyParameters
NVSDK_NGX_D3D11_CreateFeature
NVSDK_NGX_D3D11_EvaluateFeature_C
NVSDK_NGX_D3D11_ReleaseFeature
NVSDK_NGX_Parameter_SetUI
NVSDK_NGX_Parameter_SetI
NVSDK_NGX_Parameter_SetF
NVSDK_NGX_Parameter_SetD
NVSDK_NGX_Parameter_SetD3d11Resource
NVSDK_NGX_Parameter_GetUI
NVSDK_NGX_Parameter_GetI
NVSDK_NGX_Parameter_GetF
NVSDK_NGX_Parameter_GetD
NVSDK_NGX_Parameter_GetD3d11Resource
GetRenderDeviceVersionDX
FreeRenderDeviceMemoryDX
EOF
)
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
