// Commits of the pending states: each dirty descriptor finds (or creates)
// its cached state object, which is bound only when it is not bound already.
// The four groups share one commit, _CommitState.
// The records of what is bound are forgotten in one place, _ResetBindings.
#include "device/RenderDeviceD3D11.h"

#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "state/StateKeys.h"

namespace ko_graph_dx11
{

// What a group's commit reports, under the names and lines the log
// promises, and which of the frame's figures it adds to.
struct CStateCommit
{
    const char* pszFunction; // the qualified name in the log
    const char* pszCall;     // the creation call, as traced
    const char* pszGroup;    // the objects' debug name, before the entry
    int         nDeviceLine;
    int         nContextLine;
    int         nSlotLine;   // 0: the group has no slots
    int         nStateLine;
    int         nCreateLine;
    const char* pszNoObject; // the check of an entry whose creation was refused
    UINT RenderDeviceStatsDX::*puCreated;
    UINT RenderDeviceStatsDX::*puBinds;
};

namespace
{

// Per group: qualified name, creation call, debug name; the lines of the
// device, context, slot and record checks and of the creation's trace; the
// check of an entry without an object; the frame's figures.
const CStateCommit s_BlendCommit = {"ko_graph_dx11::CRenderDeviceD3D11::SetBlendState",
                                    "CreateBlendState",
                                    "blend state",
                                    3265, 3266, 0, 3267, 3281,
                                    "m_BlendGroup.m_Cache.m_pEntries[nEntry].pObject",
                                    &RenderDeviceStatsDX::uBlendStatesCreated,
                                    &RenderDeviceStatsDX::uBlendStateBinds};
const CStateCommit s_RasterCommit = {"ko_graph_dx11::CRenderDeviceD3D11::SetRasterState",
                                     "CreateRasterizerState",
                                     "rasterizer state",
                                     3305, 3306, 0, 3307, 3330,
                                     "m_RasterGroup.m_Cache.m_pEntries[nEntry].pObject",
                                     &RenderDeviceStatsDX::uRasterStatesCreated,
                                     &RenderDeviceStatsDX::uRasterStateBinds};
const CStateCommit s_DepthCommit = {"ko_graph_dx11::CRenderDeviceD3D11::SetDepthState",
                                    "CreateDepthStencilState",
                                    "depth-stencil state",
                                    3352, 3353, 0, 3354, 3368,
                                    "m_DepthGroup.m_Cache.m_pEntries[nEntry].pObject",
                                    &RenderDeviceStatsDX::uDepthStatesCreated,
                                    &RenderDeviceStatsDX::uDepthStateBinds};
const CStateCommit s_SamplerCommit = {"ko_graph_dx11::CRenderDeviceD3D11::SetSamplerState",
                                      "CreateSamplerState",
                                      "sampler state",
                                      3391, 3392, 3393, 3394, 3410,
                                      "m_SamplerGroup.m_Cache.m_pEntries[nEntry].pObject",
                                      &RenderDeviceStatsDX::uSamplerStatesCreated,
                                      &RenderDeviceStatsDX::uSamplerStateBinds};

// A group's key, one part or two (uNarrow 0 for the one-part keys).
struct CStateKey
{
    UINT64 uWide;
    UINT   uNarrow;

