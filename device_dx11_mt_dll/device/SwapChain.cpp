// The window side: swap chain, back-buffer view, the host's depth texture and
// the capability record; resize, reset and teardown.
//
// Order the host relies on: its depth texture exists before OnDeviceCreated,
// and the capabilities (with them the samplers' default anisotropy) are
// filled before OnResetDevice sets the default states.
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"
#include "resources/DxgiFormats.h"
#include "resources/TextureCreate.h"

namespace ko_graph_dx11
{

namespace
{

// A failed GetClientRect reads as an empty area, which leaves the size to DXGI.
void GetClientSize(HWND hWnd, UINT* puWidth, UINT* puHeight)
{
    RECT Rect = {0, 0, 0, 0};
    Platform().pfnGetClientRect(hWnd, &Rect);
    *puWidth  = Rect.right > Rect.left ? (UINT)(Rect.right - Rect.left) : 0;
    *puHeight = Rect.bottom > Rect.top ? (UINT)(Rect.bottom - Rect.top) : 0;
}

} // namespace

bool CRenderDeviceD3D11::CreateDevice(HWND hWnd, bool bVSync, bool bAutoGenMips, bool bMultisample)
{
    m_ThreadCheck.Check("CreateDevice");
    KO_FUNCTION("CRenderDeviceD3D11::CreateDevice");
    _SyncSubmission(); // the swap chain is made on the host's thread
    bool                  bResult  = false;
    int                   nRetCode = 0;
    HRESULT               hr       = S_OK;
    UINT                  uLevels  = 0;
    CComRef<IDXGIDevice>  DXGIDevice;
    CComRef<IDXGIAdapter> Adapter;
    CComRef<IDXGIFactory> Factory;

    LOG_PROCESS_ERROR_AT(m_pCurDriver, 1305);
    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 1306);

    // A second creation replaces the first window side; its swap chain and
    // views would otherwise be lost while still alive.
    if (m_pD3DSwapChain)
        DestroyDevice();

    m_hWnd         = hWnd;
    m_bVSync       = bVSync;
    m_bAutoGenMips = bAutoGenMips;

    if (bMultisample)
    {
        hr = m_pD3DDevice->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &uLevels);
        LOG_COM_PROCESS_ERROR_AT(hr, "CheckMultisampleQualityLevels", 1315);
        m_nMsaaQualityLevels = uLevels;
    }

    m_SwapChainDesc = DXGI_SWAP_CHAIN_DESC();
    GetClientSize(GetHWnd(), &m_SwapChainDesc.BufferDesc.Width, &m_SwapChainDesc.BufferDesc.Height);
    m_SwapChainDesc.BufferDesc.RefreshRate.Numerator   = 60;
    m_SwapChainDesc.BufferDesc.RefreshRate.Denominator = 1;
    m_SwapChainDesc.BufferDesc.Format                  = DXGI_FORMAT_R8G8B8A8_UNORM;
    m_SwapChainDesc.BufferDesc.ScanlineOrdering        = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    m_SwapChainDesc.BufferDesc.Scaling                 = DXGI_MODE_SCALING_UNSPECIFIED;
    m_SwapChainDesc.SampleDesc                         = _TargetSampleDesc();
    m_SwapChainDesc.BufferUsage                        = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    m_SwapChainDesc.BufferCount                        = 2;
    m_SwapChainDesc.OutputWindow                       = GetHWnd();
    m_SwapChainDesc.Windowed                           = TRUE;
    m_SwapChainDesc.SwapEffect                         = DXGI_SWAP_EFFECT_DISCARD;
    m_SwapChainDesc.Flags                              = 0;

    hr = m_pD3DDevice->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(DXGIDevice.Put()));
    LOG_COM_PROCESS_ERROR_AT(hr, "QueryInterface", 1347);
    hr = DXGIDevice->GetParent(__uuidof(IDXGIAdapter), reinterpret_cast<void**>(Adapter.Put()));
    LOG_COM_PROCESS_ERROR_AT(hr, "GetParent", 1350);
    hr = Adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(Factory.Put()));
    LOG_COM_PROCESS_ERROR_AT(hr, "GetParent", 1353);

    hr = Platform().pfnCreateSwapChain(Factory.Get(), m_pD3DDevice, &m_SwapChainDesc, &m_pD3DSwapChain);
    if (hr != S_OK && m_nMsaaQualityLevels > 0)
    {
        // The window cannot take four samples: once more without, and the
        // device runs without multisampling from now on.
        KO_RELEASE(m_pD3DSwapChain); // a success status may have made one
        m_nMsaaQualityLevels       = 0;
        m_SwapChainDesc.SampleDesc = _TargetSampleDesc();
        hr = Platform().pfnCreateSwapChain(Factory.Get(), m_pD3DDevice, &m_SwapChainDesc, &m_pD3DSwapChain);
    }
    LOG_COM_PROCESS_ERROR_AT(hr, "CreateSwapChain", 1363);
    LOG_PROCESS_ERROR(m_pD3DSwapChain);
    SetDebugName(m_pD3DSwapChain, "swap chain");

    // Always windowed: DXGI must neither follow the window nor take Alt+Enter.
    hr = Factory->MakeWindowAssociation(GetHWnd(), DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    LOG_COM_PROCESS_ERROR_AT(hr, "MakeWindowAssociation", 1366);

    nRetCode = OnResize();
    LOG_PROCESS_ERROR_AT(nRetCode, 1368);

    _GetDeviceCaps();
    if (m_notify)
        m_notify->OnDeviceCreated();
    OnResetDevice();

    bResult = true;
Exit0:
    // A half-made window side would present and bind what no frame can
    // use: a failed creation leaves the device as before the first one.
    if (!bResult)
        _ReleaseWindowSide();
    return bResult; // the DXGI objects are given back as their holders go
}

