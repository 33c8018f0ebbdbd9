// Frames (pacing and presentation), clears, the viewport and the targets.
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"
#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

namespace
{

enum
{
    MAX_RENDER_TARGETS = 4,
    FRAME_WAIT_MS      = 2000, // longest wait for the GPU in BeginFrame
};

D3D11_VIEWPORT MakeViewport(float fX, float fY, float fWidth, float fHeight, float fMinZ, float fMaxZ)
{
    D3D11_VIEWPORT Viewport;
    Viewport.TopLeftX = fX;
    Viewport.TopLeftY = fY;
    Viewport.Width    = fWidth;
    Viewport.Height   = fHeight;
    Viewport.MinDepth = fMinZ;
    Viewport.MaxDepth = fMaxZ;
    return Viewport;
}

// 1: a multisampled view; 0: a single-sample one; -1: no view.
int Multisampled(ID3D11RenderTargetView* pView)
{
    if (!pView)
        return -1;
    D3D11_RENDER_TARGET_VIEW_DESC Desc;
    pView->GetDesc(&Desc);
    return Desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMS ||
           Desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
}

int Multisampled(ID3D11DepthStencilView* pView)
{
    if (!pView)
        return -1;
    D3D11_DEPTH_STENCIL_VIEW_DESC Desc;
    pView->GetDesc(&Desc);
    return Desc.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMS ||
           Desc.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY;
}

// Direct3D binds targets together only with one sample count; every
// multisampled object of the device has the same four samples, so it is
// enough that all are multisampled or none is.
bool SameSampleCount(ID3D11RenderTargetView* const* ppViews, UINT uViews, ID3D11DepthStencilView* pDepth)
{
    int nFirst = Multisampled(pDepth);
    for (UINT i = 0; i < uViews; ++i)
    {
        const int nView = Multisampled(ppViews[i]);
        if (nView < 0)
            continue;
        if (nFirst >= 0 && nView != nFirst)
            return false;
        nFirst = nView;
    }
    return true;
}

// The top level's sides of a view's 2D texture (every target view of the
// device shows level 0); false for no view.
bool ViewSize(ID3D11View* pView, UINT& ruWidth, UINT& ruHeight)
{
    if (!pView)
        return false;
    CComRef<ID3D11Resource> Resource;
    pView->GetResource(Resource.Put());
    D3D11_RESOURCE_DIMENSION eDimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (Resource)
        Resource->GetType(&eDimension);
    if (eDimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return false;
    D3D11_TEXTURE2D_DESC Desc;
    static_cast<ID3D11Texture2D*>(Resource.Get())->GetDesc(&Desc);
    ruWidth  = Desc.Width;
    ruHeight = Desc.Height;
    return true;
}

// Direct3D drops a binding of targets whose sides differ, leaving what was
// bound: refused here instead of answering true for targets never bound.
bool SameSize(ID3D11RenderTargetView* const* ppViews, UINT uViews, ID3D11DepthStencilView* pDepth)
{
    UINT uWidth = 0, uHeight = 0, uViewWidth = 0, uViewHeight = 0;
    bool bFirst = !ViewSize(pDepth, uWidth, uHeight);
    for (UINT i = 0; i < uViews; ++i)
    {
        if (!ViewSize(ppViews[i], uViewWidth, uViewHeight))
            continue;
        if (!bFirst && (uViewWidth != uWidth || uViewHeight != uHeight))
            return false;
        uWidth  = uViewWidth;
        uHeight = uViewHeight;
        bFirst  = false;
    }
    return true;
}

} // namespace

bool CRenderDeviceD3D11::BeginFrame(INT nCurThreadProcess)
{
    m_ThreadCheck.Check("BeginFrame");
    KO_FUNCTION("CRenderDeviceD3D11::BeginFrame");
    bool        bResult = false;
    HRESULT     hr      = S_OK;
    UINT        uData   = 0;
    const DWORD dwStart = Platform().pfnTimeGetTime();
    DWORD       dwNow   = dwStart;

    // The threaded path's Presents are acted on one frame later: here, or
    // in the next EndFrame. The thread's figures end the frame's record.
    if (m_pSubmit)
    {
        _TakePresentResults();
        SubmitFigures Figures = m_pSubmit->Queue().TakeFigures();
        m_Stats.m_Frame.uSubmitChunks            = Figures.uChunks;
        m_Stats.m_Frame.uSubmitWaits             = Figures.uWaits;
        m_Stats.m_Frame.uSubmitWaitMicroseconds  = Figures.uWaitMicroseconds;
        m_Stats.m_Frame.uSubmitBusyMicroseconds  = Figures.uBusyMicroseconds;
    }
    // Every call begins a frame of the statistics, refused or not.
    m_Stats.NextFrame();

    // Nothing is shown while occluded: no reason to wait for the GPU.
    if (m_bOccluded)
        return true;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 713);
    LOG_PROCESS_ERROR_AT((nCurThreadProcess >= 0) && (nCurThreadProcess < 2), 714);
    LOG_PROCESS_ERROR_AT(m_pQueryPerf[nCurThreadProcess], 715);
    if (m_pSubmit)
    {
        _PaceSubmission((UINT)nCurThreadProcess);
        _BeginGpuFrame();
        bResult = true;
        goto Exit0;
    }

