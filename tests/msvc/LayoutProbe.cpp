// Makes clang lay out, under the MSVC ABI, what the interface fixes: both
// vtables (a virtual call through each) and the records (their sizes), in
// the order ExpectedLayout.txt lists them. Compiled, never run.
#include <RenderDeviceDX.h>
#include <RenderDeviceDXHost.h>
#include <RenderDeviceDXNames.h>

void ProbeVtables(CRenderDeviceDX* pDevice, CRenderDeviceNotify* pNotify)
{
    pDevice->ReleaseDLSS();
    pNotify->OnDeviceCaps(nullptr, 0);
}

unsigned ProbeRecords()
{
    return sizeof(DeviceCaps) + sizeof(CImageData) + sizeof(DisplayModeInfo) + sizeof(ShaderParamDesc) +
           sizeof(ShaderParamKey) + sizeof(RenderDeviceStatsDX);
}
