// Pending pipeline state and the caches of state objects, one group per
// pipeline stage. A pending record and a cache entry share one layout: an
// entry is a copy of the pending record with its key and object filled in.
#pragma once

#include <d3d11.h>

#include <stdlib.h>

#include <type_traits>

namespace ko_graph_dx11
{

enum
{
    MAX_TMU = 16, // sampler slots and texture stages
};

struct BlendState
{
    UINT64            uKey;
    D3D11_BLEND_DESC  Desc;
    ID3D11BlendState* pObject;
};

struct RasterState
{
    UINT64                 uKey2;
    UINT                   uKey1;
    ID3D11RasterizerState* pObject;
    D3D11_RASTERIZER_DESC  Desc;
};

struct DepthState
{
    UINT64                   uKey;
    D3D11_DEPTH_STENCIL_DESC Desc;
    ID3D11DepthStencilState* pObject;
};

struct SamplerState
{
    UINT64              uKey2;
    UINT                uKey1;
    ID3D11SamplerState* pObject;
    D3D11_SAMPLER_DESC  Desc;
    UINT                uMinFilter; // last values of the host's filter states
    UINT                uMagFilter;
    UINT                uMipFilter;
};

// The dirty mask: one bit per group and per sampler slot, raised by the
// setters and lowered by the draw-time commit; one bit for the shader
// constants, raised by every constant write and whenever the constants'
// bindings are forgotten or given back, lowered once the commit has sent
// everything (a failed map or creation leaves it raised).
enum : UINT
{
    DIRTY_BLEND         = 1u << 0,
    DIRTY_RASTER        = 1u << 1,
    DIRTY_DEPTH         = 1u << 2,
    DIRTY_SAMPLER_SHIFT = 3, // slot i: bit DIRTY_SAMPLER_SHIFT + i
    DIRTY_RENDER_STATES = DIRTY_BLEND | DIRTY_RASTER | DIRTY_DEPTH,
    DIRTY_SAMPLERS      = ((1u << MAX_TMU) - 1) << DIRTY_SAMPLER_SHIFT,
    DIRTY_ALL_STATES    = DIRTY_RENDER_STATES | DIRTY_SAMPLERS,
    DIRTY_CONSTANTS     = 1u << (DIRTY_SAMPLER_SHIFT + MAX_TMU),
};

inline UINT DirtySampler(UINT uSlot)
{
    return 1u << (DIRTY_SAMPLER_SHIFT + uSlot);
}

// A growable array of entries referred to by index (growing may move them),
// with an open-addressing index from the hash of an entry's key to the
// entry, so that a lookup costs the same at any size. The records are plain
// data, so the storage is realloc'ed and an append that cannot grow fails
// instead of throwing; a lookup allocates nothing.
template <typename TEntry>
struct CStateCache
{
    static_assert(std::is_trivially_copyable<TEntry>::value, "entries move by realloc");

    // One slot of the index: the entry's hash, and the entry's index plus 1
    // (0: a free slot).
    struct CSlot
    {
        UINT uHash;
        UINT uEntry;
    };

    TEntry* m_pEntries  = nullptr;
    UINT    m_uCount    = 0;
    UINT    m_uCapacity = 0;
    CSlot*  m_pSlots     = nullptr;
    UINT    m_uSlotMask  = 0; // slots - 1; at most a quarter of the slots are taken, so probes stay short
    UINT    m_uSlotShift = 0; // a hash's top bits choose its first slot: 32 - log2(slots)

    CStateCache() = default;
    CStateCache(const CStateCache&) = delete;
    CStateCache& operator=(const CStateCache&) = delete;
    // Frees the storage only: the objects are given back by ReleaseAll while
    // the Direct3D device lives.
    ~CStateCache()
    {
        free(m_pEntries);
        free(m_pSlots);
    }

    // The entry of hash uHash for which bSame(entry) holds; -1 when none
    // does. Entries are never equal, so at most one can match.
    template <typename TSame>
    INT Find(UINT uHash, TSame bSame) const
    {
        if (!m_pSlots)
            return -1;
        for (UINT uSlot = uHash >> m_uSlotShift;; uSlot = (uSlot + 1) & m_uSlotMask)
        {
            const CSlot& rSlot = m_pSlots[uSlot];
            if (!rSlot.uEntry)
                return -1;
            if (rSlot.uHash == uHash && bSame(m_pEntries[rSlot.uEntry - 1]))
                return (INT)(rSlot.uEntry - 1);
        }
    }

