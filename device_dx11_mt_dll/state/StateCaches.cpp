// Commits of the pending states: each dirty descriptor finds (or creates)
// its cached state object, which is bound only when it is not bound already.
// The records of what is bound are forgotten in one place, _ResetBindings.
#include "device/RenderDeviceD3D11.h"

#include <string.h>

#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "state/StateKeys.h"

namespace ko_graph_dx11
{

namespace
{

// The key is the quick test; the descriptor decides.
template <typename TEntry>
INT FindEntry(const CStateCache<TEntry>& rCache, UINT64 uKey, const TEntry& rState)
{
    for (UINT i = 0; i < rCache.m_uCount; ++i)
    {
        const TEntry& rEntry = rCache.m_pEntries[i];
        if (rEntry.uKey == uKey && SameDesc(rEntry.Desc, rState.Desc))
            return (INT)i;
    }
    return -1;
}

template <typename TEntry>
INT FindEntry(const CStateCache<TEntry>& rCache, UINT uKey1, UINT64 uKey2, const TEntry& rState)
{
    for (UINT i = 0; i < rCache.m_uCount; ++i)
    {
        const TEntry& rEntry = rCache.m_pEntries[i];
        if (rEntry.uKey1 == uKey1 && rEntry.uKey2 == uKey2 && SameDesc(rEntry.Desc, rState.Desc))
            return (INT)i;
    }
    return -1;
}

// Appends a copy of rState and makes its object from the copy's descriptor:
// the index of the new entry, -1 when the cache cannot grow; rhr is the
// creation's result. A refused description keeps its entry, without an
// object, so that it is not tried again. A new object is named after its
// group and entry ("blend state #3") and counted in ruCreated.
template <typename TEntry, typename TDesc, typename TObject>
INT AppendEntry(CStateCache<TEntry>& rCache, const TEntry& rState, ID3D11Device* pDevice,
                HRESULT (STDMETHODCALLTYPE ID3D11Device::*pfnCreate)(const TDesc*, TObject**), HRESULT& rhr,
                const char* pszGroup, UINT& ruCreated)
{
    INT nEntry = rCache.Append(rState);
    if (nEntry < 0)
        return -1;
    TEntry& rEntry = rCache.m_pEntries[nEntry];
    rEntry.pObject = nullptr;
    rhr = (pDevice->*pfnCreate)(&rEntry.Desc, &rEntry.pObject);
    if (FAILED(rhr))
        rEntry.pObject = nullptr;
    if (rEntry.pObject)
    {
        SetDebugName(rEntry.pObject, "%s #%d", pszGroup, nEntry);
        ++ruCreated;
    }
    return nEntry;
}

} // namespace

void CRenderDeviceD3D11::_CommitRenderStates()
{
    // A flag is lowered before its commit: a failed commit waits for the
    // host's next change of that group.
    if (m_BlendGroup.m_bDirty)
    {
        m_BlendGroup.m_bDirty = false;
        SetBlendState(&m_BlendGroup.m_Pending);
    }
    if (m_RasterGroup.m_bDirty)
    {
        m_RasterGroup.m_bDirty = false;
        SetRasterState(&m_RasterGroup.m_Pending);
    }
    if (m_DepthGroup.m_bDirty)
    {
        m_DepthGroup.m_bDirty = false;
        SetDepthState(&m_DepthGroup.m_Pending, m_DepthGroup.m_byStencilRef);
    }
}

bool CRenderDeviceD3D11::SetBlendState(const BlendState* pNewState)
{
    KO_FUNCTION("CRenderDeviceD3D11::SetBlendState");
    bool    bResult = false;
    UINT64  uKey    = 0;
    INT     nEntry  = -1;
    HRESULT hr      = S_OK;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3265);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3266);
    LOG_PROCESS_ERROR_AT(pNewState, 3267);

    uKey   = BlendKey(pNewState->Desc);
    nEntry = FindEntry(m_BlendGroup.m_Cache, uKey, *pNewState);
    if (nEntry < 0)
    {
        nEntry = AppendEntry(m_BlendGroup.m_Cache, *pNewState, m_pD3DDevice, &ID3D11Device::CreateBlendState, hr,
                              "blend state", m_Stats.m_Frame.uBlendStatesCreated);
        LOG_PROCESS_ERROR(nEntry >= 0);
        m_BlendGroup.m_Cache.m_pEntries[nEntry].uKey = uKey;
        LOG_COM_PROCESS_ERROR_AT(hr, "CreateBlendState", 3281);
    }
    // A refused description keeps the last good state on the context.
    LOG_PROCESS_ERROR(m_BlendGroup.m_Cache.m_pEntries[nEntry].pObject);
    if (nEntry != m_BlendGroup.m_nBound)
    {
        m_BlendGroup.m_nBound = nEntry;
        ++m_Stats.m_Frame.uBlendStateBinds;
        m_pD3DImmediateContext->OMSetBlendState(m_BlendGroup.m_Cache.m_pEntries[nEntry].pObject, nullptr, 0xFFFFFFFF);
    }
    bResult = true;
