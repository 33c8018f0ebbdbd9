// A DXGI factory, adapters and outputs that stand for a machine Wine cannot
// show: any vendor, memory and outputs, any mode lists and failures. Build
// the machine through the factory (AddAdapter, then AddOutput and SetModes);
// the factory owns what it made. Every method not listed answers E_NOTIMPL.
#pragma once

#include <dxgi.h>

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "fakes/FakePrivateData.h"
#include "fakes/FakeUnknown.h"

namespace ko_test
{

inline SIZE_T MiB(SIZE_T uMegabytes)
{
    return uMegabytes << 20;
}

// IDXGIObject: private data kept by GUID; GetParent answers the parent set
// (not owned).
template <typename TInterface>
class CFakeDXGIObject : public CFakeUnknown<TInterface>
{
public:
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT uSize, const void* pData) override
    {
        return m_PrivateData.Set(guid, uSize, pData);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* puSize, void* pData) override
    {
        return m_PrivateData.Get(guid, puSize, pData);
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** ppParent) override
    {
        if (!ppParent)
            return E_POINTER;
        *ppParent = nullptr;
        return m_pParent ? m_pParent->QueryInterface(riid, ppParent) : E_NOINTERFACE;
    }

    IUnknown*        m_pParent = nullptr;
    CFakePrivateData m_PrivateData;
};

// An output whose mode list is given per format. A format without an answer
// lists no mode (S_OK, count 0), as DXGI does for a format it cannot show.
class CFakeDXGIOutput : public CFakeDXGIObject<IDXGIOutput>
{
public:
    void SetModes(DXGI_FORMAT eFormat, const std::vector<DXGI_MODE_DESC>& rModes);
    // Every call for eFormat fails with hr (DXGI_ERROR_NOT_FOUND,
    // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, ...).
    void SetFailure(DXGI_FORMAT eFormat, HRESULT hr);

    // Every GetDisplayModeList call, in order.
    struct ModeListCall
    {
        DXGI_FORMAT eFormat;
        UINT        uFlags;
        UINT        uCount; // the count passed in
        bool        bBuffer;
    };
    std::vector<ModeListCall> m_Calls;
    std::vector<DXGI_FORMAT>  AskedFormats() const;

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* pDesc) override;
    // Like DXGI: no buffer gives the count; a buffer too small gives
    // DXGI_ERROR_MORE_DATA and nothing written.
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT eFormat, UINT uFlags, UINT* puNumModes,
                                                 DXGI_MODE_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*, IUnknown*) override;
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override;
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, BOOL) override;
    void STDMETHODCALLTYPE    ReleaseOwnership() override;
    HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) override;
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL*) override;
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL*) override;
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface*) override;
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface*) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override;

private:
    struct Answer
    {
        HRESULT                     hr = S_OK;
        std::vector<DXGI_MODE_DESC> Modes;
    };
    std::map<DXGI_FORMAT, Answer> m_Answers;
};

class CFakeDXGIAdapter : public CFakeDXGIObject<IDXGIAdapter>
{
public:
    CFakeDXGIAdapter(const wchar_t* pszDescription, UINT uVendorId, UINT uDeviceId, SIZE_T uDedicatedVideoMemory);

    // A new output, owned by the adapter, listed after the earlier ones.
    CFakeDXGIOutput* AddOutput();

    DXGI_ADAPTER_DESC              m_Desc;
    std::vector<CFakeDXGIOutput*>  m_Outputs;
    // EnumOutputs past the last output.
    HRESULT                        m_hrEnumOutputsEnd = DXGI_ERROR_NOT_FOUND;
    UINT                           m_nEnumOutputs     = 0;

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT uOutput, IDXGIOutput** ppOutput) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override;

protected:
    ~CFakeDXGIAdapter() override;
};

class CFakeDXGIFactory : public CFakeDXGIObject<IDXGIFactory>
{
public:
    // A new adapter, owned by the factory, enumerated after the earlier ones.
    CFakeDXGIAdapter* AddAdapter(const wchar_t* pszDescription, UINT uVendorId, UINT uDeviceId,
                                 SIZE_T uDedicatedVideoMemory);