    // Index of the new copy of rEntry, of hash uHash, or -1 when the storage
    // cannot grow.
    INT Append(const TEntry& rEntry, UINT uHash)
    {
        if (m_uCount >= 0x3FFFFFFF)
            return -1;
        if (m_uCount + 1 > m_uCapacity)
        {
            size_t uNeeded = (size_t)m_uCount + 1;
            size_t uNewCapacity = uNeeded + 10 + uNeeded / 2;
            TEntry* pGrown = static_cast<TEntry*>(realloc(m_pEntries, uNewCapacity * sizeof(TEntry)));
            if (!pGrown)
                return -1;
            m_pEntries  = pGrown;
            m_uCapacity = (UINT)uNewCapacity;
        }
        if ((m_uCount + 1) * 4 > SlotCount() && !GrowIndex())
            return -1;
        m_pEntries[m_uCount] = rEntry;
        Link(uHash, m_uCount);
        return (INT)m_uCount++;
    }

    void ReleaseAll()
    {
        for (UINT i = 0; i < m_uCount; ++i)
        {
            if (m_pEntries[i].pObject)
            {
                m_pEntries[i].pObject->Release();
                m_pEntries[i].pObject = nullptr;
            }
        }
        free(m_pEntries);
        free(m_pSlots);
        m_pEntries  = nullptr;
        m_uCount    = 0;
        m_uCapacity = 0;
        m_pSlots     = nullptr;
        m_uSlotMask  = 0;
        m_uSlotShift = 0;
    }

private:
    UINT SlotCount() const { return m_pSlots ? m_uSlotMask + 1 : 0; }

    void Link(UINT uHash, UINT uEntry)
    {
        UINT uSlot = uHash >> m_uSlotShift;
        while (m_pSlots[uSlot].uEntry)
            uSlot = (uSlot + 1) & m_uSlotMask;
        m_pSlots[uSlot].uHash  = uHash;
        m_pSlots[uSlot].uEntry = uEntry + 1;
    }

    // Twice the slots (32 at first), every entry linked again.
    bool GrowIndex()
    {
        const UINT uOld   = SlotCount();
        const UINT uSlots = uOld ? uOld * 2 : 32;
        CSlot*     pOld   = m_pSlots;
        CSlot*     pNew   = static_cast<CSlot*>(calloc(uSlots, sizeof(CSlot)));
        if (!pNew)
            return false;
        m_pSlots    = pNew;
        m_uSlotMask = uSlots - 1;
        m_uSlotShift = 32;
        for (UINT u = uSlots; u > 1; u >>= 1)
            --m_uSlotShift;
        for (UINT i = 0; i < uOld; ++i)
        {
            if (pOld[i].uEntry)
                Link(pOld[i].uHash, pOld[i].uEntry - 1);
        }
        free(pOld);
        return true;
    }
};

struct CBlendGroup
{
    CStateCache<BlendState> m_Cache;
    INT                     m_nBound  = -1;
    BlendState              m_Pending = {};
};

struct CRasterGroup
{
    CStateCache<RasterState> m_Cache;
    INT                      m_nBound = -1;
    RasterState              m_Pending;

    CRasterGroup() : m_Pending()
    {
        m_Pending.Desc.FillMode        = D3D11_FILL_SOLID;
        m_Pending.Desc.DepthClipEnable = TRUE;
    }
};

struct CDepthGroup
{
    CStateCache<DepthState> m_Cache;
    INT                     m_nBound            = -1;
    BYTE                    m_byStencilRef      = 0;
    DepthState              m_Pending           = {};
    BYTE                    m_byBoundStencilRef = 0; // bound with m_nBound
};

struct CSamplerGroup
{
    CStateCache<SamplerState> m_Cache;
    INT                       m_nBound[MAX_TMU];
    SamplerState              m_Pending[MAX_TMU];

    CSamplerGroup() : m_Pending()
    {
        for (INT& rnBound : m_nBound)
            rnBound = -1;
    }
};

} // namespace ko_graph_dx11