    bool operator==(const CStateKey& rOther) const { return uWide == rOther.uWide && uNarrow == rOther.uNarrow; }
};

// The index's hash of a key and of what the key drops (uDropped): Fibonacci
// hashing, whose top bits (which choose the slot) depend on every bit given;
// one multiplication, so that the hash adds little to the lookup's chain of
// dependent steps.
UINT HashKey(const CStateKey& rKey, UINT64 uDropped)
{
    const UINT64 u = rKey.uWide ^ (((UINT64)rKey.uNarrow << 32) | rKey.uNarrow) ^ uDropped;
    return (UINT)((u * 0x9E3779B97F4A7C15ull) >> 32);
}

// What a key drops that hosts do vary, so that descriptions that differ only
// there still get slots of their own: the rasterizer key's high depth-bias
// bits, the sampler key's green, blue and alpha border components.
template <typename TEntry>
UINT64 DroppedBits(const TEntry&)
{
    return 0;
}
template <>
UINT64 DroppedBits(const RasterState& rState)
{
    return (UINT64)((UINT)rState.Desc.DepthBias >> 23) << 40;
}
template <>
UINT64 DroppedBits(const SamplerState& rState)
{
    const FLOAT* pfBorder = rState.Desc.BorderColor;
    return (((UINT64)FloatBits(pfBorder[1]) << 32) | FloatBits(pfBorder[2])) ^ ((UINT64)FloatBits(pfBorder[3]) << 16);
}

// Per group: the key of a description, the key an entry stores, the
// creation of an entry's object and its binding.
CStateKey KeyOf(const BlendState& rState)
{
    return {BlendKey(rState.Desc), 0};
}
CStateKey KeyOf(const DepthState& rState)
{
    return {DepthKey(rState.Desc), 0};
}
CStateKey KeyOf(const RasterState& rState)
{
    CStateKey Key;
    RasterKey(rState.Desc, Key.uNarrow, Key.uWide);
    return Key;
}
CStateKey KeyOf(const SamplerState& rState)
{
    CStateKey Key;
    SamplerKey(rState.Desc, Key.uNarrow, Key.uWide);
    return Key;
}

template <typename TEntry>
CStateKey StoredKey(const TEntry& rEntry)
{
    return {rEntry.uKey, 0};
}
template <>
CStateKey StoredKey(const RasterState& rEntry)
{
    return {rEntry.uKey2, rEntry.uKey1};
}
template <>
CStateKey StoredKey(const SamplerState& rEntry)
{
    return {rEntry.uKey2, rEntry.uKey1};
}

template <typename TEntry>
void StoreKey(TEntry& rEntry, const CStateKey& rKey)
{
    rEntry.uKey = rKey.uWide;
}
template <>
void StoreKey(RasterState& rEntry, const CStateKey& rKey)
{
    rEntry.uKey1 = rKey.uNarrow;
    rEntry.uKey2 = rKey.uWide;
}
template <>
void StoreKey(SamplerState& rEntry, const CStateKey& rKey)
{
    rEntry.uKey1 = rKey.uNarrow;
    rEntry.uKey2 = rKey.uWide;
}

// The key is the quick test; the whole descriptor decides.
template <typename TEntry>
bool SameEntry(const TEntry& rEntry, const CStateKey& rKey, const TEntry& rState)
{
    return StoredKey(rEntry) == rKey && SameDesc(rEntry.Desc, rState.Desc);
}

HRESULT CreateObject(ID3D11Device* pDevice, BlendState& rEntry)
{
    return pDevice->CreateBlendState(&rEntry.Desc, &rEntry.pObject);
}
HRESULT CreateObject(ID3D11Device* pDevice, RasterState& rEntry)
{
    return pDevice->CreateRasterizerState(&rEntry.Desc, &rEntry.pObject);
}
HRESULT CreateObject(ID3D11Device* pDevice, DepthState& rEntry)
{
    return pDevice->CreateDepthStencilState(&rEntry.Desc, &rEntry.pObject);
}
HRESULT CreateObject(ID3D11Device* pDevice, SamplerState& rEntry)
{
    return pDevice->CreateSamplerState(&rEntry.Desc, &rEntry.pObject);
}

// No blend factor (Direct3D's 1, 1, 1, 1), every sample; samplers go to the
// pixel stage only.
void BindObject(ID3D11DeviceContext* pContext, const BlendState& rEntry, UINT, BYTE)
{
    pContext->OMSetBlendState(rEntry.pObject, nullptr, 0xFFFFFFFF);
}
void BindObject(ID3D11DeviceContext* pContext, const RasterState& rEntry, UINT, BYTE)
{
    pContext->RSSetState(rEntry.pObject);
}
void BindObject(ID3D11DeviceContext* pContext, const DepthState& rEntry, UINT, BYTE byStencilRef)
{
    pContext->OMSetDepthStencilState(rEntry.pObject, byStencilRef);
}
void BindObject(ID3D11DeviceContext* pContext, const SamplerState& rEntry, UINT Sampler, BYTE)
{
    pContext->PSSetSamplers(Sampler, 1, &rEntry.pObject);
}

} // namespace

// A miss appends a copy of the description and makes its object; a refused
// description keeps its entry, without an object, so that it is not tried
// again, and the context keeps the last good state of the group. A new
// object is named after its group and entry ("blend state #3").
template <typename TEntry>
bool CRenderDeviceD3D11::_CommitState(const CStateCommit& rCommit, CStateCache<TEntry>& rCache,
                                      const TEntry* pNewState, UINT Sampler, INT* pnBound, BYTE byStencilRef,
                                      BYTE* pbyBoundStencilRef)
{
    const char* const s_pszKoFunction = rCommit.pszFunction;
    bool              bResult         = false;
    CStateKey         Key             = {0, 0};
    UINT              uHash           = 0;
    INT               nEntry          = -1;
    TEntry*           pEntry          = nullptr;
    HRESULT           hr              = S_OK;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, rCommit.nDeviceLine);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, rCommit.nContextLine);
    if (rCommit.nSlotLine)
        LOG_PROCESS_ERROR_AT(Sampler < MAX_TMU, rCommit.nSlotLine);
    LOG_PROCESS_ERROR_AT(pNewState, rCommit.nStateLine);

    // The most frequent commit sets a group back to what is bound: that entry
    // is tried before the index.
    Key    = KeyOf(*pNewState);
    nEntry = *pnBound;
    if (nEntry < 0 || !SameEntry(rCache.m_pEntries[nEntry], Key, *pNewState))
    {
        uHash  = HashKey(Key, DroppedBits(*pNewState));
        nEntry = rCache.Find(uHash, [&](const TEntry& rEntry) { return SameEntry(rEntry, Key, *pNewState); });
    }
    if (nEntry < 0)
    {
        nEntry = rCache.Append(*pNewState, uHash);
        LOG_PROCESS_ERROR(nEntry >= 0);
        pEntry          = &rCache.m_pEntries[nEntry];
        pEntry->pObject = nullptr;
        StoreKey(*pEntry, Key);
        hr = CreateObject(m_pD3DDevice, *pEntry);
        if (FAILED(hr))
            pEntry->pObject = nullptr;
        if (pEntry->pObject)
        {
            SetDebugName(pEntry->pObject, "%s #%d", rCommit.pszGroup, nEntry);
            ++(m_Stats.m_Frame.*rCommit.puCreated);
        }
        LOG_COM_PROCESS_ERROR_AT(hr, rCommit.pszCall, rCommit.nCreateLine);
    }
    pEntry = &rCache.m_pEntries[nEntry];
    LOG_PROCESS_ERROR_TEXT_AT(pEntry->pObject, rCommit.pszNoObject, __LINE__);
    if (nEntry != *pnBound || (pbyBoundStencilRef && byStencilRef != *pbyBoundStencilRef))
    {
        *pnBound = nEntry;
        if (pbyBoundStencilRef)
            *pbyBoundStencilRef = byStencilRef;
        ++(m_Stats.m_Frame.*rCommit.puBinds);
        BindObject(m_pD3DImmediateContext, *pEntry, Sampler, byStencilRef);
    }
    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::_CommitRenderStates()
{
    // The bits are lowered before the commits: a failed commit waits for the
    // host's next change of that group.
    const UINT uDirty = m_uDirtyStates & DIRTY_RENDER_STATES;
    if (!uDirty)
        return;
    m_uDirtyStates &= ~(UINT)DIRTY_RENDER_STATES;
    if (uDirty & DIRTY_BLEND)
        _CommitBlendState(&m_BlendGroup.m_Pending);
    if (uDirty & DIRTY_RASTER)
        _CommitRasterState(&m_RasterGroup.m_Pending);
    if (uDirty & DIRTY_DEPTH)
        _CommitDepthState(&m_DepthGroup.m_Pending, m_DepthGroup.m_byStencilRef);
}

