// Shared by the state tests: a device wired to the fake Direct3D device, and
// the log's text.
#pragma once

#include <string>

#include "device/RenderDeviceD3D11.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"

namespace ko_test
{

// A render device whose Direct3D device and context are fakes. At the end
// the caches are given back and the fakes released.
class CFakeStateDevice
{
public:
    CFakeStateDevice();
    ~CFakeStateDevice();

    ko_graph_dx11::CRenderDeviceD3D11* operator->() { return m_pDevice; }
    ko_graph_dx11::CRenderDeviceD3D11& operator*() { return *m_pDevice; }
    CFakeD3D11Device*                  Fake() { return m_pFake; }
    CFakeD3D11Context*                 Context() { return m_pFake->Context(); }

private:
    ko_graph_dx11::CRenderDeviceD3D11* m_pDevice;
    CFakeD3D11Device*                  m_pFake;
};

} // namespace ko_test
