// The long run, shared by the soak benchmark and its short form in the
// tests: frames on a window device where every frame creates and releases a
// vertex buffer, an index buffer, a render target and a texture from a host
// image, draws the image over the viewport quad and evaluates DLSS on the
// reference core; every 100th frame resizes the window and resets the
// device, every 500th destroys the window side and creates it again.
// Samples are taken every given number of frames.
#pragma once

#include <windows.h>

#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "harness/TestWindow.h"

namespace ko_test
{

struct SoakSample
{
    UINT   uFrame;
    SIZE_T uPrivateBytes; // the process's
    DWORD  dwHandles;     // the process's
    ULONG  uDeviceRefs;   // references on the Direct3D device: its live objects
};

class CSoak
{
public:
    // pDevice is pre-initialised (its Direct3D device made) and has no
    // window side yet; the host's depth texture is made on request.
    CSoak(ko_graph_dx11::CRenderDeviceD3D11* pDevice, CTestWindow& rWindow);
    ~CSoak();
    CSoak(const CSoak&) = delete;
    CSoak& operator=(const CSoak&) = delete;

    // Creates the window side, the shaders and DLSS; false when one fails.
    bool Start();
    // Runs frames; a sample after every uSampleEvery-th. False at the first
    // step that fails (m_pszFailed names it).
    bool Run(UINT uFrames, UINT uSampleEvery, std::vector<SoakSample>& rSamples);
    // Gives back everything Start made, the window side too.
    void Stop();

    const char* m_pszFailed = nullptr;
    UINT        m_uFrame    = 0;

private:
    bool _Frame();
    bool _Step(const char* pszStep, bool bOk);

    ko_graph_dx11::CRenderDeviceD3D11* m_pDevice;
    CTestWindow&                       m_rWindow;
    class CSoakNotify*                 m_pNotify;
    bool                               m_bStarted = false;
};

SoakSample TakeSoakSample(UINT uFrame, ID3D11Device* pDevice);

} // namespace ko_test
