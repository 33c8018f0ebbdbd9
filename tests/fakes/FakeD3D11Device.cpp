#include "fakes/FakeD3D11Device.h"

namespace ko_test
{

namespace
{

template <typename T>
void ReplaceBound(T*& rpBound, T* pNew)
{
    if (pNew)
        pNew->AddRef();
    if (rpBound)
        rpBound->Release();
    rpBound = pNew;
}

template <typename T>
void LendBound(T* pBound, T** ppOut)
{
    if (!ppOut)
        return;
    *ppOut = pBound;
    if (pBound)
        pBound->AddRef();
}

template <typename TFake, typename TInterface, typename TDesc>
HRESULT CreateFake(ID3D11Device* pDevice, HRESULT hrResult, UINT& rnCount, const TDesc* pDesc, TInterface** ppObject)
{
    ++rnCount;
    if (!pDesc)
        return E_INVALIDARG;
    if (FAILED(hrResult))
    {
        if (ppObject)
            *ppObject = nullptr;
        return hrResult;
    }
    if (!ppObject)
        return S_FALSE;
    *ppObject = new TFake(pDevice, *pDesc);
    return S_OK;
}

} // namespace

// --- context -------------------------------------------------------------------

CFakeD3D11Context::CFakeD3D11Context(CFakeD3D11Device* pDevice) : m_pDevice(pDevice)
{
}

CFakeD3D11Context::~CFakeD3D11Context()
{
    ClearState();
}

void CFakeD3D11Context::ResetCounts()
{
    m_nOMSetBlendState        = 0;
    m_nRSSetState             = 0;
    m_nOMSetDepthStencilState = 0;
    m_nPSSetSamplers          = 0;
}

void CFakeD3D11Context::GetDevice(ID3D11Device** ppDevice)
{
    LendBound<ID3D11Device>(m_pDevice, ppDevice);
}

HRESULT CFakeD3D11Context::GetPrivateData(REFGUID, UINT*, void*)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Context::SetPrivateData(REFGUID, UINT, const void*)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Context::SetPrivateDataInterface(REFGUID, const IUnknown*)
{ return E_NOTIMPL; }

void CFakeD3D11Context::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4], UINT SampleMask)
{
    ++m_nOMSetBlendState;
    ReplaceBound(m_pBlendState, pBlendState);
    m_bBlendFactorGiven = BlendFactor != nullptr;
    for (int i = 0; i < 4; ++i)
        m_fBlendFactor[i] = BlendFactor ? BlendFactor[i] : 1.0f;
    m_uSampleMask = SampleMask;
}

void CFakeD3D11Context::OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4], UINT* pSampleMask)
{
    LendBound(m_pBlendState, ppBlendState);
    if (BlendFactor)
        for (int i = 0; i < 4; ++i)
            BlendFactor[i] = m_fBlendFactor[i];
    if (pSampleMask)
        *pSampleMask = m_uSampleMask;
}

void CFakeD3D11Context::RSSetState(ID3D11RasterizerState* pRasterizerState)
{
    ++m_nRSSetState;
    ReplaceBound(m_pRasterizerState, pRasterizerState);
}

void CFakeD3D11Context::RSGetState(ID3D11RasterizerState** ppRasterizerState)
{
    LendBound(m_pRasterizerState, ppRasterizerState);
}

void CFakeD3D11Context::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef)
{
    ++m_nOMSetDepthStencilState;
    ReplaceBound(m_pDepthStencilState, pDepthStencilState);
    m_uStencilRef = StencilRef;
}

void CFakeD3D11Context::OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState, UINT* pStencilRef)
{
    LendBound(m_pDepthStencilState, ppDepthStencilState);
    if (pStencilRef)
        *pStencilRef = m_uStencilRef;
}

void CFakeD3D11Context::PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    ++m_nPSSetSamplers;
    for (UINT i = 0; i < NumSamplers && StartSlot + i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i)
        ReplaceBound(m_apPSSamplers[StartSlot + i], ppSamplers ? ppSamplers[i] : nullptr);
}