    // The query was ended at the start of the frame before last: the CPU
    // stays at most two frames ahead. Polled without sleeping; an error ends
    // the wait like the signal.
    do
    {
        dwNow = Platform().pfnTimeGetTime();
        if (dwNow - dwStart > FRAME_WAIT_MS)
            break;
        hr = m_pD3DImmediateContext->GetData(m_pQueryPerf[nCurThreadProcess], &uData, sizeof(uData), 0);
    } while (hr == S_FALSE);
    m_pD3DImmediateContext->End(m_pQueryPerf[nCurThreadProcess]);
    // Up to the last poll's start: the clock is read no more often for it.
    m_Stats.m_Frame.uWaitMilliseconds = dwNow - dwStart;
    _BeginGpuFrame();

    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::EndFrame()
{
    m_ThreadCheck.Check("EndFrame");
    KO_FUNCTION("CRenderDeviceD3D11::EndFrame");
    HRESULT hr = S_OK;

    if (m_pSubmit)
        _TakePresentResults();
    LOG_PROCESS_ERROR_AT(m_pD3DSwapChain, 738);

    // The overlay belongs to the frame, and so does its GPU time.
    if (m_Options.uHud && !m_bOccluded)
        _DrawOverlay();
    if (m_Options.MeasuresGpuTime())
        m_GpuTimer.EndFrame(_DirectContext());
    if (m_pSubmit)
    {
        // The thread presents; the result comes back to the next BeginFrame
        // or EndFrame.
        IDXGISwapChain*    pSwapChain = m_pD3DSwapChain;
        UINT               uInterval  = (m_bVSync && !m_bOccluded) ? 1 : 0;
        UINT               uFlags     = m_bOccluded ? DXGI_PRESENT_TEST : 0;
        UINT               uFrame     = m_Stats.m_Frame.uFrame;
        CRenderDeviceD3D11* pDevice   = this;
        pSwapChain->AddRef();
        m_pSubmit->Queue().Emit([=](SubmitTarget& rTarget) {
            if (!rTarget.pContext)
            {
                pSwapChain->Release();
                return;
            }
            HRESULT hrPresent = pSwapChain->Present(uInterval, uFlags);
            pSwapChain->Release();
            UINT uDone = pDevice->m_uPresentsDone.load(std::memory_order_relaxed);
            pDevice->m_aPresentResults[uDone % PRESENT_RESULTS] = {hrPresent, uFrame};
            pDevice->m_uPresentsDone.store(uDone + 1, std::memory_order_release);
        });
        m_pSubmit->Queue().Flush();
        _CopyInfoQueue();
        return;
    }

    hr = m_pD3DSwapChain->Present((m_bVSync && !m_bOccluded) ? 1 : 0, m_bOccluded ? DXGI_PRESENT_TEST : 0);
    _CopyInfoQueue();
    _OnPresentResult(hr, m_Stats.m_Frame);
Exit0:
    return;
}

void CRenderDeviceD3D11::_OnPresentResult(HRESULT hr, const RenderDeviceStatsDX& rFigures)
{
    KO_FUNCTION("CRenderDeviceD3D11::EndFrame");
    HRESULT hrReason = S_OK;

    if (hr == DXGI_STATUS_OCCLUDED)
    {
        // A hidden or minimised window: frames only test-present until it
        // shows again, and BeginFrame stops waiting meanwhile.
        m_bOccluded = true;
        return;
    }
    if (SUCCEEDED(hr))
    {
        m_bOccluded        = false;
        m_bRemovalReported = false;
        return;
    }

    m_bOccluded = true;
    switch (hr)
    {
    case DXGI_ERROR_DEVICE_REMOVED:
        hrReason = m_pD3DDevice ? m_pD3DDevice->GetDeviceRemovedReason() : S_OK;
        TraceDXError((unsigned)hr, s_pszKoFunction, 779, "Present");
        // A removed device fails every Present from now on: the reason and
        // what the frame did are told once, until a Present succeeds again.
        if (m_bRemovalReported)
            break;
        m_bRemovalReported = true;
        LogPrintf(LOG_ERROR, "Device removed, reason: %s(%s)\n", GetDXErrorString(hrReason),
                  GetDXErrorDescription(hrReason));
        CFrameStats::LogFigures(LOG_ERROR, "Device removed in", rFigures);
        break;
    case DXGI_ERROR_DEVICE_RESET:
        ResetDevice();
        break;
    case DXGI_ERROR_NONEXCLUSIVE:
        break;
    default:
        TraceDXError((unsigned)hr, s_pszKoFunction, 783, "Present");
        break;
    }
}

bool CRenderDeviceD3D11::IsOccluded()
{
    m_ThreadCheck.Check("IsOccluded");
    return m_bOccluded;
}

void CRenderDeviceD3D11::Clear(UINT uFlags, UINT uColor, float fZ, BYTE byStencil)
{
    m_ThreadCheck.Check("Clear");
    KO_FUNCTION("CRenderDeviceD3D11::Clear");
    ID3D11RenderTargetView* apRenderTargetView[MAX_RENDER_TARGETS] = {};
    ID3D11DepthStencilView* pDepthStencilView                      = nullptr;
    UINT                    uClearFlags                            = 0;

    if (m_nRenderTargetCount > MAX_RENDER_TARGETS)
        m_nRenderTargetCount = MAX_RENDER_TARGETS;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 2798);
    LOG_PROCESS_ERROR_AT(m_pDepthStencilView, 2799);

