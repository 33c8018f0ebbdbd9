// A fake immediate context whose calls used by the benchmarks' frames return
// at once, without the journal: what is timed on it is the caller's own work.
#pragma once

#include <d3d11.h>

#include <vector>

#include "fakes/FakeD3D11Device.h"
#include "shaders/ConstantRing.h"

namespace ko_bench
{

// Calls not overridden here still run the base fake's code. A call newly added to a timed frame
// therefore needs its own empty override, or the base's work is counted in the figures.
class CIdleContext : public ko_test::CFakeD3D11Context
{
public:
    // Allocated and zero-filled once, before any timing, so that Map has nothing to allocate.
    explicit CIdleContext(ko_test::CFakeD3D11Device* pDevice)
        : CFakeD3D11Context(pDevice), m_Memory(ko_graph_dx11::CConstantRing::RING_BYTES)
    {
    }

    // The bindings are dropped: no reference is taken and the base class never learns of them.
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState*, const FLOAT*, UINT) override {}
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState*) override {}
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState*, UINT) override {}
    void STDMETHODCALLTYPE PSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void STDMETHODCALLTYPE VSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const*) override {}
    void STDMETHODCALLTYPE PSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const*) override {}
    void STDMETHODCALLTYPE VSSetConstantBuffers1(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*) override {}
    void STDMETHODCALLTYPE PSSetConstantBuffers1(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*) override {}
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*) override {}
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer*, DXGI_FORMAT, UINT) override {}
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY) override {}
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout*) override {}
    void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader*, ID3D11ClassInstance* const*, UINT) override {}
    void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader*, ID3D11ClassInstance* const*, UINT) override {}
    void STDMETHODCALLTYPE DrawIndexed(UINT, UINT, INT) override {}
    // Resource and map type are ignored, so buffers mapped together overlap: by hand, the 32
    // pixel-shader bytes land on the first of the 128 vertex-shader bytes. Nothing here reads them
    // back. Callers must write no more than RING_BYTES from pData.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource*, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE* pMapped) override
    {
        pMapped->pData      = m_Memory.data();
        // Enough for buffers, which are written as one run; a row-by-row texture copy would put
        // every row at the same place.
        pMapped->RowPitch   = 0;
        pMapped->DepthPitch = 0;
        return S_OK;
    }
    void STDMETHODCALLTYPE Unmap(ID3D11Resource*, UINT) override {}

private:
    std::vector<BYTE> m_Memory; // every map hands out the same memory, as large as the constant ring
};

} // namespace ko_bench