void CFakeD3D11Context::PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    for (UINT i = 0; i < NumSamplers; ++i)
        LendBound(StartSlot + i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT ? m_apPSSamplers[StartSlot + i] : nullptr,
                  &ppSamplers[i]);
}

void CFakeD3D11Context::ClearState()
{
    ReplaceBound<ID3D11BlendState>(m_pBlendState, nullptr);
    ReplaceBound<ID3D11RasterizerState>(m_pRasterizerState, nullptr);
    ReplaceBound<ID3D11DepthStencilState>(m_pDepthStencilState, nullptr);
    for (ID3D11SamplerState*& rpSampler : m_apPSSamplers)
        ReplaceBound<ID3D11SamplerState>(rpSampler, nullptr);
    m_bBlendFactorGiven = false;
    for (FLOAT& rfFactor : m_fBlendFactor)
        rfFactor = 1.0f;
    m_uSampleMask = 0xFFFFFFFF;
    m_uStencilRef = 0;
}

D3D11_DEVICE_CONTEXT_TYPE CFakeD3D11Context::GetType()
{
    return D3D11_DEVICE_CONTEXT_IMMEDIATE;
}

void CFakeD3D11Context::VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation)
{}
void CFakeD3D11Context::Draw(UINT VertexCount, UINT StartVertexLocation)
{}
HRESULT CFakeD3D11Context::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                               D3D11_MAPPED_SUBRESOURCE* pMappedResource)
{ return E_NOTIMPL; }
void CFakeD3D11Context::Unmap(ID3D11Resource* pResource, UINT Subresource)
{}
void CFakeD3D11Context::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::IASetInputLayout(ID3D11InputLayout* pInputLayout)
{}
void CFakeD3D11Context::IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                           const UINT* pStrides, const UINT* pOffsets)
{}
void CFakeD3D11Context::IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset)
{}
void CFakeD3D11Context::DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                                             INT BaseVertexLocation, UINT StartInstanceLocation)
{}
void CFakeD3D11Context::DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                                      UINT StartInstanceLocation)
{}
void CFakeD3D11Context::GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology)
{}
void CFakeD3D11Context::VSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::VSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
void CFakeD3D11Context::Begin(ID3D11Asynchronous* pAsync)
{}
void CFakeD3D11Context::End(ID3D11Asynchronous* pAsync)
{}
HRESULT CFakeD3D11Context::GetData(ID3D11Asynchronous* pAsync, void* pData, UINT DataSize, UINT GetDataFlags)
{ return E_NOTIMPL; }
void CFakeD3D11Context::SetPredication(ID3D11Predicate* pPredicate, BOOL PredicateValue)
{}
void CFakeD3D11Context::GSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::GSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
void CFakeD3D11Context::OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                           ID3D11DepthStencilView* pDepthStencilView)
{}
void CFakeD3D11Context::OMSetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs,
        ID3D11RenderTargetView* const* ppRenderTargetViews, ID3D11DepthStencilView* pDepthStencilView,
        UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
        const UINT* pUAVInitialCounts)
{}
void CFakeD3D11Context::SOSetTargets(UINT NumBuffers, ID3D11Buffer* const* ppSOTargets, const UINT* pOffsets)
{}
void CFakeD3D11Context::DrawAuto()
{}
void CFakeD3D11Context::DrawIndexedInstancedIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{}
void CFakeD3D11Context::DrawInstancedIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{}
void CFakeD3D11Context::Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ)
{}
void CFakeD3D11Context::DispatchIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{}
void CFakeD3D11Context::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports)
{}
void CFakeD3D11Context::RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects)
{}
void CFakeD3D11Context::CopySubresourceRegion(ID3D11Resource* pDstResource, UINT DstSubresource, UINT DstX, UINT DstY,
                                              UINT DstZ, ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                              const D3D11_BOX* pSrcBox)
{}
void CFakeD3D11Context::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource)
{}
void CFakeD3D11Context::UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                                          const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch)
{}
void CFakeD3D11Context::CopyStructureCount(ID3D11Buffer* pDstBuffer, UINT DstAlignedByteOffset,
                                           ID3D11UnorderedAccessView* pSrcView)
{}
void CFakeD3D11Context::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4])
{}
void CFakeD3D11Context::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                     const UINT Values[4])
{}
void CFakeD3D11Context::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                      const FLOAT Values[4])
{}
void CFakeD3D11Context::ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags, FLOAT Depth,
                                              UINT8 Stencil)
{}
void CFakeD3D11Context::GenerateMips(ID3D11ShaderResourceView* pShaderResourceView)
{}
void CFakeD3D11Context::SetResourceMinLOD(ID3D11Resource* pResource, FLOAT MinLOD)
{}
FLOAT CFakeD3D11Context::GetResourceMinLOD(ID3D11Resource* pResource)
{ return 0.0f; }
void CFakeD3D11Context::ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                           ID3D11Resource* pSrcResource, UINT SrcSubresource, DXGI_FORMAT Format)
{}
void CFakeD3D11Context::ExecuteCommandList(ID3D11CommandList* pCommandList, BOOL RestoreContextState)
{}
void CFakeD3D11Context::HSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::HSSetShader(ID3D11HullShader* pHullShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::HSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
void CFakeD3D11Context::HSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::DSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::DSSetShader(ID3D11DomainShader* pDomainShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::DSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
void CFakeD3D11Context::DSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::CSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::CSSetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs,
                                                  ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
                                                  const UINT* pUAVInitialCounts)
{}
void CFakeD3D11Context::CSSetShader(ID3D11ComputeShader* pComputeShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::CSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
void CFakeD3D11Context::CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::VSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{}
void CFakeD3D11Context::PSGetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView** ppShaderResourceViews)
{}
void CFakeD3D11Context::PSGetShader(ID3D11PixelShader** ppPixelShader, ID3D11ClassInstance** ppClassInstances,
                                    UINT* pNumClassInstances)
{}
void CFakeD3D11Context::VSGetShader(ID3D11VertexShader** ppVertexShader, ID3D11ClassInstance** ppClassInstances,
                                    UINT* pNumClassInstances)
{}
void CFakeD3D11Context::PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{}
void CFakeD3D11Context::IAGetInputLayout(ID3D11InputLayout** ppInputLayout)
{}
void CFakeD3D11Context::IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppVertexBuffers,
                                           UINT* pStrides, UINT* pOffsets)
{}
void CFakeD3D11Context::IAGetIndexBuffer(ID3D11Buffer** pIndexBuffer, DXGI_FORMAT* Format, UINT* Offset)
{}
void CFakeD3D11Context::GSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{}
void CFakeD3D11Context::GSGetShader(ID3D11GeometryShader** ppGeometryShader, ID3D11ClassInstance** ppClassInstances,
                                    UINT* pNumClassInstances)
{}
void CFakeD3D11Context::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology)
{}
void CFakeD3D11Context::VSGetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView** ppShaderResourceViews)
{}
void CFakeD3D11Context::VSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{}
void CFakeD3D11Context::GetPredication(ID3D11Predicate** ppPredicate, BOOL* pPredicateValue)
{}
void CFakeD3D11Context::GSGetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView** ppShaderResourceViews)
{}
void CFakeD3D11Context::GSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{}
void CFakeD3D11Context::OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                           ID3D11DepthStencilView** ppDepthStencilView)
{}
void CFakeD3D11Context::OMGetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs,
        ID3D11RenderTargetView** ppRenderTargetViews, ID3D11DepthStencilView** ppDepthStencilView, UINT UAVStartSlot,
        UINT NumUAVs, ID3D11UnorderedAccessView** ppUnorderedAccessViews)
{}
void CFakeD3D11Context::SOGetTargets(UINT NumBuffers, ID3D11Buffer** ppSOTargets)
{}
void CFakeD3D11Context::RSGetViewports(UINT* pNumViewports, D3D11_VIEWPORT* pViewports)
{}
void CFakeD3D11Context::RSGetScissorRects(UINT* pNumRects, D3D11_RECT* pRects)
{}
void CFakeD3D11Context::HSGetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView** ppShaderResourceViews)
{}
void CFakeD3D11Context::HSGetShader(ID3D11HullShader** ppHullShader, ID3D11ClassInstance** ppClassInstances,
                                    UINT* pNumClassInstances)
{}
void CFakeD3D11Context::HSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{}
void CFakeD3D11Context::HSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{}
void CFakeD3D11Context::DSGetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView** ppShaderResourceViews)
{}
void CFakeD3D11Context::DSGetShader(ID3D11DomainShader** ppDomainShader, ID3D11ClassInstance** ppClassInstances,
                                    UINT* pNumClassInstances)
{}
void CFakeD3D11Context::DSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{}
void CFakeD3D11Context::DSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{}
void CFakeD3D11Context::CSGetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView** ppShaderResourceViews)
{}
void CFakeD3D11Context::CSGetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs,
                                                  ID3D11UnorderedAccessView** ppUnorderedAccessViews)
{}
void CFakeD3D11Context::CSGetShader(ID3D11ComputeShader** ppComputeShader, ID3D11ClassInstance** ppClassInstances,
                                    UINT* pNumClassInstances)
{}
void CFakeD3D11Context::CSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{}
void CFakeD3D11Context::CSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{}
void CFakeD3D11Context::Flush()
{}
UINT CFakeD3D11Context::GetContextFlags()
{ return 0; }
HRESULT CFakeD3D11Context::FinishCommandList(BOOL RestoreDeferredContextState, ID3D11CommandList** ppCommandList)
{ return E_NOTIMPL; }