    std::vector<CFakeDXGIAdapter*> m_Adapters;
    // EnumAdapters past the last adapter.
    HRESULT                        m_hrEnumAdaptersEnd = DXGI_ERROR_NOT_FOUND;
    UINT                           m_nEnumAdapters     = 0;
    HWND                           m_hAssociatedWnd    = nullptr;
    UINT                           m_uAssociationFlags = 0;
    HRESULT                        m_hrMakeWindowAssociation = S_OK;

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT uAdapter, IDXGIAdapter** ppAdapter) override;
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND hWnd, UINT uFlags) override;
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* phWnd) override;
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**) override;
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) override;

protected:
    ~CFakeDXGIFactory() override;
};

// The DXGI side of a fake Direct3D device: GetParent answers the adapter set
// as parent (E_NOINTERFACE without one); the rest E_NOTIMPL.
class CFakeDXGIDevice : public CFakeDXGIObject<IDXGIDevice>
{
public:
    HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** ppAdapter) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(const DXGI_SURFACE_DESC*, UINT, DXGI_USAGE, const DXGI_SHARED_RESOURCE*,
                                            IDXGISurface**) override;
    HRESULT STDMETHODCALLTYPE QueryResourceResidency(IUnknown* const*, DXGI_RESIDENCY*, UINT) override;
    HRESULT STDMETHODCALLTYPE SetGPUThreadPriority(INT) override;
    HRESULT STDMETHODCALLTYPE GetGPUThreadPriority(INT*) override;
};

// A swap chain in front of a real one (or of none): every call goes to the
// real swap chain, except the Present results a test queues, which are
// answered in order without presenting. Every Present is recorded. Without
// a real swap chain an unqueued Present answers S_OK and the rest E_NOTIMPL.
// ResizeBuffers keeps Windows' rule that Wine lacks: it fails with
// DXGI_ERROR_INVALID_CALL while the device's context has a view of the back
// buffer bound (the context holds a reference to it).
class CFakeDXGISwapChain : public CFakeDXGIObject<IDXGISwapChain>
{
public:
    // Holds a reference on pReal (which may be null).
    explicit CFakeDXGISwapChain(IDXGISwapChain* pReal);

    IDXGISwapChain* Real() const { return m_pReal; }

    struct PresentCall
    {
        UINT uSyncInterval;
        UINT uFlags;
    };
    std::vector<PresentCall> m_Presents;
    std::deque<HRESULT>      m_PresentResults;
    // A failure set here is answered instead of asking the real swap chain.
    HRESULT m_hrResizeBuffers = S_OK;
    HRESULT m_hrGetBuffer     = S_OK;
    // Asked first by Present, GetBuffer and ResizeBuffers with the call's
    // name: a failure it answers is returned without reaching the real one.
    std::function<HRESULT(const char* pszCall)> m_Inject;

    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** ppDevice) override;
    HRESULT STDMETHODCALLTYPE Present(UINT uSyncInterval, UINT uFlags) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT uBuffer, REFIID riid, void** ppSurface) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL bFullscreen, IDXGIOutput* pTarget) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* pbFullscreen, IDXGIOutput** ppTarget) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT uBufferCount, UINT uWidth, UINT uHeight, DXGI_FORMAT eFormat,
                                            UINT uFlags) override;
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* pTargetMode) override;
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** ppOutput) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* pStats) override;
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* puLastPresentCount) override;

protected:
    ~CFakeDXGISwapChain() override;

private:
    bool _BackBufferBound();

    IDXGISwapChain* m_pReal;
};

// A mode as DXGI lists it.
DXGI_MODE_DESC MakeModeDesc(UINT uWidth, UINT uHeight, UINT uNumerator, UINT uDenominator,
                            DXGI_FORMAT eFormat = DXGI_FORMAT_R8G8B8A8_UNORM,
                            DXGI_MODE_SCALING eScaling = DXGI_MODE_SCALING_UNSPECIFIED);

} // namespace ko_test
