/*
 * Implements DXGI objects in memory whose answers a test sets up beforehand and whose recorded
 * calls it can read afterwards. Factories own adapters and adapters own outputs: the parent keeps
 * one reference to each child, and its Enum methods hand out further ones. Children point back
 * through m_pParent, which the parent's destructor clears before it lets them go. The swap chain
 * wraps an optional real one, and injected or preset failures are returned before the real chain
 * is asked to do the work.
 */
#include "fakes/FakeDXGI.h"

#include <d3d11.h>

#include <cwchar>

namespace ko_test
{

// The refresh rate stays a fraction, as DXGI expects: 60000 and 1001 give about 59.94 Hz, which a
// whole number could not express. Scan order is fixed to progressive.
DXGI_MODE_DESC MakeModeDesc(UINT uWidth, UINT uHeight, UINT uNumerator, UINT uDenominator, DXGI_FORMAT eFormat,
                            DXGI_MODE_SCALING eScaling)
{
    DXGI_MODE_DESC Mode   = {};
    Mode.Width            = uWidth;
    Mode.Height           = uHeight;
    Mode.RefreshRate      = {uNumerator, uDenominator};
    Mode.Format           = eFormat;
    Mode.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE;
    Mode.Scaling          = eScaling;
    return Mode;
}

// --- output ------------------------------------------------------------------

void CFakeDXGIOutput::SetModes(DXGI_FORMAT eFormat, const std::vector<DXGI_MODE_DESC>& rModes)
{
    // Replaces any earlier answer for this format, including a failure. An empty list still means
    // success, with a count of zero.
    m_Answers[eFormat].hr    = S_OK;
    m_Answers[eFormat].Modes = rModes;
}

void CFakeDXGIOutput::SetFailure(DXGI_FORMAT eFormat, HRESULT hr)
{
    m_Answers[eFormat].hr = hr;
    // A stored success code would otherwise let GetDisplayModeList return the modes of an earlier
    // SetModes call.
    m_Answers[eFormat].Modes.clear();
}

// Keeps call order and duplicates, so a caller that first asks for the count and then for the
// modes makes its format appear twice.
std::vector<DXGI_FORMAT> CFakeDXGIOutput::AskedFormats() const
{
    std::vector<DXGI_FORMAT> Formats;
    for (const ModeListCall& rCall : m_Calls)
        Formats.push_back(rCall.eFormat);
    return Formats;
}

HRESULT CFakeDXGIOutput::GetDesc(DXGI_OUTPUT_DESC* pDesc)
{
    if (!pDesc)
        return E_INVALIDARG;
    *pDesc = {};
    // Unescaped, the name reads \\.\DISPLAY1. The desktop rectangle and monitor handle stay zero.
    wcscpy(pDesc->DeviceName, L"\\\\.\\DISPLAY1");
    pDesc->AttachedToDesktop = TRUE;
    return S_OK;
}

// Follows DXGI's two-step protocol. With three modes stored, a null pDesc sets the count to 3; a
// buffer for 2 gets DXGI_ERROR_MORE_DATA with nothing written and the count still 2; a buffer for
// 3 or more is filled and the count set to 3. The flags are recorded but do not filter the list.
HRESULT CFakeDXGIOutput::GetDisplayModeList(DXGI_FORMAT eFormat, UINT uFlags, UINT* puNumModes,
                                            DXGI_MODE_DESC* pDesc)
{
    if (!puNumModes)
        return DXGI_ERROR_INVALID_CALL;
    // Must come before the count is overwritten, so that the log holds the value the caller passed
    // in.
    m_Calls.push_back({eFormat, uFlags, *puNumModes, pDesc != nullptr});

    auto it = m_Answers.find(eFormat);
    // A format with no answer set is reported as supported by zero modes, not as an error.
    if (it == m_Answers.end())
    {
        *puNumModes = 0;
        return S_OK;
    }
    const Answer& rAnswer = it->second;
    // Failures leave the caller's count untouched.
    if (FAILED(rAnswer.hr))
        return rAnswer.hr;
    const UINT uCount = (UINT)rAnswer.Modes.size();
    if (!pDesc)
    {
        *puNumModes = uCount;
        return S_OK;
    }
    if (*puNumModes < uCount)
        return DXGI_ERROR_MORE_DATA;
    for (UINT i = 0; i < uCount; ++i)
        pDesc[i] = rAnswer.Modes[i];
    *puNumModes = uCount;
    return S_OK;
}

HRESULT CFakeDXGIOutput::FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*, IUnknown*)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::WaitForVBlank()
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::TakeOwnership(IUnknown*, BOOL)
{ return E_NOTIMPL; }
void CFakeDXGIOutput::ReleaseOwnership()
{}
HRESULT CFakeDXGIOutput::GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::SetGammaControl(const DXGI_GAMMA_CONTROL*)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::GetGammaControl(DXGI_GAMMA_CONTROL*)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::SetDisplaySurface(IDXGISurface*)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::GetDisplaySurfaceData(IDXGISurface*)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIOutput::GetFrameStatistics(DXGI_FRAME_STATISTICS*)
{ return E_NOTIMPL; }

