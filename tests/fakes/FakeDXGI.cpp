#include "fakes/FakeDXGI.h"

#include <cwchar>

namespace ko_test
{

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
    m_Answers[eFormat].hr    = S_OK;
    m_Answers[eFormat].Modes = rModes;
}

void CFakeDXGIOutput::SetFailure(DXGI_FORMAT eFormat, HRESULT hr)
{
    m_Answers[eFormat].hr = hr;
    m_Answers[eFormat].Modes.clear();
}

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
    wcscpy(pDesc->DeviceName, L"\\\\.\\DISPLAY1");
    pDesc->AttachedToDesktop = TRUE;
    return S_OK;
}

HRESULT CFakeDXGIOutput::GetDisplayModeList(DXGI_FORMAT eFormat, UINT uFlags, UINT* puNumModes,
                                            DXGI_MODE_DESC* pDesc)
{
    if (!puNumModes)
        return DXGI_ERROR_INVALID_CALL;
    m_Calls.push_back({eFormat, uFlags, *puNumModes, pDesc != nullptr});

    auto it = m_Answers.find(eFormat);
    if (it == m_Answers.end())
    {
        *puNumModes = 0;
        return S_OK;
    }
    const Answer& rAnswer = it->second;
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
    m_Desc.AdapterLuid.LowPart  = uDeviceId;
}

CFakeDXGIAdapter::~CFakeDXGIAdapter()
{
    for (CFakeDXGIOutput* pOutput : m_Outputs)
    {
        pOutput->m_pParent = nullptr;
        pOutput->Release();
    }
}

CFakeDXGIOutput* CFakeDXGIAdapter::AddOutput()
{
    CFakeDXGIOutput* pOutput = new CFakeDXGIOutput;
    pOutput->m_pParent       = static_cast<IDXGIAdapter*>(this);
    m_Outputs.push_back(pOutput);
    return pOutput;
}

HRESULT CFakeDXGIAdapter::EnumOutputs(UINT uOutput, IDXGIOutput** ppOutput)
{
    ++m_nEnumOutputs;
    if (!ppOutput)
        return E_INVALIDARG;
    *ppOutput = nullptr;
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
        pAdapter->m_pParent = nullptr;
        pAdapter->Release();
    }
}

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
    m_hAssociatedWnd    = hWnd;
    m_uAssociationFlags = uFlags;
    return S_OK;
}

HRESULT CFakeDXGIFactory::GetWindowAssociation(HWND* phWnd)
{
    if (!phWnd)
        return E_INVALIDARG;
    *phWnd = m_hAssociatedWnd;
    return S_OK;
}

HRESULT CFakeDXGIFactory::CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**)
{ return E_NOTIMPL; }
HRESULT CFakeDXGIFactory::CreateSoftwareAdapter(HMODULE, IDXGIAdapter**)
{ return E_NOTIMPL; }

} // namespace ko_test
