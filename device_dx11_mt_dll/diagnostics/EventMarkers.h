// Events and markers for graphics debuggers (PIX, RenderDoc, Nsight), sent
// through the context's ID3DUserDefinedAnnotation; without it (a Direct3D
// 11.0 runtime) they do nothing.
#pragma once

#include <d3d11_1.h>

namespace ko_graph_dx11
{

// One of the device's own passes as an event around its work.
class CDeviceEvent
{
public:
    CDeviceEvent(ID3DUserDefinedAnnotation* pAnnotation, const wchar_t* pszName) : m_pAnnotation(pAnnotation)
    {
        if (m_pAnnotation)
            m_pAnnotation->BeginEvent(pszName);
    }
    ~CDeviceEvent()
    {
        if (m_pAnnotation)
            m_pAnnotation->EndEvent();
    }
    CDeviceEvent(const CDeviceEvent&) = delete;
    CDeviceEvent& operator=(const CDeviceEvent&) = delete;

private:
    ID3DUserDefinedAnnotation* m_pAnnotation;
};

} // namespace ko_graph_dx11