// --- adapter -----------------------------------------------------------------

CFakeDXGIAdapter::CFakeDXGIAdapter(const wchar_t* pszDescription, UINT uVendorId, UINT uDeviceId,
                                   SIZE_T uDedicatedVideoMemory)
    : m_Desc()
{
    wcsncpy(m_Desc.Description, pszDescription, sizeof(m_Desc.Description) / sizeof(m_Desc.Description[0]));
    m_Desc.VendorId             = uVendorId;
    m_Desc.DeviceId             = uDeviceId;
    m_Desc.DedicatedVideoMemory = uDedicatedVideoMemory;
    // Derived from the device id, so adapters created with the same id also share a LUID.
    m_Desc.AdapterLuid.LowPart  = uDeviceId;
}

CFakeDXGIAdapter::~CFakeDXGIAdapter()
{
    for (CFakeDXGIOutput* pOutput : m_Outputs)
    {
        // Someone may still hold a reference to the output, which then outlives this adapter and
        // must not keep a dangling parent pointer.
        pOutput->m_pParent = nullptr;
        pOutput->Release();
    }
}

// The returned pointer is borrowed: the initial reference belongs to the adapter, whose destructor
// releases it.
CFakeDXGIOutput* CFakeDXGIAdapter::AddOutput()
{
    CFakeDXGIOutput* pOutput = new CFakeDXGIOutput;
    pOutput->m_pParent       = static_cast<IDXGIAdapter*>(this);
    m_Outputs.push_back(pOutput);
    return pOutput;
}

HRESULT CFakeDXGIAdapter::EnumOutputs(UINT uOutput, IDXGIOutput** ppOutput)
{
    // Counted before any check, so a loop over two outputs that runs until the end code counts
    // three calls.
    ++m_nEnumOutputs;
    if (!ppOutput)
        return E_INVALIDARG;
    *ppOutput = nullptr;
    // The end code comes from a member, and an adapter without outputs returns it already for
    // index 0.
    if (uOutput >= m_Outputs.size())
        return m_hrEnumOutputsEnd;
    *ppOutput = m_Outputs[uOutput];
    (*ppOutput)->AddRef();
    return S_OK;
}

HRESULT CFakeDXGIAdapter::GetDesc(DXGI_ADAPTER_DESC* pDesc)
{
    if (!pDesc)
        return E_INVALIDARG;
    *pDesc = m_Desc;
    return S_OK;
}

HRESULT CFakeDXGIAdapter::CheckInterfaceSupport(REFGUID, LARGE_INTEGER*)
{
    return DXGI_ERROR_UNSUPPORTED;
}

// --- factory -----------------------------------------------------------------

CFakeDXGIFactory::~CFakeDXGIFactory()
{
    for (CFakeDXGIAdapter* pAdapter : m_Adapters)
    {
        // As with outputs, the back pointer goes first because the adapter may survive the
        // factory.
        pAdapter->m_pParent = nullptr;
        pAdapter->Release();
    }
}

// The factory keeps the initial reference, so callers that want to hold the adapter longer need
// their own AddRef.
CFakeDXGIAdapter* CFakeDXGIFactory::AddAdapter(const wchar_t* pszDescription, UINT uVendorId, UINT uDeviceId,
                                               SIZE_T uDedicatedVideoMemory)
{
    CFakeDXGIAdapter* pAdapter = new CFakeDXGIAdapter(pszDescription, uVendorId, uDeviceId, uDedicatedVideoMemory);
    pAdapter->m_pParent        = static_cast<IDXGIFactory*>(this);
    m_Adapters.push_back(pAdapter);
    return pAdapter;
}