// --- device --------------------------------------------------------------------

CFakeD3D11Device::CFakeD3D11Device() : m_pContext(new CFakeD3D11Context(this))
{
}

CFakeD3D11Device::~CFakeD3D11Device()
{
    m_pContext->Release();
}

void CFakeD3D11Device::ResetCounts()
{
    m_nCreateBlendState        = 0;
    m_nCreateRasterizerState   = 0;
    m_nCreateDepthStencilState = 0;
    m_nCreateSamplerState      = 0;
}

HRESULT CFakeD3D11Device::CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc, ID3D11BlendState** ppBlendState)
{
    return CreateFake<CFakeBlendState>(this, m_hrCreateBlendState, m_nCreateBlendState, pBlendStateDesc,
                                       ppBlendState);
}

HRESULT CFakeD3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                ID3D11RasterizerState** ppRasterizerState)
{
    return CreateFake<CFakeRasterizerState>(this, m_hrCreateRasterizerState, m_nCreateRasterizerState,
                                            pRasterizerDesc, ppRasterizerState);
}

HRESULT CFakeD3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                  ID3D11DepthStencilState** ppDepthStencilState)
{
    return CreateFake<CFakeDepthStencilState>(this, m_hrCreateDepthStencilState, m_nCreateDepthStencilState,
                                              pDepthStencilDesc, ppDepthStencilState);
}

