// The module's exports besides the factory: its version, and the one way a
// host gives back memory the device allocated for it.
#include "RenderDeviceDX.h"

extern "C" {

UINT GetRenderDeviceVersionDX()
{
    return KO_DEVICE_VERSION;
}

// Matches the allocation of every buffer the device hands to a host
// (new[] of BYTE, by this module's runtime).
void FreeRenderDeviceMemoryDX(void* pMemory)
{
    delete[] static_cast<BYTE*>(pMemory);
}

} // extern "C"
