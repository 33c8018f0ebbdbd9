#include "resources/ResourceTables.h"

#include <stdio.h>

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
void NameTexture(UINT uResId, const HWTex& rTex)
{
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

void ReleaseTextureObjects(HWTex& rTex)
{
    KO_RELEASE(rTex.pDSV);
    KO_RELEASE(rTex.pRTV);
    KO_RELEASE(rTex.pSRV);
    KO_RELEASE(rTex.pTex);
    KO_RELEASE(rTex.pMultiTex);
    KO_RELEASE(rTex.pMultiSRV);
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

HWTex CRenderDeviceD3D11::_GetTexture(UINT uResId) const
{
    TextureMap::const_iterator it = m_TextureMap.find(uResId);
    return it == m_TextureMap.end() ? HWTex() : it->second;
}

bool CRenderDeviceD3D11::_StoreTexture(UINT uResId, const HWTex& rTex)
{
    KO_FUNCTION("CRenderDeviceD3D11::_StoreTexture");
    bool bResult = false;
    bool bInserted = false;
    TextureMap::iterator it;

    // A null record would hide its references behind IsNull.
    LOG_PROCESS_ERROR(!rTex.IsNull());

    it = m_TextureMap.find(uResId);
    if (it != m_TextureMap.end())
    {
        // The old texture goes first; its entry takes the new record, so a
        // replacement needs no allocation and cannot fail halfway.
        ReleaseTextureObjects(it->second);
        ++m_Stats.m_Frame.uTexturesReleased;
        it->second = rTex;
        bResult = true;
        goto Exit0;
    }
    bInserted = TryInsert(m_TextureMap, std::make_pair(uResId, rTex));
    LOG_PROCESS_ERROR(bInserted);
    bResult = true;
Exit0:
    if (bResult)
    {
        NameTexture(uResId, rTex);
        ++m_Stats.m_Frame.uTexturesCreated;
    }
    else
    {
        // Not kept: the record's references go back and the creation fails.
        HWTex Lost = rTex;
        ReleaseTextureObjects(Lost);
    }
    return bResult;
}

bool CRenderDeviceD3D11::_FinishTexture(UINT uResId, HWTex& rTex, UINT uType, UINT uFormat, UINT uWidth,
                                        UINT uHeight)
{
    rTex.type   = uType;
    rTex.format = uFormat;
    rTex.width  = uWidth;
    rTex.height = uHeight;
    const bool bStored = _StoreTexture(uResId, rTex);
    rTex = HWTex();
    return bStored;
}

void CRenderDeviceD3D11::ReleaseVertexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseVertexBuffer");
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

void CRenderDeviceD3D11::ReleaseTexture(UINT uResId)
{
    m_ThreadCheck.Check("ReleaseTexture");
    TextureMap::iterator it = m_TextureMap.find(uResId);
    if (it == m_TextureMap.end())
        return;
    ReleaseTextureObjects(it->second);
    m_TextureMap.erase(it);
    ++m_Stats.m_Frame.uTexturesReleased;
}

} // namespace ko_graph_dx11
