#include "resources/ResourceTables.h"

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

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
    return FindResource(m_VertexBufferMap, uResId);
}

ID3D11Buffer* CRenderDeviceD3D11::_GetIndexBuffer(UINT uResId) const
{
    return FindResource(m_IndexBufferMap, uResId);
}

ID3D11VertexShader* CRenderDeviceD3D11::_GetVertexShader(UINT uResId) const
{
    return FindResource(m_VertexShaderMap, uResId);
}

ID3D11PixelShader* CRenderDeviceD3D11::_GetPixelShader(UINT uResId) const
{
    return FindResource(m_PixelShaderMap, uResId);
}

ID3D11InputLayout* CRenderDeviceD3D11::_GetVertexDecl(UINT uResId) const
{
    return FindResource(m_VertexDeclMap, uResId);
}

HWTex CRenderDeviceD3D11::_GetTexture(UINT uResId) const
{
    TextureMap::const_iterator it = m_TextureMap.find(uResId);
    return it == m_TextureMap.end() ? HWTex() : it->second;
}

bool CRenderDeviceD3D11::_StoreTexture(UINT uResId, const HWTex& rTex)
{
    ReleaseTexture(uResId);
    try
    {
        m_TextureMap.insert(std::make_pair(uResId, rTex));
    }
    catch (...)
    {
        // The table could not grow: the new record is not kept, so its
        // references go back and the creation fails.
        HWTex Lost = rTex;
        ReleaseTextureObjects(Lost);
        return false;
    }
    return true;
}

void CRenderDeviceD3D11::ReleaseVertexBuffer(UINT uResId)
{
    ReleaseResource(m_VertexBufferMap, uResId);
}

void CRenderDeviceD3D11::ReleaseIndexBuffer(UINT uResId)
{
    ReleaseResource(m_IndexBufferMap, uResId);
}

void CRenderDeviceD3D11::ReleaseVertexShader(UINT uResId)
{
    ReleaseResource(m_VertexShaderMap, uResId);
}

void CRenderDeviceD3D11::ReleasePixelShader(UINT uResId)
{
    ReleaseResource(m_PixelShaderMap, uResId);
}

void CRenderDeviceD3D11::ReleaseVertexDeclaration(UINT uResId)
{
    ReleaseResource(m_VertexDeclMap, uResId);
}

void CRenderDeviceD3D11::ReleaseTexture(UINT uResId)
{
    TextureMap::iterator it = m_TextureMap.find(uResId);
    if (it == m_TextureMap.end())
        return;
    ReleaseTextureObjects(it->second);
    m_TextureMap.erase(it);
}

} // namespace ko_graph_dx11