bool CRenderDeviceD3D11::DestroyDevice()
{
    m_ThreadCheck.Check("DestroyDevice");
    // The last frame's Present is told before its window side goes.
    _SyncSubmission();
    if (m_pSubmit)
        _TakePresentResults(true);
    if (!m_pD3DSwapChain)
        return false;
    _ReleaseStateObjects();
    _ReleaseWindowSide();
    return true;
}

// Back to the pre-initialised state: the context lets go of the targets, so
// nothing of the window side outlives the swap chain, and the frame slots
// answer as before the first CreateDevice (occluded: no wait, no present).
void CRenderDeviceD3D11::_ReleaseWindowSide()
{
    if (m_pD3DImmediateContext)
        m_pD3DImmediateContext->OMSetRenderTargets(0, nullptr, nullptr);
    _ResetBindings();
    _ReleaseFrameObjects();
    KO_RELEASE(m_pD3DSwapChain);
    m_bOccluded = true;
}

bool CRenderDeviceD3D11::ResetDevice()
{
    m_ThreadCheck.Check("ResetDevice");
    OnLostDevice();
    if (!OnResize())
        return false;
    OnResetDevice();
    return true;
}

void CRenderDeviceD3D11::OnLostDevice()
{
    if (m_notify)
        m_notify->OnDeviceLost();
    _ReleaseFrameObjects();
}

void CRenderDeviceD3D11::_ReleaseFrameObjects()
{
    KO_RELEASE(m_pRenderTargetView);
    KO_RELEASE(m_pDepthStencilView);
    KO_RELEASE(m_pQueryPerf[0]);
    KO_RELEASE(m_pQueryPerf[1]);
    _ReleaseShaderConstants();
    m_GpuTimer.Release();
}

bool CRenderDeviceD3D11::OnResize()
{
    KO_FUNCTION("CRenderDeviceD3D11::OnResize");
    bool                 bResult            = false;
    HRESULT              hr                 = S_OK;
    ID3D11Texture2D*     pBackBuffer        = nullptr;
    UINT                 dwINTZTextureResId = 0;
    D3D11_TEXTURE2D_DESC BackBufferDesc;
    D3D11_VIEWPORT       Viewport;
    DXGI_MODE_DESC&      rMode              = m_SwapChainDesc.BufferDesc;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 1413);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 1414);
    LOG_PROCESS_ERROR_AT(m_pD3DSwapChain, 1415);
    LOG_PROCESS_ERROR_AT(m_notify, 1416);

    GetClientSize(GetHWnd(), &rMode.Width, &rMode.Height);

    // DXGI refuses to resize while a view of the back buffer lives; the
    // context holds its own reference to the one it has bound.
    m_pD3DImmediateContext->OMSetRenderTargets(0, nullptr, nullptr);
    _ResetBindings();
    KO_RELEASE(m_pRenderTargetView);
    KO_RELEASE(m_pDepthStencilView);
    // The thread must have unbound the back buffer and presented its last
    // frame before the buffers change.
    _SyncSubmission();
    hr = m_pD3DSwapChain->ResizeBuffers(m_SwapChainDesc.BufferCount, rMode.Width, rMode.Height, rMode.Format, 0);
    LOG_COM_PROCESS_ERROR_AT(hr, "ResizeBuffers", 1424);

    hr = m_pD3DSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&pBackBuffer));
    LOG_COM_PROCESS_ERROR_AT(hr, "GetBuffer", 1427);
    SetDebugName(pBackBuffer, "back buffer");
    pBackBuffer->GetDesc(&BackBufferDesc);
    // An empty client area (a minimised window) leaves the size to DXGI; the
    // description follows the buffers it made, so the viewport and the depth
    // texture never become 0 x 0.
    rMode.Width  = BackBufferDesc.Width;
    rMode.Height = BackBufferDesc.Height;

    hr = m_pD3DDevice->CreateRenderTargetView(pBackBuffer, nullptr, &m_pRenderTargetView);
    LOG_COM_PROCESS_ERROR_AT(hr, "CreateRenderTargetView", 1432);
    SetDebugName(m_pRenderTargetView, "back buffer view");

    m_notify->CreateDepthTexture(BackBufferDesc.Width, BackBufferDesc.Height, &dwINTZTextureResId);
    LOG_PROCESS_ERROR_AT(dwINTZTextureResId != 0, 1435);
    m_pDepthStencilView = _GetTexture(dwINTZTextureResId).pDSV;
    LOG_PROCESS_ERROR_AT(m_pDepthStencilView, 1439);
    m_pDepthStencilView->AddRef(); // the host may release or replace its texture

    Viewport.TopLeftX = 0.0f;
    Viewport.TopLeftY = 0.0f;
    Viewport.Width    = (float)rMode.Width;
    Viewport.Height   = (float)rMode.Height;
    Viewport.MinDepth = 0.0f;
    Viewport.MaxDepth = 1.0f;
    m_pD3DImmediateContext->RSSetViewports(1, &Viewport);
    m_pD3DImmediateContext->OMSetRenderTargets(1, &m_pRenderTargetView, m_pDepthStencilView);

    bResult = true;