HRESULT CFakeDXGIFactory::EnumAdapters(UINT uAdapter, IDXGIAdapter** ppAdapter)
{
    ++m_nEnumAdapters;
    if (!ppAdapter)
        return E_INVALIDARG;
    *ppAdapter = nullptr;
    if (uAdapter >= m_Adapters.size())
        return m_hrEnumAdaptersEnd;
    *ppAdapter = m_Adapters[uAdapter];
    (*ppAdapter)->AddRef();
    return S_OK;
}

HRESULT CFakeDXGIFactory::MakeWindowAssociation(HWND hWnd, UINT uFlags)
{
    // Stored even when the configured result is a failure, so the request stays visible to
    // GetWindowAssociation.
    m_hAssociatedWnd    = hWnd;
    m_uAssociationFlags = uFlags;
    return m_hrMakeWindowAssociation;
}

HRESULT CFakeDXGIFactory::GetWindowAssociation(HWND* phWnd)
{
    if (!phWnd)
        return E_INVALIDARG;
    *phWnd = m_hAssociatedWnd;
    return S_OK;
}

// A swap chain of no real one: enough for the steps after its creation.
HRESULT CFakeDXGIFactory::CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain)
{
    // The descriptor is only tested for null; its contents have no effect. The new chain has no
    // real one behind it, so Present succeeds by default while GetBuffer and ResizeBuffers return
    // E_NOTIMPL. Its initial reference passes to the caller.
    if (!pDesc || !ppSwapChain)
        return E_INVALIDARG;
    *ppSwapChain = new CFakeDXGISwapChain(nullptr);
    return S_OK;
}
HRESULT CFakeDXGIFactory::CreateSoftwareAdapter(HMODULE, IDXGIAdapter**)
{ return E_NOTIMPL; }

// --- device --------------------------------------------------------------------

HRESULT CFakeDXGIDevice::GetAdapter(IDXGIAdapter** ppAdapter)
{
    // The adapter is simply the device's parent, so the result depends on what GetParent finds.
    return GetParent(__uuidof(IDXGIAdapter), (void**)ppAdapter);
}
HRESULT CFakeDXGIDevice::CreateSurface(const DXGI_SURFACE_DESC*, UINT, DXGI_USAGE, const DXGI_SHARED_RESOURCE*,
                                       IDXGISurface**)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIDevice::QueryResourceResidency(IUnknown* const*, DXGI_RESIDENCY*, UINT)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIDevice::SetGPUThreadPriority(INT)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIDevice::GetGPUThreadPriority(INT*)
{ return E_NOTIMPL; }

// --- swap chain --------------------------------------------------------------

CFakeDXGISwapChain::CFakeDXGISwapChain(IDXGISwapChain* pReal) : m_pReal(pReal)
{
    // Holds its own reference until the destructor; null is allowed and selects the mode without a
    // real chain.
    if (m_pReal)
        m_pReal->AddRef();
}

CFakeDXGISwapChain::~CFakeDXGISwapChain()
{
    if (m_pReal)
        m_pReal->Release();
}

HRESULT CFakeDXGISwapChain::Present(UINT uSyncInterval, UINT uFlags)
{
    // Logged first, so presents that go on to fail are included.
    m_Presents.push_back({uSyncInterval, uFlags});
    const HRESULT hrInjected = m_Inject ? m_Inject("Present") : S_OK;
    if (FAILED(hrInjected))
        return hrInjected;
    // Each queued result serves one call, in order, and replaces the real Present even if it is a
    // success code. An injected failure returns earlier and leaves the queue as it was.
    if (!m_PresentResults.empty())
    {
        const HRESULT hr = m_PresentResults.front();
        m_PresentResults.pop_front();
        return hr;
    }
    return m_pReal ? m_pReal->Present(uSyncInterval, uFlags) : S_OK;
}

