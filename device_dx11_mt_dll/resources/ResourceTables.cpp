/*
 * Keeps the device's Direct3D objects under the host's IDs: lookups lend pointers without adding a
 * reference, and releases drop the table's reference together with the entry. Buffers, shaders and
 * declarations are raw pointers released by hand, while a texture is a move-only record that
 * releases its own objects. A new texture passes through _FinishTexture, which fills in its
 * description, to _StoreTexture, which takes ownership, replaces a previous holder of the ID,
 * names the objects and updates the frame's counters.
 */
#include "resources/ResourceTables.h"

#include <stdio.h>

#include <utility>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "resources/DxgiFormats.h"

namespace ko_graph_dx11
{

namespace
{

const char* TextureKindName(UINT uType)
{
    switch (uType)
    {
    case TEXKIND_MEMORY:        return "image";
    case TEXKIND_CUBE:          return "cube map";
    case TEXKIND_DYNAMIC:       return "dynamic";
    case TEXKIND_RENDER_TARGET: return "render target";
    case TEXKIND_INTZ:          return "INTZ depth";
    case TEXKIND_RANDOM:        return "random directions";
    case TEXKIND_DEPTH_STENCIL: return "depth-stencil";
    default:                    return "texture";
    }
}

// Every object of the record is named after the texture, the views and the
// multisampled twin with a suffix: "texture 1204 (render target,
// R16G16B16A16_FLOAT, 1280x720) SRV".
void NameTexture(UINT uResId, const HWTexView& rTex)
{
    // Longer text is cut to DEBUG_NAME_MAX characters; the suffixes are added in the calls below
    // and are not part of that limit.
    char szName[DEBUG_NAME_MAX + 1];
    snprintf(szName, sizeof(szName), "texture %u (%s, %s, %ux%u)", uResId, TextureKindName(rTex.type),
             GetFormatName((DXGI_FORMAT)rTex.format), rTex.width, rTex.height);
    szName[DEBUG_NAME_MAX] = 0;
    SetDebugName(rTex.pTex, "%s", szName);
    SetDebugName(rTex.pSRV, "%s SRV", szName);
    SetDebugName(rTex.pRTV, "%s RTV", szName);
    SetDebugName(rTex.pDSV, "%s DSV", szName);
    SetDebugName(rTex.pMultiTex, "%s MSAA", szName);
    SetDebugName(rTex.pMultiSRV, "%s MSAA SRV", szName);
}

} // namespace

HWTex& HWTex::operator=(HWTex&& rOther) noexcept
{
    // Without this test a self-move would release the record's own objects before moving them.
    if (this != &rOther)
    {
        // The old objects go back in the order fixed by Reset, not in the order of the assignments
        // below. The move constructor comes through here too, so Reset must also work on a fresh,
        // empty record.
        Reset();
        type      = rOther.type;
        pTex      = std::move(rOther.pTex);
        pSRV      = std::move(rOther.pSRV);
        pRTV      = std::move(rOther.pRTV);
        pDSV      = std::move(rOther.pDSV);
        pMultiTex = std::move(rOther.pMultiTex);
        pMultiSRV = std::move(rOther.pMultiSRV);
        format    = rOther.format;
        width     = rOther.width;
        height    = rOther.height;
        // Moving the holders does not touch the plain fields. Left as they were, the source would
        // still deny being null although it no longer owns anything.
        rOther.type   = TEXKIND_NULL;
        rOther.format = DXGI_FORMAT_UNKNOWN;
        rOther.width  = 0;
        rOther.height = 0;
    }
    return *this;
}

HWTexView HWTex::View() const
{
    // The view adds no references, so its pointers are good only while some record still owns the
    // objects.
    HWTexView View;
    View.type      = type;
    View.pTex      = pTex.Get();
    View.pSRV      = pSRV.Get();
    View.pRTV      = pRTV.Get();
    View.pDSV      = pDSV.Get();
    View.pMultiTex = pMultiTex.Get();
    View.pMultiSRV = pMultiSRV.Get();
    View.format    = format;
    View.width     = width;
    View.height    = height;
    return View;
}

void HWTex::Reset()
{
    pDSV.Reset();
    pRTV.Reset();
    pSRV.Reset();
    pTex.Reset();
    pMultiTex.Reset();
    pMultiSRV.Reset();
    type   = TEXKIND_NULL;
    format = DXGI_FORMAT_UNKNOWN;
    width  = 0;
    height = 0;
}

void HWTex::Abandon()
{
    pDSV.Detach();
    pRTV.Detach();
    pSRV.Detach();
    pTex.Detach();
    pMultiTex.Detach();
    pMultiSRV.Detach();
    // The holders are empty by now, so this releases nothing and only clears the plain fields.
    Reset();
}

ID3D11Buffer* CRenderDeviceD3D11::_GetVertexBuffer(UINT uResId) const
{
    return LookupResource(m_VertexBufferMap, uResId);
}

ID3D11Buffer* CRenderDeviceD3D11::_GetIndexBuffer(UINT uResId) const
{
    return LookupResource(m_IndexBufferMap, uResId);
}

ID3D11VertexShader* CRenderDeviceD3D11::_GetVertexShader(UINT uResId) const
{
    return LookupResource(m_VertexShaderMap, uResId);
}

ID3D11PixelShader* CRenderDeviceD3D11::_GetPixelShader(UINT uResId) const
{
    return LookupResource(m_PixelShaderMap, uResId);
}

ID3D11InputLayout* CRenderDeviceD3D11::_GetVertexDecl(UINT uResId) const
{
    return LookupResource(m_VertexDeclMap, uResId);
}

HWTexView CRenderDeviceD3D11::_GetTexture(UINT uResId) const
{
    TextureMap::const_iterator it = m_TextureMap.find(uResId);
    // An unknown ID yields a default view, which callers recognise by IsNull.
    return it == m_TextureMap.end() ? HWTexView() : it->second.View();
}

// Takes the record over on success and failure alike, so the caller has nothing left to release.
// Unlike InsertResource, a taken ID is replaced; a null record is refused before the lookup and
// leaves the old texture in place.
bool CRenderDeviceD3D11::_StoreTexture(UINT uResId, HWTex&& rTex)
{
    KO_FUNCTION("CRenderDeviceD3D11::_StoreTexture");
    bool bResult = false;
    bool bInserted = false;
    // Taken before the move empties rTex. Moving hands over the same pointers, so after a
    // successful store the view describes the table's record and can be used for naming.
    const HWTexView Stored = rTex.View(); // the table's, once it is kept
    TextureMap::iterator it;

    // A null record would hide its references behind IsNull.
    LOG_PROCESS_ERROR(!rTex.IsNull());

    it = m_TextureMap.find(uResId);
    if (it != m_TextureMap.end())
    {
        // The old texture goes first; its entry takes the new record, so a
        // replacement needs no allocation and cannot fail halfway.
        it->second.Reset();
        // A replacement counts as one release here and one creation at the exit.
        ++m_Stats.m_Frame.uTexturesReleased;
        it->second = std::move(rTex);
        bResult = true;
        goto Exit0;
    }
    // The ID is free at this point. The record moves into the temporary pair before the insertion
    // is tried, so if the table does not keep it, the pair's destructor gives the references back.
    bInserted = TryInsert(m_TextureMap, std::make_pair(uResId, std::move(rTex)));
    LOG_PROCESS_ERROR(bInserted);
    bResult = true;
Exit0:
    if (bResult)
    {
        NameTexture(uResId, Stored);
        ++m_Stats.m_Frame.uTexturesCreated;
    }
    else
    {
        // Not kept: the record's references go back and the creation fails.
        rTex.Reset();
    }
    return bResult;
}

bool CRenderDeviceD3D11::_FinishTexture(UINT uResId, HWTex& rTex, UINT uType, UINT uFormat, UINT uWidth,
                                        UINT uHeight)
{
    // The description must be complete before the store, which rejects TEXKIND_NULL and builds the
    // debug names from these fields.
    rTex.type   = uType;
    rTex.format = uFormat;
    rTex.width  = uWidth;
    rTex.height = uHeight;
    return _StoreTexture(uResId, std::move(rTex));
}

void CRenderDeviceD3D11::ReleaseVertexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseVertexBuffer");
    // Only the table's reference is dropped. A buffer that is still bound lives on through the
    // context's reference, which keeps the address recorded in CInputBindings from being reused.
    // An unknown ID is not counted.
    if (ReleaseResource(m_VertexBufferMap, uResId))
        ++m_Stats.m_Frame.uBuffersReleased;
}

