// Test access to a real Direct3D 11 device under Wine, and a readback helper.
#pragma once

#include <d3d11.h>

#include <memory>

#include "device/RenderDeviceD3D11.h"

namespace ko_test
{

// The process-wide Direct3D 11 device (feature level 11_0), made on first use:
// creating one costs about two seconds under Wine. Null when none can be made.
ID3D11Device*        SharedD3DDevice();
ID3D11DeviceContext* SharedD3DContext();
void                 ReleaseSharedD3DDevice();
// References held on the shared device now, and right after it was made;
// 0 while it does not exist.
ULONG                SharedD3DDeviceRefs();
ULONG                SharedD3DDeviceInitialRefs();

// A render device whose Direct3D device and context are the shared ones, as
// after a successful pre-initialisation. Destroying it releases what it holds
// (UnInit) and checks nothing else.
class CTestDevice
{
public:
    CTestDevice();
    ~CTestDevice();
    ko_graph_dx11::CRenderDeviceD3D11* operator->() { return m_pDevice; }
    ko_graph_dx11::CRenderDeviceD3D11& operator*() { return *m_pDevice; }
    ko_graph_dx11::CRenderDeviceD3D11* Get() { return m_pDevice; }

private:
    ko_graph_dx11::CRenderDeviceD3D11* m_pDevice;
};

// Reads one texel of a 2D texture through a staging copy: 0xAARRGGBB for
// R8G8B8A8/B8G8R8A8 formats.
DWORD ReadPixel(ID3D11Texture2D* pTexture, UINT uX, UINT uY);

// True when every channel of two 0xAARRGGBB colours differs by at most uTolerance.
bool ColorsMatch(DWORD dwActual, DWORD dwExpected, BYTE byTolerance);

// Number of references an object holds (AddRef then Release).
ULONG RefCount(IUnknown* pObject);

} // namespace ko_test

#define KO_CHECK_COLOR(actual, expected, tolerance)                                                        \
    EXPECT_TRUE(ko_test::ColorsMatch((actual), (expected), (tolerance)))                                   \
        << std::hex << "colour 0x" << (unsigned long)(actual) << ", expected 0x" << (unsigned long)(expected)

// Skips the current test when no Direct3D 11 device can be had.
#define KO_REQUIRE_D3D()                                             \
    do                                                               \
    {                                                                \
        if (!ko_test::SharedD3DDevice())                             \
            GTEST_SKIP() << "no Direct3D 11 device of feature level 11_0"; \
    } while (0)
