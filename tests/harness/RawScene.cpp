/*
 * Gives test scenes shader bytecode built from HLSL text and a square colour target to draw into.
 * Failures are reported through non-fatal gtest expectations, so execution goes on and the caller
 * has to look at the returned pointer or Ok() itself.
 */
#include "harness/RawScene.h"

#include <d3dcompiler.h>
#include <string.h>

#include <gtest/gtest.h>

#include "diagnostics/ErrorTrace.h"

namespace ko_test
{

ID3DBlob* CompileRawHlsl(const char* pszSource, const char* pszProfile)
{
    ID3DBlob* pCode   = nullptr;
    ID3DBlob* pErrors = nullptr;
    HRESULT   hr      = D3DCompile(pszSource, strlen(pszSource), "scene", nullptr, nullptr, "main", pszProfile, 0, 0,
                                   &pCode, &pErrors);
    // The compiler may also leave warnings in pErrors on success, so the blob is released on both
    // paths and its text is shown only on failure.
    EXPECT_EQ(hr, S_OK) << (pErrors ? (const char*)pErrors->GetBufferPointer() : "");
    KO_RELEASE(pErrors);
    if (FAILED(hr))
        KO_RELEASE(pCode);
    return pCode;
}

CRawTarget::CRawTarget(ID3D11Device* pDevice, UINT uSize) : m_uSize(uSize)
{
    D3D11_TEXTURE2D_DESC Desc = {uSize, uSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_RENDER_TARGET, 0, 0};
    EXPECT_EQ(pDevice->CreateTexture2D(&Desc, nullptr, &m_pTexture), S_OK);
    if (m_pTexture)
        EXPECT_EQ(pDevice->CreateRenderTargetView(m_pTexture, nullptr, &m_pView), S_OK);
}

CRawTarget::~CRawTarget()
{
    KO_RELEASE(m_pView);
    KO_RELEASE(m_pTexture);
}

// Needs a target whose Ok() is true, since the view is used unchecked.
void CRawTarget::ClearAndBind(ID3D11DeviceContext* pContext)
{
    const FLOAT          afClear[4] = {0, 0, 0, 0};
    const D3D11_VIEWPORT Viewport   = {0, 0, (FLOAT)m_uSize, (FLOAT)m_uSize, 0, 1};
    pContext->ClearRenderTargetView(m_pView, afClear);
    pContext->OMSetRenderTargets(1, &m_pView, nullptr);
    pContext->RSSetViewports(1, &Viewport);
}

} // namespace ko_test