void CRenderDeviceD3D11::ReleaseIndexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseIndexBuffer");
    if (ReleaseResource(m_IndexBufferMap, uResId))
        ++m_Stats.m_Frame.uBuffersReleased;
}

void CRenderDeviceD3D11::ReleaseVertexShader(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseVertexShader");
    // Shaders and declarations have no release counter here, so the result is ignored.
    ReleaseResource(m_VertexShaderMap, uResId);
}

void CRenderDeviceD3D11::ReleasePixelShader(UINT uResId)
{
    m_ThreadCheck.Check("ReleasePixelShader");
    ReleaseResource(m_PixelShaderMap, uResId);
}

void CRenderDeviceD3D11::ReleaseVertexDeclaration(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseVertexDeclaration");
    ReleaseResource(m_VertexDeclMap, uResId);
}

// ReleaseResource does not fit this table, whose entries are records and not pointers: erasing one
// runs its destructor, and that calls Reset. An unknown ID changes neither the table nor the
// counter.
void CRenderDeviceD3D11::ReleaseTexture(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseTexture");
    TextureMap::iterator it = m_TextureMap.find(uResId);
    if (it == m_TextureMap.end())
        return;
    m_TextureMap.erase(it); // the record gives its references back
    ++m_Stats.m_Frame.uTexturesReleased;
}

} // namespace ko_graph_dx11
