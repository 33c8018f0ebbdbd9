// The host's events and markers (the RenderDevice*EventDX exports).
#include "diagnostics/EventMarkers.h"

#include "device/RenderDeviceD3D11.h"

namespace
{

// Every device a host holds was made by CreateRenderDeviceDX.
ID3DUserDefinedAnnotation* _Annotation(CRenderDeviceDX* pDevice)
{
    return pDevice ? static_cast<ko_graph_dx11::CRenderDeviceD3D11*>(pDevice)->m_pAnnotation : nullptr;
}

} // namespace

extern "C" int RenderDeviceBeginEventDX(CRenderDeviceDX* pDevice, const wchar_t* pszName)
{
    ID3DUserDefinedAnnotation* pAnnotation = _Annotation(pDevice);
    return pAnnotation ? pAnnotation->BeginEvent(pszName ? pszName : L"") : -1;
}

extern "C" int RenderDeviceEndEventDX(CRenderDeviceDX* pDevice)
{
    ID3DUserDefinedAnnotation* pAnnotation = _Annotation(pDevice);
    return pAnnotation ? pAnnotation->EndEvent() : -1;
}

extern "C" void RenderDeviceSetMarkerDX(CRenderDeviceDX* pDevice, const wchar_t* pszName)
{
    ID3DUserDefinedAnnotation* pAnnotation = _Annotation(pDevice);
    if (pAnnotation)
        pAnnotation->SetMarker(pszName ? pszName : L"");
}