void CRenderDeviceD3D11::_CommitSamplerStates()
{
    UINT uDirty = (m_uDirtyStates & DIRTY_SAMPLERS) >> DIRTY_SAMPLER_SHIFT;
    if (!uDirty)
        return;
    m_uDirtyStates &= ~(UINT)DIRTY_SAMPLERS;
    for (UINT i = 0; uDirty; ++i, uDirty >>= 1)
    {
        if (uDirty & 1)
            _CommitSamplerSlot(i);
    }
}

bool CRenderDeviceD3D11::_CommitBlendState(const BlendState* pNewState)
{
    return _CommitState(s_BlendCommit, m_BlendGroup.m_Cache, pNewState, 0, &m_BlendGroup.m_nBound, 0, nullptr);
}

bool CRenderDeviceD3D11::_CommitRasterState(const RasterState* pNewState)
{
    // A multisampled back buffer is rasterized multisampled whatever the
    // host set; the pending record keeps the host's value.
    RasterState Override;
    BOOL        bMultisample = m_nMsaaQualityLevels ? TRUE : FALSE;
    if (pNewState && pNewState->Desc.MultisampleEnable != bMultisample)
    {
        Override                        = *pNewState;
        Override.Desc.MultisampleEnable = bMultisample;
        pNewState                       = &Override;
    }
    return _CommitState(s_RasterCommit, m_RasterGroup.m_Cache, pNewState, 0, &m_RasterGroup.m_nBound, 0, nullptr);
}

bool CRenderDeviceD3D11::_CommitDepthState(const DepthState* pNewState, BYTE byStencilRef)
{
    return _CommitState(s_DepthCommit, m_DepthGroup.m_Cache, pNewState, 0, &m_DepthGroup.m_nBound, byStencilRef,
                        &m_DepthGroup.m_byBoundStencilRef);
}

void CRenderDeviceD3D11::_CommitSamplerSlot(UINT Sampler)
{
    // Checked by the commit before either is used.
    const bool bSlot = Sampler < MAX_TMU;
    _CommitState(s_SamplerCommit, m_SamplerGroup.m_Cache, bSlot ? &m_SamplerGroup.m_Pending[Sampler] : nullptr,
                 Sampler, bSlot ? &m_SamplerGroup.m_nBound[Sampler] : nullptr, 0, nullptr);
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
    m_uDirtyStates |= DIRTY_CONSTANTS;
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