    m_pD3DImmediateContext->OMGetRenderTargets(m_nRenderTargetCount, apRenderTargetView, &pDepthStencilView);

    if (uFlags & CLEAR_TARGET)
    {
        LOG_PROCESS_ERROR_AT(apRenderTargetView[0], 2805);
        const FLOAT afColor[4] = {
            (float)((uColor >> 16) & 0xFF) / 255.0f,
            (float)((uColor >> 8) & 0xFF) / 255.0f,
            (float)(uColor & 0xFF) / 255.0f,
            (float)((uColor >> 24) & 0xFF) / 255.0f,
        };
        m_pD3DImmediateContext->ClearRenderTargetView(apRenderTargetView[0], afColor);
        // Further targets of a multiple-target setup always start transparent black.
        const FLOAT afBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (UINT i = 1; i < m_nRenderTargetCount; ++i)
        {
            if (apRenderTargetView[i])
                m_pD3DImmediateContext->ClearRenderTargetView(apRenderTargetView[i], afBlack);
        }
    }

    if (uFlags & (CLEAR_ZBUFFER | CLEAR_STENCIL))
    {
        LOG_PROCESS_ERROR_AT(pDepthStencilView, 2824);
        if (uFlags & CLEAR_ZBUFFER)
            uClearFlags |= D3D11_CLEAR_DEPTH;
        if (uFlags & CLEAR_STENCIL)
            uClearFlags |= D3D11_CLEAR_STENCIL;
        m_pD3DImmediateContext->ClearDepthStencilView(pDepthStencilView, uClearFlags, fZ, byStencil);
    }

Exit0:
    for (ID3D11RenderTargetView*& rpView : apRenderTargetView)
        KO_RELEASE(rpView);
    KO_RELEASE(pDepthStencilView);
    m_nRenderTargetCount = 1;
}

void CRenderDeviceD3D11::SetViewport(INT nX, INT nY, UINT uWidth, UINT uHeight, float fMinZ, float fMaxZ)
{
    m_ThreadCheck.Check("SetViewport");
    KO_FUNCTION("CRenderDeviceD3D11::SetViewport");
    D3D11_VIEWPORT Viewport;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3161);
    Viewport = MakeViewport((float)nX, (float)nY, (float)uWidth, (float)uHeight, fMinZ, fMaxZ);
    m_pD3DImmediateContext->RSSetViewports(1, &Viewport);
