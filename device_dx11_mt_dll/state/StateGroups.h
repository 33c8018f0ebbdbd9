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

// A growable array of entries referred to by index: growing may move them.
// The records are plain data, so the storage is realloc'ed and an append
// that cannot grow fails instead of throwing.
template <typename TEntry>
struct CStateCache
{
    static_assert(std::is_trivially_copyable<TEntry>::value, "entries move by realloc");

    TEntry* m_pEntries  = nullptr;
    UINT    m_uCount    = 0;
    UINT    m_uCapacity = 0;

    CStateCache() = default;
    CStateCache(const CStateCache&) = delete;
    CStateCache& operator=(const CStateCache&) = delete;
    // Frees the storage only: the objects are given back by ReleaseAll while
    // the Direct3D device lives.
    ~CStateCache() { free(m_pEntries); }

    // Index of the new copy of rEntry, or -1 when the storage cannot grow.
    INT Append(const TEntry& rEntry)
    {
        if (m_uCount + 1 > m_uCapacity)
        {
            size_t uNeeded = (size_t)m_uCount + 1;
            size_t uNewCapacity = uNeeded + 10 + uNeeded / 2;
            if (uNewCapacity > 0x7FFFFFFF)
                return -1;
            TEntry* pGrown = static_cast<TEntry*>(realloc(m_pEntries, uNewCapacity * sizeof(TEntry)));
            if (!pGrown)
                return -1;
            m_pEntries  = pGrown;
            m_uCapacity = (UINT)uNewCapacity;
        }
        m_pEntries[m_uCount] = rEntry;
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
        m_pEntries  = nullptr;
        m_uCount    = 0;
        m_uCapacity = 0;
    }
};

struct CBlendGroup
{
    CStateCache<BlendState> m_Cache;
    INT                     m_nBound  = -1;
    bool                    m_bDirty  = false;
    BlendState              m_Pending = {};
};

struct CRasterGroup
{
    CStateCache<RasterState> m_Cache;
    INT                      m_nBound = -1;
    bool                     m_bDirty = false;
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
    bool                    m_bDirty            = false;
    DepthState              m_Pending           = {};
    BYTE                    m_byBoundStencilRef = 0; // bound with m_nBound
};

struct CSamplerGroup
{
    CStateCache<SamplerState> m_Cache;
    INT                       m_nBound[MAX_TMU];
    bool                      m_bDirty[MAX_TMU];
    SamplerState              m_Pending[MAX_TMU];

    CSamplerGroup() : m_bDirty(), m_Pending()
    {
        for (INT& rnBound : m_nBound)
            rnBound = -1;
    }
};

} // namespace ko_graph_dx11