Exit0:
    return bResult;
}

bool CRenderDeviceD3D11::SetRasterState(const RasterState* pNewState)
{
    KO_FUNCTION("CRenderDeviceD3D11::SetRasterState");
    bool         bResult = false;
    RasterState  Override;
    BOOL         bMultisample = m_nMsaaQualityLevels ? TRUE : FALSE;
    UINT         uKey1  = 0;
    UINT64       uKey2  = 0;
    INT          nEntry = -1;
    RasterState* pEntry = nullptr;
    HRESULT      hr     = S_OK;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3305);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3306);
    LOG_PROCESS_ERROR_AT(pNewState, 3307);

    // A multisampled back buffer is rasterized multisampled whatever the
    // host set; the pending record keeps the host's value.
    if (pNewState->Desc.MultisampleEnable != bMultisample)
    {
        Override                        = *pNewState;
        Override.Desc.MultisampleEnable = bMultisample;
        pNewState                       = &Override;
    }

    RasterKey(pNewState->Desc, uKey1, uKey2);
    nEntry = FindEntry(m_RasterGroup.m_Cache, uKey1, uKey2, *pNewState);
    if (nEntry < 0)
    {
        nEntry = AppendEntry(m_RasterGroup.m_Cache, *pNewState, m_pD3DDevice, &ID3D11Device::CreateRasterizerState,
                             hr, "rasterizer state", m_Stats.m_Frame.uRasterStatesCreated);
        LOG_PROCESS_ERROR(nEntry >= 0);
        pEntry        = &m_RasterGroup.m_Cache.m_pEntries[nEntry];
        pEntry->uKey1 = uKey1;
        pEntry->uKey2 = uKey2;
        LOG_COM_PROCESS_ERROR_AT(hr, "CreateRasterizerState", 3330);
    }
    LOG_PROCESS_ERROR(m_RasterGroup.m_Cache.m_pEntries[nEntry].pObject);
    if (nEntry != m_RasterGroup.m_nBound)
    {
        m_RasterGroup.m_nBound = nEntry;
        ++m_Stats.m_Frame.uRasterStateBinds;
        m_pD3DImmediateContext->RSSetState(m_RasterGroup.m_Cache.m_pEntries[nEntry].pObject);
    }
    bResult = true;
Exit0:
    return bResult;
}

bool CRenderDeviceD3D11::SetDepthState(const DepthState* pNewState, BYTE byStencilRef)
{
    KO_FUNCTION("CRenderDeviceD3D11::SetDepthState");
    bool    bResult = false;
    UINT64  uKey    = 0;
    INT     nEntry  = -1;
    HRESULT hr      = S_OK;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3352);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3353);
    LOG_PROCESS_ERROR_AT(pNewState, 3354);

    uKey   = DepthKey(pNewState->Desc);
    nEntry = FindEntry(m_DepthGroup.m_Cache, uKey, *pNewState);
    if (nEntry < 0)
    {
        nEntry = AppendEntry(m_DepthGroup.m_Cache, *pNewState, m_pD3DDevice, &ID3D11Device::CreateDepthStencilState,
                             hr, "depth-stencil state", m_Stats.m_Frame.uDepthStatesCreated);
        LOG_PROCESS_ERROR(nEntry >= 0);
        m_DepthGroup.m_Cache.m_pEntries[nEntry].uKey = uKey;
        LOG_COM_PROCESS_ERROR_AT(hr, "CreateDepthStencilState", 3368);
    }
    LOG_PROCESS_ERROR(m_DepthGroup.m_Cache.m_pEntries[nEntry].pObject);
    if (nEntry != m_DepthGroup.m_nBound || byStencilRef != m_DepthGroup.m_byBoundStencilRef)
    {
        m_DepthGroup.m_nBound            = nEntry;
        m_DepthGroup.m_byBoundStencilRef = byStencilRef;
        ++m_Stats.m_Frame.uDepthStateBinds;
        m_pD3DImmediateContext->OMSetDepthStencilState(m_DepthGroup.m_Cache.m_pEntries[nEntry].pObject,
                                                       byStencilRef);
    }
    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::SetSamplerState()
{
    // Nothing dirty, the common case: two loads instead of sixteen tests.
    UINT64 auDirty[2];
    static_assert(sizeof(auDirty) == sizeof(m_SamplerGroup.m_bDirty), "one byte per sampler slot");
    memcpy(auDirty, m_SamplerGroup.m_bDirty, sizeof(auDirty));
    if (!(auDirty[0] | auDirty[1]))
        return;
    for (UINT i = 0; i < MAX_TMU; ++i)
    {
        if (m_SamplerGroup.m_bDirty[i])
        {
            m_SamplerGroup.m_bDirty[i] = false;
            _CommitSamplerSlot(i);
        }
    }
}

