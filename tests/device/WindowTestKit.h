// A render device with a real window: the shared Direct3D device, a chosen
// adapter, a recording host and a small window on the virtual display.
#pragma once

#include <d3d11.h>

#include <string>
#include <vector>

#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/RecordingNotify.h"
#include "harness/TestDevice.h"
#include "harness/TestWindow.h"

namespace ko_test
{

// The INTZ texture the recording host makes for the device.
const UINT WINDOW_DEPTH_ID = 0x7001;

class CWindowDevice
{
public:
    // A shown window of uWidth x uHeight; the device's adapter list is made
    // and an adapter chosen, as after PreInit.
    CWindowDevice(UINT uWidth, UINT uHeight);
    // Releases the host's depth texture and those given to ReleaseAtEnd.
    ~CWindowDevice();
    CWindowDevice(const CWindowDevice&) = delete;
    CWindowDevice& operator=(const CWindowDevice&) = delete;

    ko_graph_dx11::CRenderDeviceD3D11* operator->() { return m_Device.Get(); }
    bool Create(bool bMultisample = false, bool bVSync = false);
    // Textures released when the fixture ends.
    void ReleaseAtEnd(UINT uResId) { m_ResIds.push_back(uResId); }

    // Back buffer 0 (with a reference), its size.
    ID3D11Texture2D* BackBuffer();
    SIZE             BackBufferSize();
    // What the context has bound now (views without the references).
    std::vector<ID3D11RenderTargetView*> BoundTargets(UINT uCount);
    ID3D11DepthStencilView*              BoundDepth();
    D3D11_VIEWPORT                       BoundViewport();

    CTestWindow      m_Window;
    CTestDevice      m_Device;
    CRecordingNotify m_Notify;

private:
    std::vector<UINT> m_ResIds;
};

// The fakes' platform with its swap chains wrapped (their Present and
// ResizeBuffers answer as a test sets), made before the window device on it.
struct CWrappedPlatform
{
    CWrappedPlatform() { m_Platform.WrapSwapChains(); }

    CFakePlatform m_Platform;
};

// A window device whose swap chain is wrapped: the start of the tests of
// what the device does when Present fails.
class CWrappedWindowDevice : public CWrappedPlatform, public CWindowDevice
{
public:
    CWrappedWindowDevice(UINT uWidth, UINT uHeight) : CWindowDevice(uWidth, uHeight) {}

    // CWindowDevice::Create, true once the wrapped swap chain exists.
    bool Create(bool bMultisample = false, bool bVSync = false);
    // The swap chain made last (null before Create).
    CFakeDXGISwapChain* SwapChain() { return m_Platform.LastSwapChain(); }
    // Presents once; the first present tests and clears the occlusion: true
    // when the device is no longer occluded.
    bool PresentFirst();
    // The line the log gets for the Direct3D device's removal reason.
    std::string RemovedReasonLine();
};

// Depth (0 to 1) and stencil of one texel of a D24S8 texture (R24G8_TYPELESS).
struct DepthStencil
{
    float fDepth;
    UINT  uStencil;
};

// Reads a D24S8 texture. Wine keeps stencil in the low byte where Direct3D
// keeps depth in the low 24 bits: the reader first clears the texture
// through its view (depth 0, stencil 0xFF) to learn which order it reads.
class CDepthStencilReader
{
public:
    CDepthStencilReader(ID3D11Texture2D* pTexture, ID3D11DepthStencilView* pView);
    DepthStencil Read(UINT uX, UINT uY) const;

private:
    UINT _ReadRaw(UINT uX, UINT uY) const;

    ID3D11Texture2D* m_pTexture;
    bool             m_bStencilLow = false;
};

} // namespace ko_test