Exit0:
    return;
}

bool CRenderDeviceD3D11::SetRenderTarget(UINT uColor0, UINT uDepth, UINT uColor1, UINT uColor2, UINT uColor3)
{
    m_ThreadCheck.Check("SetRenderTarget");
    KO_FUNCTION("CRenderDeviceD3D11::SetRenderTarget");
    bool                    bResult                                = false;
    ID3D11RenderTargetView* apRenderTargetView[MAX_RENDER_TARGETS] = {};
    ID3D11DepthStencilView* pDepthStencilView                      = nullptr;
    UINT                    uTargetCount                           = m_nRenderTargetCount;
    bool                    bExtraWithoutFirst                     = false;
    HWTexView               HWTex; // named as the checks print it
    D3D11_VIEWPORT          Viewport;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 2288);

    if (uColor0 == TARGET_DEFAULT)
    {
        // The back buffer alone: the extra colour IDs do not apply to it.
        // Without one (no window side, or lost after a failed resize) there
        // is nothing to draw into: refused rather than bound empty.
        LOG_PROCESS_ERROR(m_pRenderTargetView);
        apRenderTargetView[0] = m_pRenderTargetView;
        Viewport = MakeViewport(0.0f, 0.0f, (float)m_SwapChainDesc.BufferDesc.Width,
                                (float)m_SwapChainDesc.BufferDesc.Height, 0.0f, 1.0f);
    }
    else
    {
        HWTex = _GetTexture(uColor0);
        LOG_PROCESS_ERROR_AT(!HWTex.IsNull(), 2304);
        apRenderTargetView[0] = HWTex.pRTV;
        Viewport = MakeViewport(0.0f, 0.0f, (float)(INT)HWTex.width, (float)(INT)HWTex.height, 0.0f, 1.0f);

        const UINT auExtra[MAX_RENDER_TARGETS - 1] = {uColor1, uColor2, uColor3};
        for (UINT i = 0; i < MAX_RENDER_TARGETS - 1; ++i)
        {
            if (auExtra[i] == TARGET_NONE)
                continue;
            HWTex = _GetTexture(auExtra[i]);
            if (HWTex.IsNull())
                continue;
            apRenderTargetView[i + 1] = HWTex.pRTV;
            uTargetCount              = i + 2;
        }
        // Further colour targets behind a colour target 0 without a colour
        // view (a depth texture): Wine's Direct3D faults on the next draw
        // when no depth view is bound with them. Not bound at all.
        bExtraWithoutFirst = !apRenderTargetView[0] && (apRenderTargetView[1] || apRenderTargetView[2] ||
                                                        apRenderTargetView[3]);
        LOG_PROCESS_ERROR(!bExtraWithoutFirst);
    }

    if (uDepth == TARGET_DEFAULT)
    {
        pDepthStencilView = m_pDepthStencilView;
    }
    else if (uDepth != TARGET_NO_DEPTH)
    {
        HWTex = _GetTexture(uDepth);
        LOG_PROCESS_ERROR_AT(!HWTex.IsNull(), 2349);
        pDepthStencilView = HWTex.pDSV;
    }

    LOG_PROCESS_ERROR_TEXT_AT(SameSampleCount(apRenderTargetView, MAX_RENDER_TARGETS, pDepthStencilView),
                              "_SameSampleCount(apRenderTargetView, MAX_RENDER_TARGETS, pDepthStencilView)", __LINE__);
    LOG_PROCESS_ERROR_TEXT_AT(SameSize(apRenderTargetView, MAX_RENDER_TARGETS, pDepthStencilView),
                              "_SameSize(apRenderTargetView, MAX_RENDER_TARGETS, pDepthStencilView)", __LINE__);

    // Clear fetches as many targets as were bound here. The views stay the
    // texture table's: the context takes its own references.
    m_nRenderTargetCount = uTargetCount;
    m_pD3DImmediateContext->RSSetViewports(1, &Viewport);
    m_pD3DImmediateContext->OMSetRenderTargets(MAX_RENDER_TARGETS, apRenderTargetView, pDepthStencilView);
    bResult = true;
Exit0:
    return bResult;
}

} // namespace ko_graph_dx11
