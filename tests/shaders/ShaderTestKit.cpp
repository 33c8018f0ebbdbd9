/*
 * Compiles HLSL through the device under test, renders single points into a small target and turns
 * refusal cases into expected log lines. A drawing test creates the target, binds its shaders,
 * draws a point and reads the texel back. Target and draws meet only in the shared immediate
 * context, so whatever is bound there last takes effect.
 */
#include "ShaderTestKit.h"

#include <cstring>

#include <gtest/gtest.h>

#include "diagnostics/Log.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"

namespace ko_test
{

// A failed compilation is not reported here, so callers check Ok() before using the code. The
// source must be a non-null, zero-terminated string.
CCompiledShader::CCompiledShader(ko_graph_dx11::CRenderDeviceD3D11& rDevice, const char* pszSource,
                                 const char* pszProfile, IncludeLoader pfnLoader, const char* pszEntryPoint)
    : m_rDevice(rDevice)
{
    // Keeps Errors() a valid empty string when CompileShader writes no message.
    m_szErrors[0] = '\0';
    m_bOk = rDevice.CompileShader(pszSource, (UINT)strlen(pszSource), nullptr, pfnLoader, pszEntryPoint, pszProfile,
                                  0, &m_pBlob, &m_pCode, &m_uSize, &m_pReflection, m_szErrors,
                                  sizeof(m_szErrors));
}

CCompiledShader::~CCompiledShader()
{
    m_rDevice.ReleaseShaderReflection(m_pReflection);
    m_rDevice.ReleaseShaderBlob(m_pBlob);
}

CPixelTarget::CPixelTarget()
{
    D3D11_TEXTURE2D_DESC Desc = {};
    Desc.Width            = 64;
    Desc.Height           = 64;
    Desc.MipLevels        = 1;
    Desc.ArraySize        = 1;
    Desc.Format           = DXGI_FORMAT_R8G8B8A8_UNORM;
    Desc.SampleDesc.Count = 1;
    Desc.Usage            = D3D11_USAGE_DEFAULT;
    Desc.BindFlags        = D3D11_BIND_RENDER_TARGET;
    // An early return leaves the view null, which is what Ok() tests. The texture may exist by
    // then, so the destructor checks the two separately.
    if (!SharedD3DDevice() || FAILED(SharedD3DDevice()->CreateTexture2D(&Desc, nullptr, &m_pTexture)))
        return;
    if (FAILED(SharedD3DDevice()->CreateRenderTargetView(m_pTexture, nullptr, &m_pRTV)))
        return;
    ID3D11DeviceContext* pContext = SharedD3DContext();
    pContext->OMSetRenderTargets(1, &m_pRTV, nullptr);
    // The origin of clip space lands at (0.5, 0.5) in this viewport, the centre of texel (0, 0).
    D3D11_VIEWPORT Viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    pContext->RSSetViewports(1, &Viewport);
    pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    Clear();
}

CPixelTarget::~CPixelTarget()
{
    // Unbinding makes the shared context drop its reference, which would otherwise keep the view
    // and its texture alive after this object.
    ID3D11DeviceContext* pContext = SharedD3DContext();
    if (pContext)
        pContext->OMSetRenderTargets(0, nullptr, nullptr);
    if (m_pRTV)
        m_pRTV->Release();
    if (m_pTexture)
        m_pTexture->Release();
}

// Needs a target whose Ok() is true, as the view is passed on unchecked.
void CPixelTarget::Clear()
{
    const float afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SharedD3DContext()->ClearRenderTargetView(m_pRTV, afZero);
}

DWORD CPixelTarget::Pixel() const
{
    return CReadBack(m_pTexture).Color(0, 0);
}

// The start instance has an effect only when bInstanced is true.
void DrawPoint(UINT uStartInstance, bool bInstanced)
{
    if (bInstanced)
        SharedD3DContext()->DrawInstanced(1, 1, 0, uStartInstance);
    else
        SharedD3DContext()->Draw(1, 0);
}

// With null data the buffer's contents are undefined. Returns null on failure; otherwise the
// caller owns the one reference.
ID3D11Buffer* MakeBuffer(UINT uBindFlags, const void* pData, UINT uBytes)
{
    D3D11_BUFFER_DESC Desc = {};
    Desc.ByteWidth = uBytes;
    Desc.Usage     = D3D11_USAGE_DEFAULT;
    Desc.BindFlags = uBindFlags;
    D3D11_SUBRESOURCE_DATA Init = {pData, 0, 0};
    ID3D11Buffer* pBuffer = nullptr;
    if (FAILED(SharedD3DDevice()->CreateBuffer(&Desc, pData ? &Init : nullptr, &pBuffer)))
        return nullptr;
    return pBuffer;
}

void ExpectEachRefusalLogged(const RefusalCase* pCases, size_t uCount)
{
    for (size_t i = 0; i < uCount; ++i)
    {
        const RefusalCase& rCase = pCases[i];
        // The operation "SetPixelShader" becomes "CRenderDeviceD3D11::SetPixelShader". The joined
        // string is a temporary that lives only until this initialiser ends.
        const LoggedCase   Logged = {
            ProcessErrorLine(rCase.pszCheck, rCase.nLine,
                             (std::string("CRenderDeviceD3D11::") + rCase.pszOperation).c_str()),
            rCase.Call};
        ExpectEachLoggedOnce(&Logged, 1);
    }
}

} // namespace ko_test
