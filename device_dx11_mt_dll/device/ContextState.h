// The context state a pass of the device's own saves and puts back, so that
// the host's next draw finds what it bound.
#pragma once

#include <d3d11_1.h>

#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

// The shader-resource slots saved besides the ones the pass binds: binding the
// output as a target unbinds it wherever the device may have bound it as a
// texture (the vertex and pixel stages' texture stages).
const UINT s_uSavedTextureSlots = 16;

// Constants of a whole buffer: what a bind without an offset shows a shader.
inline UINT WholeBufferConstants(ID3D11Buffer* pBuffer)
{
    D3D11_BUFFER_DESC Desc = {};
    pBuffer->GetDesc(&Desc);
    const UINT uConstants = Desc.ByteWidth / 16;
    return uConstants < D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT ? uConstants : D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT;
}

// Everything a pass of the device's own (the NGX reference core, the overlay)
// changes on the context, taken before and put back after. Vertex stream 0
// is the only stream such a pass binds.
class CContextState
{
public:
    void Save(ID3D11DeviceContext* pContext)
    {
        // A context of Direct3D 11.1 may hold a window of a buffer at the
        // pixel stage's slot 0 (the device's constant ring does): its offset
        // and size are put back too.
        if (FAILED(pContext->QueryInterface(__uuidof(ID3D11DeviceContext1), (void**)&m_pContext1)))
            m_pContext1 = nullptr;
        pContext->IAGetInputLayout(&m_pInputLayout);
        pContext->IAGetVertexBuffers(0, 1, &m_pVertexBuffer, &m_uStride, &m_uOffset);
        pContext->IAGetIndexBuffer(&m_pIndexBuffer, &m_eIndexFormat, &m_uIndexOffset);
        pContext->IAGetPrimitiveTopology(&m_eTopology);
        pContext->VSGetShader(&m_pVS, nullptr, nullptr);
        pContext->HSGetShader(&m_pHS, nullptr, nullptr);
        pContext->DSGetShader(&m_pDS, nullptr, nullptr);
        pContext->GSGetShader(&m_pGS, nullptr, nullptr);
        pContext->PSGetShader(&m_pPS, nullptr, nullptr);
        if (m_pContext1)
            m_pContext1->PSGetConstantBuffers1(0, 1, &m_pPSConstants, &m_uPSFirstConstant, &m_uPSConstants);
        else
            pContext->PSGetConstantBuffers(0, 1, &m_pPSConstants);
        pContext->PSGetSamplers(0, 1, &m_pPSSampler);
        pContext->VSGetShaderResources(0, s_uSavedTextureSlots, m_apVSTextures);
        pContext->PSGetShaderResources(0, s_uSavedTextureSlots, m_apPSTextures);
        pContext->RSGetState(&m_pRasterizer);
        m_uViewports = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
        pContext->RSGetViewports(&m_uViewports, m_aViewports);
        pContext->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, m_apTargets, &m_pDepthTarget);
        pContext->OMGetBlendState(&m_pBlend, m_afBlendFactor, &m_uSampleMask);
        pContext->OMGetDepthStencilState(&m_pDepthStencil, &m_uStencilRef);
        pContext->GetPredication(&m_pPredicate, &m_bPredicateValue);
    }

    // Targets first: putting back a texture the pass drew into would
    // otherwise be refused while it is still bound as the target.
    void Restore(ID3D11DeviceContext* pContext)
    {
        pContext->OMSetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, m_apTargets, m_pDepthTarget);
        pContext->VSSetShaderResources(0, s_uSavedTextureSlots, m_apVSTextures);
        pContext->PSSetShaderResources(0, s_uSavedTextureSlots, m_apPSTextures);
        pContext->IASetInputLayout(m_pInputLayout);
        pContext->IASetVertexBuffers(0, 1, &m_pVertexBuffer, &m_uStride, &m_uOffset);
        pContext->IASetIndexBuffer(m_pIndexBuffer, m_eIndexFormat, m_uIndexOffset);
        pContext->IASetPrimitiveTopology(m_eTopology);
        pContext->VSSetShader(m_pVS, nullptr, 0);
        pContext->HSSetShader(m_pHS, nullptr, 0);
        pContext->DSSetShader(m_pDS, nullptr, 0);
        pContext->GSSetShader(m_pGS, nullptr, 0);
        pContext->PSSetShader(m_pPS, nullptr, 0);
        // A window starts past 0 or ends before the buffer does; anything
        // else was bound whole (runtimes report that as 0 constants, or as
        // the buffer's or the stage's full size).
        if (m_pContext1 && m_pPSConstants &&
            (m_uPSFirstConstant || (m_uPSConstants && m_uPSConstants < WholeBufferConstants(m_pPSConstants))))
            m_pContext1->PSSetConstantBuffers1(0, 1, &m_pPSConstants, &m_uPSFirstConstant, &m_uPSConstants);
        else
            pContext->PSSetConstantBuffers(0, 1, &m_pPSConstants);
        pContext->PSSetSamplers(0, 1, &m_pPSSampler);
        pContext->RSSetState(m_pRasterizer);
        pContext->RSSetViewports(m_uViewports, m_aViewports);
        pContext->OMSetBlendState(m_pBlend, m_afBlendFactor, m_uSampleMask);
        pContext->OMSetDepthStencilState(m_pDepthStencil, m_uStencilRef);
        pContext->SetPredication(m_pPredicate, m_bPredicateValue);

        KO_RELEASE(m_pInputLayout);
        KO_RELEASE(m_pVertexBuffer);
        KO_RELEASE(m_pIndexBuffer);
        KO_RELEASE(m_pVS);
        KO_RELEASE(m_pHS);
        KO_RELEASE(m_pDS);
        KO_RELEASE(m_pGS);
        KO_RELEASE(m_pPS);
        KO_RELEASE(m_pPSConstants);
        KO_RELEASE(m_pPSSampler);
        for (UINT i = 0; i < s_uSavedTextureSlots; ++i)
        {
            KO_RELEASE(m_apVSTextures[i]);
            KO_RELEASE(m_apPSTextures[i]);
        }
        KO_RELEASE(m_pRasterizer);
        for (ID3D11RenderTargetView*& rpTarget : m_apTargets)
            KO_RELEASE(rpTarget);
        KO_RELEASE(m_pDepthTarget);
        KO_RELEASE(m_pBlend);
        KO_RELEASE(m_pDepthStencil);
        KO_RELEASE(m_pPredicate);
        KO_RELEASE(m_pContext1);
    }

