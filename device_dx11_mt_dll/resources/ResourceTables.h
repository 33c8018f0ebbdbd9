// The host names every resource by a 32-bit ID of its own; these tables map
// the IDs to the platform objects behind them.
#pragma once

#include <d3d11.h>

#include <unordered_map>
#include <utility>

#include "diagnostics/ComRef.h"
#include "diagnostics/NoThrow.h"

namespace ko_graph_dx11
{

enum TEXKIND
{
    TEXKIND_NULL          = 0,
    TEXKIND_MEMORY        = 1,
    TEXKIND_CUBE          = 2,
    TEXKIND_DYNAMIC       = 3,
    TEXKIND_RENDER_TARGET = 4,
    TEXKIND_INTZ          = 5,
    TEXKIND_RANDOM        = 6,
    TEXKIND_DEPTH_STENCIL = 7,
};

// What a lookup lends: the record's pointers without references, for use
// within the current call.
struct HWTexView
{
    UINT                      type      = TEXKIND_NULL;
    ID3D11Texture2D*          pTex      = nullptr;
    ID3D11ShaderResourceView* pSRV      = nullptr;
    ID3D11RenderTargetView*   pRTV      = nullptr;
    ID3D11DepthStencilView*   pDSV      = nullptr;
    ID3D11Texture2D*          pMultiTex = nullptr;
    ID3D11ShaderResourceView* pMultiSRV = nullptr;
    UINT                      format    = DXGI_FORMAT_UNKNOWN;
    UINT                      width     = 0;
    UINT                      height    = 0;

    bool IsNull() const { return type == TEXKIND_NULL; }
};

// One texture; each holder owns one reference. Move-only: a record is handed
// on whole, and whatever holds it last gives the references back, in the
// release order of ReleaseTexture.
struct HWTex
{
    UINT                               type = TEXKIND_NULL;
    CComRef<ID3D11Texture2D>           pTex;
    CComRef<ID3D11ShaderResourceView>  pSRV;
    CComRef<ID3D11RenderTargetView>    pRTV;
    CComRef<ID3D11DepthStencilView>    pDSV;
    CComRef<ID3D11Texture2D>           pMultiTex;
    CComRef<ID3D11ShaderResourceView>  pMultiSRV;
    UINT                               format = DXGI_FORMAT_UNKNOWN;
    UINT                               width  = 0;
    UINT                               height = 0;

    HWTex() = default;
    HWTex(const HWTex&) = delete;
    HWTex& operator=(const HWTex&) = delete;
    HWTex(HWTex&& rOther) noexcept { *this = std::move(rOther); }
    HWTex& operator=(HWTex&& rOther) noexcept;
    ~HWTex() { Reset(); }

    bool      IsNull() const { return type == TEXKIND_NULL; }
    HWTexView View() const;
    // Gives back every reference (pDSV, pRTV, pSRV, pTex, pMultiTex,
    // pMultiSRV) and leaves the null record.
    void      Reset();
    // Lets go of every reference without giving it back.
    void      Abandon();
};

// A dynamic texture's top level while it is mapped for writing.
struct TextureLock
{
    UINT  uWidth;
    UINT  uHeight;
    UINT  uRowPitch; // bytes between mapped rows
    void* pData;
};

typedef std::unordered_map<UINT, ID3D11Buffer*>       BufferMap;
typedef BufferMap                                     VertexBufferMap;
typedef BufferMap                                     IndexBufferMap;
typedef std::unordered_map<UINT, ID3D11VertexShader*> VertexShaderMap;
typedef std::unordered_map<UINT, ID3D11PixelShader*>  PixelShaderMap;
typedef std::unordered_map<UINT, HWTex>               TextureMap;
typedef std::unordered_map<UINT, ID3D11InputLayout*>  VertexDeclMap;

// The object held under uResId, or null; lends the pointer without a reference.
template <typename TMap>
typename TMap::mapped_type LookupResource(const TMap& rMap, UINT uResId)
{
    typename TMap::const_iterator it = rMap.find(uResId);
    return it == rMap.end() ? nullptr : it->second;
}

// Stores pObject under a free uResId. On a taken ID (or when the table cannot
// grow) the old entry stays and pObject is released; the caller reports
// "pairRet.second".
template <typename TMap>
bool InsertResource(TMap& rMap, UINT uResId, typename TMap::mapped_type pObject)
{
    bool bInserted = TryInsert(rMap, std::make_pair(uResId, pObject));
    if (!bInserted && pObject)
        pObject->Release();
    return bInserted;
}

// Releases the object held under uResId and erases the entry: true when
// there was one; an absent ID is ignored.
template <typename TMap>
bool ReleaseResource(TMap& rMap, UINT uResId)
{
    typename TMap::iterator it = rMap.find(uResId);
    if (it == rMap.end())
        return false;
    if (it->second)
        it->second->Release();
    rMap.erase(it);
    return true;
}

} // namespace ko_graph_dx11