HRESULT CFakeD3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                             ID3D11SamplerState** ppSamplerState)
{
    return CreateFake<CFakeSamplerState>(this, m_hrCreateSamplerState, m_nCreateSamplerState, pSamplerDesc,
                                         ppSamplerState);
}

D3D_FEATURE_LEVEL CFakeD3D11Device::GetFeatureLevel()
{
    return D3D_FEATURE_LEVEL_11_0;
}

HRESULT CFakeD3D11Device::GetDeviceRemovedReason()
{
    return S_OK;
}

void CFakeD3D11Device::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext)
{
    LendBound<ID3D11DeviceContext>(m_pContext, ppImmediateContext);
}

HRESULT CFakeD3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                       ID3D11Buffer** ppBuffer)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                          const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Texture1D** ppTexture1D)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                          const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Texture2D** ppTexture2D)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                          const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Texture3D** ppTexture3D)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateShaderResourceView(ID3D11Resource* pResource,
                                                   const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                   ID3D11ShaderResourceView** ppSRView)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateUnorderedAccessView(ID3D11Resource* pResource,
                                                    const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                                    ID3D11UnorderedAccessView** ppUAView)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateRenderTargetView(ID3D11Resource* pResource,
                                                 const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                 ID3D11RenderTargetView** ppRTView)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateDepthStencilView(ID3D11Resource* pResource,
                                                 const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                                 ID3D11DepthStencilView** ppDepthStencilView)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                            const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                            ID3D11InputLayout** ppInputLayout)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                             ID3D11ClassLinkage* pClassLinkage, ID3D11VertexShader** ppVertexShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateGeometryShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                               ID3D11ClassLinkage* pClassLinkage,
                                               ID3D11GeometryShader** ppGeometryShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateGeometryShaderWithStreamOutput(const void* pShaderBytecode, SIZE_T BytecodeLength,
        const D3D11_SO_DECLARATION_ENTRY* pSODeclaration, UINT NumEntries, const UINT* pBufferStrides,
        UINT NumStrides, UINT RasterizedStream, ID3D11ClassLinkage* pClassLinkage,
        ID3D11GeometryShader** ppGeometryShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                            ID3D11ClassLinkage* pClassLinkage, ID3D11PixelShader** ppPixelShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateHullShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                           ID3D11ClassLinkage* pClassLinkage, ID3D11HullShader** ppHullShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateDomainShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                             ID3D11ClassLinkage* pClassLinkage, ID3D11DomainShader** ppDomainShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateComputeShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                              ID3D11ClassLinkage* pClassLinkage, ID3D11ComputeShader** ppComputeShader)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateClassLinkage(ID3D11ClassLinkage** ppLinkage)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateQuery(const D3D11_QUERY_DESC* pQueryDesc, ID3D11Query** ppQuery)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc, ID3D11Predicate** ppPredicate)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc, ID3D11Counter** ppCounter)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateDeferredContext(UINT ContextFlags, ID3D11DeviceContext** ppDeferredContext)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::OpenSharedResource(HANDLE hResource, REFIID ReturnedInterface, void** ppResource)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CheckFormatSupport(DXGI_FORMAT Format, UINT* pFormatSupport)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount, UINT* pNumQualityLevels)
{ return E_NOTIMPL; }
void CFakeD3D11Device::CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo)
{}
HRESULT CFakeD3D11Device::CheckCounter(const D3D11_COUNTER_DESC* pDesc, D3D11_COUNTER_TYPE* pType,
                                       UINT* pActiveCounters, LPSTR szName, UINT* pNameLength, LPSTR szUnits,
                                       UINT* pUnitsLength, LPSTR szDescription, UINT* pDescriptionLength)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CheckFeatureSupport(D3D11_FEATURE Feature, void* pFeatureSupportData,
                                              UINT FeatureSupportDataSize)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::SetPrivateData(REFGUID guid, UINT DataSize, const void* pData)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::SetPrivateDataInterface(REFGUID guid, const IUnknown* pData)
{ return E_NOTIMPL; }
UINT CFakeD3D11Device::GetCreationFlags()
{ return 0; }
HRESULT CFakeD3D11Device::SetExceptionMode(UINT RaiseFlags)
{ return E_NOTIMPL; }
UINT CFakeD3D11Device::GetExceptionMode()
{ return 0; }

} // namespace ko_test