private:
    ID3D11DeviceContext1*     m_pContext1    = nullptr;
    ID3D11InputLayout*        m_pInputLayout = nullptr;
    ID3D11Buffer*             m_pVertexBuffer = nullptr; // stream 0
    UINT                      m_uStride      = 0;
    UINT                      m_uOffset      = 0;
    ID3D11Buffer*             m_pIndexBuffer = nullptr;
    DXGI_FORMAT               m_eIndexFormat = DXGI_FORMAT_UNKNOWN;
    UINT                      m_uIndexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY  m_eTopology    = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11VertexShader*       m_pVS          = nullptr;
    ID3D11HullShader*         m_pHS          = nullptr;
    ID3D11DomainShader*       m_pDS          = nullptr;
    ID3D11GeometryShader*     m_pGS          = nullptr;
    ID3D11PixelShader*        m_pPS          = nullptr;
    ID3D11Buffer*             m_pPSConstants = nullptr;
    UINT                      m_uPSFirstConstant = 0;
    UINT                      m_uPSConstants     = 0;
    ID3D11SamplerState*       m_pPSSampler   = nullptr;
    ID3D11ShaderResourceView* m_apVSTextures[s_uSavedTextureSlots] = {};
    ID3D11ShaderResourceView* m_apPSTextures[s_uSavedTextureSlots] = {};
    ID3D11RasterizerState*    m_pRasterizer  = nullptr;
    UINT                      m_uViewports   = 0;
    D3D11_VIEWPORT            m_aViewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    ID3D11RenderTargetView*   m_apTargets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView*   m_pDepthTarget = nullptr;
    ID3D11BlendState*         m_pBlend       = nullptr;
    FLOAT                     m_afBlendFactor[4] = {};
    UINT                      m_uSampleMask  = 0;
    ID3D11DepthStencilState*  m_pDepthStencil = nullptr;
    UINT                      m_uStencilRef  = 0;
    ID3D11Predicate*          m_pPredicate   = nullptr;
    BOOL                      m_bPredicateValue = FALSE;
};

} // namespace ko_graph_dx11
