// The host's events and markers (the RenderDevice*EventDX exports).
#include "diagnostics/EventMarkers.h"

#include "capture/CaptureDevice.h"
#include "device/RenderDeviceD3D11.h"

namespace
{

// Every device a host holds was made by CreateRenderDeviceDX: the device
// itself, or a capture in front of it (which does not record the events).
ID3DUserDefinedAnnotation* DeviceAnnotation(CRenderDeviceDX* pDevice)
{
    if (auto* pCapture = dynamic_cast<ko_graph_dx11::CCaptureDevice*>(pDevice))
        pDevice = pCapture->Inner();
    return pDevice ? static_cast<ko_graph_dx11::CRenderDeviceD3D11*>(pDevice)->m_pAnnotation : nullptr;
}

} // namespace

extern "C" int RenderDeviceBeginEventDX(CRenderDeviceDX* pDevice, const wchar_t* pszName)
{
    ID3DUserDefinedAnnotation* pAnnotation = DeviceAnnotation(pDevice);
    return pAnnotation ? pAnnotation->BeginEvent(pszName ? pszName : L"") : -1;
}

extern "C" int RenderDeviceEndEventDX(CRenderDeviceDX* pDevice)
{
    ID3DUserDefinedAnnotation* pAnnotation = DeviceAnnotation(pDevice);
    return pAnnotation ? pAnnotation->EndEvent() : -1;
}

extern "C" void RenderDeviceSetMarkerDX(CRenderDeviceDX* pDevice, const wchar_t* pszName)
{
    ID3DUserDefinedAnnotation* pAnnotation = DeviceAnnotation(pDevice);
    if (pAnnotation)
        pAnnotation->SetMarker(pszName ? pszName : L"");
}