HRESULT CFakeDXGISwapChain::GetDevice(REFIID riid, void** ppDevice)
{ return m_pReal ? m_pReal->GetDevice(riid, ppDevice) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::GetBuffer(UINT uBuffer, REFIID riid, void** ppSurface)
{
    // Cleared up front so that the failure returns below leave the caller with null.
    if (ppSurface)
        *ppSurface = nullptr;
    const HRESULT hrInjected = m_Inject ? m_Inject("GetBuffer") : S_OK;
    if (FAILED(hrInjected))
        return hrInjected;
    // Applies to every call while set, whereas m_Inject decides call by call. A success value here
    // just falls through.
    if (FAILED(m_hrGetBuffer))
        return m_hrGetBuffer;
    return m_pReal ? m_pReal->GetBuffer(uBuffer, riid, ppSurface) : E_NOTIMPL;
}
HRESULT CFakeDXGISwapChain::SetFullscreenState(BOOL bFullscreen, IDXGIOutput* pTarget)
{ return m_pReal ? m_pReal->SetFullscreenState(bFullscreen, pTarget) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::GetFullscreenState(BOOL* pbFullscreen, IDXGIOutput** ppTarget)
{ return m_pReal ? m_pReal->GetFullscreenState(pbFullscreen, ppTarget) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc)
{ return m_pReal ? m_pReal->GetDesc(pDesc) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::ResizeBuffers(UINT uBufferCount, UINT uWidth, UINT uHeight, DXGI_FORMAT eFormat,
                                          UINT uFlags)
{
    const HRESULT hrInjected = m_Inject ? m_Inject("ResizeBuffers") : S_OK;
    if (FAILED(hrInjected))
        return hrInjected;
    if (FAILED(m_hrResizeBuffers))
        return m_hrResizeBuffers;
    // Has to precede the binding check, which dereferences m_pReal.
    if (!m_pReal)
        return E_NOTIMPL;
    // Refuses the resize while the back buffer is still a bound render target, so a caller that
    // forgets to unbind it fails here without reaching the real chain.
    if (_BackBufferBound())
        return DXGI_ERROR_INVALID_CALL;
    return m_pReal->ResizeBuffers(uBufferCount, uWidth, uHeight, eFormat, uFlags);
}

// Compares buffer 0 with the resource behind every render target slot of the immediate context.
// Other kinds of binding are not examined, and the answer is false if the device or buffer cannot
// be obtained.
bool CFakeDXGISwapChain::_BackBufferBound()
{
    ID3D11Device*   pDevice     = nullptr;
    ID3D11Resource* pBackBuffer = nullptr;
    bool            bBound      = false;
    if (SUCCEEDED(m_pReal->GetDevice(__uuidof(ID3D11Device), reinterpret_cast<void**>(&pDevice))) &&
        SUCCEEDED(m_pReal->GetBuffer(0, __uuidof(ID3D11Resource), reinterpret_cast<void**>(&pBackBuffer))))
    {
        ID3D11DeviceContext* pContext = nullptr;
        pDevice->GetImmediateContext(&pContext);
        ID3D11RenderTargetView* apViews[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
        // Adds a reference to each view it returns and leaves empty slots null.
        pContext->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, apViews, nullptr);
        for (ID3D11RenderTargetView* pView : apViews)
        {
            if (!pView)
                continue;
            ID3D11Resource* pResource = nullptr;
            pView->GetResource(&pResource);
            // No early exit on a match, because the remaining views still have to be released.
            bBound = bBound || pResource == pBackBuffer;
            pResource->Release();
            pView->Release();
        }
        pContext->Release();
    }
    // Outside the block above because the device may have been obtained when the buffer was not.
    // Dropping this reference also matters to ResizeBuffers, which fails in DXGI while back buffer
    // references are outstanding.
    if (pBackBuffer)
        pBackBuffer->Release();
    if (pDevice)
        pDevice->Release();
    return bBound;
}
HRESULT CFakeDXGISwapChain::ResizeTarget(const DXGI_MODE_DESC* pTargetMode)
{ return m_pReal ? m_pReal->ResizeTarget(pTargetMode) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::GetContainingOutput(IDXGIOutput** ppOutput)
{ return m_pReal ? m_pReal->GetContainingOutput(ppOutput) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::GetFrameStatistics(DXGI_FRAME_STATISTICS* pStats)
{ return m_pReal ? m_pReal->GetFrameStatistics(pStats) : E_NOTIMPL; }
HRESULT CFakeDXGISwapChain::GetLastPresentCount(UINT* puLastPresentCount)
{ return m_pReal ? m_pReal->GetLastPresentCount(puLastPresentCount) : E_NOTIMPL; }

} // namespace ko_test