Exit0:
    KO_RELEASE(pBackBuffer);
    return bResult;
}

void CRenderDeviceD3D11::OnResetDevice()
{
    KO_FUNCTION("CRenderDeviceD3D11::OnResetDevice");
    HRESULT                 hr    = S_OK;
    D3D11_QUERY_DESC        Query = {D3D11_QUERY_EVENT, 0};
    const DXGI_MODE_DESC&   rMode = m_SwapChainDesc.BufferDesc;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 891);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 892);
    LOG_PROCESS_ERROR_AT(m_pCurDriver, 893);

    // Ended at once, so the first BeginFrame of either slot finds it signalled.
    for (UINT uSlot = 0; uSlot < 2; ++uSlot)
    {
        ID3D11Query*& rpQuery = m_pQueryPerf[uSlot];
        KO_RELEASE(rpQuery);
        hr = m_pD3DDevice->CreateQuery(&Query, &rpQuery);
        if (FAILED(hr) || !rpQuery)
        {
            // The slot stays empty: BeginFrame refuses it rather than wait on nothing.
            TraceDXError((unsigned)hr, s_pszKoFunction, __LINE__, "CreateQuery");
            rpQuery = nullptr;
            continue;
        }
        SetDebugName(rpQuery, "frame query %u", uSlot);
        m_pD3DImmediateContext->End(rpQuery);
    }

    Platform().pfnClipCursor(nullptr);
    _SetDefaultStates();
    if (m_notify)
        m_notify->OnDeviceReset(rMode.Width, rMode.Height, GetBitsPerPixel(rMode.Format), rMode.RefreshRate.Numerator,
                                DXGIToTextureFormat(rMode.Format));
Exit0:
    return;
}

bool CRenderDeviceD3D11::_GetDeviceCaps()
{
    KO_FUNCTION("CRenderDeviceD3D11::_GetDeviceCaps");
    static const DXGI_FORMAT s_aeRenderTargetFormats[] = {
        DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT,
        DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
    };
    static_assert(sizeof(s_aeRenderTargetFormats) / sizeof(s_aeRenderTargetFormats[0]) ==
                      sizeof(DeviceCaps::byRenderTargetFormats),
                  "one flag per format");
    bool bResult = false;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 1515);

    // Field by field: the padding between them is never written.
    m_Caps.byCap0            = 1;
    m_Caps.uMaxTextureWidth  = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    m_Caps.uMaxTextureHeight = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    m_Caps.uCap3             = 8;
    m_Caps.uCap4             = 8;
    m_Caps.uCap5             = 16;
    m_Caps.byCap6[0]         = 0;
    for (UINT i = 1; i < 4; ++i)
        m_Caps.byCap6[i] = 1;
    for (UINT i = 0; i < 4; ++i)
    {
        m_Caps.byCap7[i] = 1;
        m_Caps.byCap8[i] = 1;
    }
    m_Caps.uCap9          = 0xFFFFFF;
    m_Caps.uCap10         = 0xFFFFFF;
    m_Caps.uCap11         = 16;
    m_Caps.uCap12         = 255;
    m_Caps.uCap13         = 0x30101;
    m_Caps.uCap14         = 0x30000;
    m_Caps.wCap15         = 0;
    m_Caps.uCap16         = 4;
    m_Caps.byCap17[0]     = 1;
    m_Caps.byCap17[1]     = 1;
    m_Caps.uMaxAnisotropy = D3D11_REQ_MAXANISOTROPY;
    for (BYTE& rbyCap : m_Caps.byCap19)
        rbyCap = 1;

    // A flag once raised stays: a later query that fails does not lower it.
    for (UINT i = 0; i < sizeof(m_Caps.byRenderTargetFormats); ++i)
    {
        UINT uSupport = 0;
        if (m_pD3DDevice->CheckFormatSupport(s_aeRenderTargetFormats[i], &uSupport) == S_OK &&
            (uSupport & D3D11_FORMAT_SUPPORT_RENDER_TARGET))
            m_Caps.byRenderTargetFormats[i] = 1;
    }

    if (m_notify)
        m_notify->OnDeviceCaps(&m_Caps, sizeof(m_Caps));
    bResult = true;
Exit0:
    return bResult;
}

} // namespace ko_graph_dx11