void CRenderDeviceD3D11::_CommitSamplerSlot(UINT Sampler)
{
    KO_FUNCTION("CRenderDeviceD3D11::SetSamplerState");
    const SamplerState* pNewState = nullptr;
    UINT                uKey1     = 0;
    UINT64              uKey2     = 0;
    INT                 nEntry    = -1;
    SamplerState*       pEntry    = nullptr;
    HRESULT             hr        = S_OK;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3391);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3392);
    LOG_PROCESS_ERROR_AT(Sampler < MAX_TMU, 3393);
    pNewState = &m_SamplerGroup.m_Pending[Sampler];
    LOG_PROCESS_ERROR_AT(pNewState, 3394);

    SamplerKey(pNewState->Desc, uKey1, uKey2);
    nEntry = FindEntry(m_SamplerGroup.m_Cache, uKey1, uKey2, *pNewState);
    if (nEntry < 0)
    {
        nEntry = AppendEntry(m_SamplerGroup.m_Cache, *pNewState, m_pD3DDevice, &ID3D11Device::CreateSamplerState,
                             hr, "sampler state", m_Stats.m_Frame.uSamplerStatesCreated);
        LOG_PROCESS_ERROR(nEntry >= 0);
        pEntry        = &m_SamplerGroup.m_Cache.m_pEntries[nEntry];
        pEntry->uKey1 = uKey1;
        pEntry->uKey2 = uKey2;
        LOG_COM_PROCESS_ERROR_AT(hr, "CreateSamplerState", 3410);
    }
    LOG_PROCESS_ERROR(m_SamplerGroup.m_Cache.m_pEntries[nEntry].pObject);
    if (nEntry != m_SamplerGroup.m_nBound[Sampler])
    {
        m_SamplerGroup.m_nBound[Sampler] = nEntry;
        ++m_Stats.m_Frame.uSamplerStateBinds;
        m_pD3DImmediateContext->PSSetSamplers(Sampler, 1, &m_SamplerGroup.m_Cache.m_pEntries[nEntry].pObject);
    }
Exit0:
    return;
}

void CRenderDeviceD3D11::_ResetBindings()
{
    m_BlendGroup.m_nBound            = -1;
    m_RasterGroup.m_nBound           = -1;
    m_DepthGroup.m_nBound            = -1;
    m_DepthGroup.m_byBoundStencilRef = 0;
    for (INT& rnBound : m_SamplerGroup.m_nBound)
        rnBound = -1;
    for (ID3D11Buffer*& rpBound : m_ShaderConstants.m_pBound)
        rpBound = nullptr;
    for (bool& rbBound : m_ShaderConstants.m_Ring.m_bBound)
        rbBound = false; // the next draw binds the registers' windows again
    m_uTopology = 0;
    m_InputBindings.Reset();
}

void CRenderDeviceD3D11::_ReleaseStateCaches()
{
    m_BlendGroup.m_Cache.ReleaseAll();
    m_RasterGroup.m_Cache.ReleaseAll();
    m_DepthGroup.m_Cache.ReleaseAll();
    m_SamplerGroup.m_Cache.ReleaseAll();
    _ResetBindings(); // the bound entries are gone
}

void CRenderDeviceD3D11::_ReleaseStateObjects()
{
    _ReleaseStateCaches();
    if (m_notify)
        m_notify->OnDeviceDestroyed();
}

} // namespace ko_graph_dx11
