/*
 * Wraps a Direct3D 11 context so that a few calls can be checked against rules before the real
 * context sees them. A checked call first asks the device wrapper whether rules are enforced, then
 * has a rule function look at its arguments; a broken rule is reported through RefuseByRule and
 * the real context never gets the call. Other work is passed on with the same arguments, through
 * m_pReal for the base interface and m_pReal1 for the 11.1 methods. Identity, reference counting
 * and GetDevice are answered here, so that callers keep meeting the wrappers rather than the real
 * objects. Bindings are not mirrored: the real context's state is the only record of them.
 */
#include "fakes/ForwardingD3D11Context.h"

#include "fakes/D3D11Rules.h"
#include "fakes/ForwardingD3D11Device.h"

namespace ko_test
{

// The device pointer is stored without taking a reference; AddRef takes one when the context's
// count reaches 1. A reference taken here would keep the device alive even while nobody held the
// context.
CForwardingD3D11Context::CForwardingD3D11Context(CForwardingD3D11Device* pDevice, ID3D11DeviceContext* pReal)
    : m_pDevice(pDevice), m_pReal(pReal), m_pReal1(nullptr)
{
    // The wrapper owns one reference on the real context for its whole life, so the creator may
    // release its own after construction.
    m_pReal->AddRef();
    // A successful QueryInterface adds a second reference, owned through m_pReal1. On failure the
    // pointer is forced to null, because null is how QueryInterface and the destructor recognise a
    // context without the 11.1 interface.
    if (FAILED(m_pReal->QueryInterface(__uuidof(ID3D11DeviceContext1), (void**)&m_pReal1)))
        m_pReal1 = nullptr;
}

// Gives back the references the constructor took. The device is not released here, since its
// reference follows the count in AddRef and Release and not the lifetime of this object.
CForwardingD3D11Context::~CForwardingD3D11Context()
{
    // Present only if the constructor's QueryInterface succeeded; this reference is separate from
    // the one on m_pReal, so both have to be released.
    if (m_pReal1)
        m_pReal1->Release();
    m_pReal->Release();
}

// Asks the device on each checked call instead of caching the answer, so a change of the device's
// setting applies from the next call on.
bool CForwardingD3D11Context::_Rules() const
{
    return m_pDevice->RulesEnforced();
}

// Answers with this wrapper for the interfaces it stands in for, and lets the real context answer
// for the rest. An interface obtained by that second route belongs to the real object: calls made
// on it skip the rules, and its references are not counted in m_uRefs.
HRESULT CForwardingD3D11Context::QueryInterface(REFIID riid, void** ppObject)
{
    // Checked before anything is written, because both the success path here and the forwarded
    // call need somewhere to put the result.
    if (!ppObject)
        return E_POINTER;
    // ID3D11DeviceContext1 is claimed only when the real context has it. Claiming it otherwise
    // would let a caller reach methods that go through a null m_pReal1. Without it the request
    // falls to the last line, where the real context refuses it just as it refused the
    // constructor.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) || riid == __uuidof(ID3D11DeviceContext) ||
        (riid == __uuidof(ID3D11DeviceContext1) && m_pReal1))
    {
        *ppObject = static_cast<ID3D11DeviceContext1*>(this);
        // The reference is counted on the wrapper, so the caller's later Release through this
        // pointer balances it. If it is the first one, it also takes the reference on the device.
        AddRef();
        return S_OK;
    }
    // The result code, the pointer written and the reference added are all the real context's.
    return m_pReal->QueryInterface(riid, ppObject);
}

// Held by anyone, the context holds the device, as Wine's immediate context
// does: one device reference however many the context has.
ULONG CForwardingD3D11Context::AddRef()
{
    // Example: the count going 0, 1, 2 takes one device reference, at the step to 1; going back 2,
    // 1, 0 returns it at the step to 0. The test uses the value this increment produced, not a
    // second read of m_uRefs.
    const ULONG uRefs = ++m_uRefs;
    if (uRefs == 1)
        m_pDevice->AddRef();
    return uRefs;
}

// Reaching zero does not delete the wrapper, unlike an ordinary COM object; it only drops the
// device reference. The same object can therefore be handed out again later, and the next AddRef
// takes the device reference anew.
ULONG CForwardingD3D11Context::Release()
{
    // The new count is kept in a local because the device's Release may be the last one on the
    // device. After that call no member of this object is read.
    const ULONG uRefs = --m_uRefs;
    if (uRefs == 0)
        m_pDevice->Release();
    return uRefs;
}

// Returns the wrapping device, not the real context's own device, so that whatever the caller does
// next still passes through the wrapper. ppDevice must not be null, as it is written without a
// check.
void CForwardingD3D11Context::GetDevice(ID3D11Device** ppDevice)
{
    *ppDevice = m_pDevice;
    // Follows the COM convention for returned interfaces: the caller owns this reference and has
    // to release it. It is separate from the one the context itself holds on the device.
    m_pDevice->AddRef();
}

// Private data lives on the real context, so data set through the wrapper and data set on the real
// object share one store under the same GUIDs.
HRESULT CForwardingD3D11Context::GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData)
{
    return m_pReal->GetPrivateData(guid, pDataSize, pData);
}
HRESULT CForwardingD3D11Context::SetPrivateData(REFGUID guid, UINT DataSize, const void* pData)
{
    return m_pReal->SetPrivateData(guid, DataSize, pData);
}
// Passing the interface on leaves its reference handling to the real context; the wrapper adds
// none of its own.
HRESULT CForwardingD3D11Context::SetPrivateDataInterface(REFGUID guid, const IUnknown* pData)
{
    return m_pReal->SetPrivateDataInterface(guid, pData);
}

// --- what the rules check ------------------------------------------------------

HRESULT CForwardingD3D11Context::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                                     D3D11_MAPPED_SUBRESOURCE* pMappedResource)
{
    // The rule function answers null when nothing is wrong, or a text naming the broken rule. It
    // is given the resource and the map type only, so the subresource index and the flags are left
    // for the real context to judge.
    if (_Rules())
        if (const char* pszRule = MapRule(pResource, MapType))
        {
            // Clears the output before failing, so that a caller who ignores the result finds a
            // null pData and zero pitches rather than leftovers from an earlier Map.
            if (pMappedResource)
                *pMappedResource = {};
            // The caller gets the failure code that RefuseByRule returns. The resource has not
            // been mapped, so no Unmap is due for it.
            return RefuseByRule("Map", pszRule);
        }
    // Reached with rules off as well as with a valid call; either way the real context can still
    // fail the Map for reasons of its own.
    return m_pReal->Map(pResource, Subresource, MapType, MapFlags, pMappedResource);
}

// Returns nothing, so a refusal shows only through RefuseByRule. The call is dropped whole: the
// targets bound before stay bound, and later draws go to them.
void CForwardingD3D11Context::OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                                 ID3D11DepthStencilView* pDepthStencilView)
{
    // The rule sees all the color views together with the depth view, so it can judge the
    // combination as well as each view.
    if (_Rules())
        if (const char* pszRule = RenderTargetsRule(NumViews, ppRenderTargetViews, pDepthStencilView))
        {
            RefuseByRule("OMSetRenderTargets", pszRule);
            return;
        }
    m_pReal->OMSetRenderTargets(NumViews, ppRenderTargetViews, pDepthStencilView);
}

// Checks the render target half of the call with the same rule as OMSetRenderTargets. The
// unordered access views and their initial counts are not examined, yet a refusal on the render
// targets drops them too, since the call is not split.
void CForwardingD3D11Context::OMSetRenderTargetsAndUnorderedAccessViews(
    UINT NumRTVs, ID3D11RenderTargetView* const* ppRenderTargetViews, ID3D11DepthStencilView* pDepthStencilView,
    UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
    const UINT* pUAVInitialCounts)
{
    // D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL is a marker with all bits set, not a number of
    // views. Given to the rule as a count it would mean 4294967295 entries to walk. With the
    // marker, Direct3D ignores the render target and depth arguments, so there is nothing to
    // check.
    if (_Rules() && NumRTVs != D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL)
        if (const char* pszRule = RenderTargetsRule(NumRTVs, ppRenderTargetViews, pDepthStencilView))
        {
            RefuseByRule("OMSetRenderTargetsAndUnorderedAccessViews", pszRule);
            return;
        }
    // The marker, if given, is passed on unchanged; the real context is what keeps the current
    // targets.
    m_pReal->OMSetRenderTargetsAndUnorderedAccessViews(NumRTVs, ppRenderTargetViews, pDepthStencilView, UAVStartSlot,
                                                       NumUAVs, ppUnorderedAccessViews, pUAVInitialCounts);
}

// Defines one checked setter per shader stage, since the six differ only in the prefix. For VS,
// the paste makes the method VSSetConstantBuffers1 and the call on m_pReal1 of the same name, and
// #stage joins the literal after it into "VSSetConstantBuffers1" for the report. The rule receives
// the number of buffers and the two range arrays, not the slot or the buffers. A refused call
// leaves the stage's earlier buffers bound. m_pReal1 must not be null here, which holds for
// callers who obtained the interface through QueryInterface.
#define KO_FORWARD_CONSTANT_BUFFERS1(stage)                                                                            \
    void CForwardingD3D11Context::stage##SetConstantBuffers1(UINT StartSlot, UINT NumBuffers,                          \
                                                             ID3D11Buffer* const* ppConstantBuffers,                   \
                                                             const UINT* pFirstConstant, const UINT* pNumConstants)    \
    {                                                                                                                  \
        if (_Rules())                                                                                                  \
            if (const char* pszRule = ConstantBuffers1Rule(NumBuffers, pFirstConstant, pNumConstants))                 \
            {                                                                                                          \
                RefuseByRule(#stage "SetConstantBuffers1", pszRule);                                                   \
                return;                                                                                                \
            }                                                                                                          \
        m_pReal1->stage##SetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants); \
    }
// One expansion per stage; the macro is undefined afterwards so that it cannot be used by accident
// further down.
KO_FORWARD_CONSTANT_BUFFERS1(VS)
KO_FORWARD_CONSTANT_BUFFERS1(HS)
KO_FORWARD_CONSTANT_BUFFERS1(DS)
KO_FORWARD_CONSTANT_BUFFERS1(GS)
KO_FORWARD_CONSTANT_BUFFERS1(PS)
KO_FORWARD_CONSTANT_BUFFERS1(CS)
#undef KO_FORWARD_CONSTANT_BUFFERS1

// --- the rest goes to the real context as it is --------------------------------

void CForwardingD3D11Context::VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                   ID3D11Buffer* const* ppConstantBuffers)
{
    // Buffers, views, shaders and states are passed on as they come, here and below, without
    // unwrapping. They must therefore be objects the real context itself accepts. If a wrapper for
    // one of these types were added, each method taking that type would have to translate the
    // pointer first.
    m_pReal->VSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_pReal->PSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                                          UINT NumClassInstances)
{
    m_pReal->PSSetShader(pPixelShader, ppClassInstances, NumClassInstances);
}
void CForwardingD3D11Context::PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_pReal->PSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::VSSetShader(ID3D11VertexShader*         pVertexShader,
                                          ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances)
{
    m_pReal->VSSetShader(pVertexShader, ppClassInstances, NumClassInstances);
}
// Draws are not checked. What they use is whatever the real context has bound, which after a
// refused binding call is the previous binding.
void CForwardingD3D11Context::DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation)
{
    m_pReal->DrawIndexed(IndexCount, StartIndexLocation, BaseVertexLocation);
}
void CForwardingD3D11Context::Draw(UINT VertexCount, UINT StartVertexLocation)
{
    m_pReal->Draw(VertexCount, StartVertexLocation);
}
// No record is kept of refused Map calls, so an Unmap is passed on whether or not its Map got
// through. Callers pair it only with a Map that succeeded.
void CForwardingD3D11Context::Unmap(ID3D11Resource* pResource, UINT Subresource)
{
    m_pReal->Unmap(pResource, Subresource);
}
void CForwardingD3D11Context::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                   ID3D11Buffer* const* ppConstantBuffers)
{
    m_pReal->PSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::IASetInputLayout(ID3D11InputLayout* pInputLayout)
{
    m_pReal->IASetInputLayout(pInputLayout);
}
// The three arrays run in parallel, with NumBuffers entries each; entry 0 belongs to StartSlot.
// For example, StartSlot 2 with NumBuffers 3 sets slots 2, 3 and 4.
void CForwardingD3D11Context::IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                                 const UINT* pStrides, const UINT* pOffsets)
{
    m_pReal->IASetVertexBuffers(StartSlot, NumBuffers, ppVertexBuffers, pStrides, pOffsets);
}
void CForwardingD3D11Context::IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset)
{
    m_pReal->IASetIndexBuffer(pIndexBuffer, Format, Offset);
}
void CForwardingD3D11Context::DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount,
                                                   UINT StartIndexLocation, INT BaseVertexLocation,
                                                   UINT StartInstanceLocation)
{
    m_pReal->DrawIndexedInstanced(IndexCountPerInstance, InstanceCount, StartIndexLocation, BaseVertexLocation,
                                  StartInstanceLocation);
}
void CForwardingD3D11Context::DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                                            UINT StartInstanceLocation)
{
    m_pReal->DrawInstanced(VertexCountPerInstance, InstanceCount, StartVertexLocation, StartInstanceLocation);
}
void CForwardingD3D11Context::GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                   ID3D11Buffer* const* ppConstantBuffers)
{
    m_pReal->GSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const* ppClassInstances,
                                          UINT NumClassInstances)
{
    m_pReal->GSSetShader(pShader, ppClassInstances, NumClassInstances);
}
void CForwardingD3D11Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology)
{
    m_pReal->IASetPrimitiveTopology(Topology);
}
void CForwardingD3D11Context::VSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_pReal->VSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::VSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_pReal->VSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}
// The query or predicate must come from the real device, because the real context records the
// start on it directly.
void CForwardingD3D11Context::Begin(ID3D11Asynchronous* pAsync)
{
    m_pReal->Begin(pAsync);
}
void CForwardingD3D11Context::End(ID3D11Asynchronous* pAsync)
{
    m_pReal->End(pAsync);
}
// The result is returned untouched because it carries more than success or failure: S_FALSE means
// the data is not ready yet. It counts as success for SUCCEEDED, so callers who wait for data
// compare with S_OK.
HRESULT CForwardingD3D11Context::GetData(ID3D11Asynchronous* pAsync, void* pData, UINT DataSize, UINT GetDataFlags)
{
    return m_pReal->GetData(pAsync, pData, DataSize, GetDataFlags);
}
// WINBOOL is the name the MinGW and Wine headers give to the Windows BOOL, an int.
void CForwardingD3D11Context::SetPredication(ID3D11Predicate* pPredicate, WINBOOL PredicateValue)
{
    m_pReal->SetPredication(pPredicate, PredicateValue);
}
void CForwardingD3D11Context::GSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_pReal->GSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::GSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_pReal->GSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}
// An array parameter is really a pointer, so a null BlendFactor passes through as null, and
// Direct3D then uses a factor of 1 for each channel.
void CForwardingD3D11Context::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                              UINT SampleMask)
{
    m_pReal->OMSetBlendState(pBlendState, BlendFactor, SampleMask);
}
void CForwardingD3D11Context::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef)
{
    m_pReal->OMSetDepthStencilState(pDepthStencilState, StencilRef);
}
// An offset of -1 in pOffsets tells Direct3D to append after the data already written, so these
// values must not be treated as plain byte positions if a check is ever added here.
void CForwardingD3D11Context::SOSetTargets(UINT NumBuffers, ID3D11Buffer* const* ppSOTargets, const UINT* pOffsets)
{
    m_pReal->SOSetTargets(NumBuffers, ppSOTargets, pOffsets);
}
// Takes no count: Direct3D derives it from what stream output wrote to the buffer bound at vertex
// slot 0.
void CForwardingD3D11Context::DrawAuto()
{
    m_pReal->DrawAuto();
}
// The counts come from the buffer's contents when the draw executes, so the arguments seen here do
// not tell how much will be drawn.
void CForwardingD3D11Context::DrawIndexedInstancedIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{
    m_pReal->DrawIndexedInstancedIndirect(pBufferForArgs, AlignedByteOffsetForArgs);
}
void CForwardingD3D11Context::DrawInstancedIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{
    m_pReal->DrawInstancedIndirect(pBufferForArgs, AlignedByteOffsetForArgs);
}
void CForwardingD3D11Context::Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ)
{
    m_pReal->Dispatch(ThreadGroupCountX, ThreadGroupCountY, ThreadGroupCountZ);
}
void CForwardingD3D11Context::DispatchIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{
    m_pReal->DispatchIndirect(pBufferForArgs, AlignedByteOffsetForArgs);
}
void CForwardingD3D11Context::RSSetState(ID3D11RasterizerState* pRasterizerState)
{
    m_pReal->RSSetState(pRasterizerState);
}
// Replaces the whole set: viewports beyond NumViewports are switched off by Direct3D, not left as
// they were.
void CForwardingD3D11Context::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports)
{
    m_pReal->RSSetViewports(NumViewports, pViewports);
}
void CForwardingD3D11Context::RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects)
{
    m_pReal->RSSetScissorRects(NumRects, pRects);
}
// A null pSrcBox means the whole source subresource, and is passed on as null.
void CForwardingD3D11Context::CopySubresourceRegion(ID3D11Resource* pDstResource, UINT DstSubresource, UINT DstX,
                                                    UINT DstY, UINT DstZ, ID3D11Resource* pSrcResource,
                                                    UINT SrcSubresource, const D3D11_BOX* pSrcBox)
{
    m_pReal->CopySubresourceRegion(pDstResource, DstSubresource, DstX, DstY, DstZ, pSrcResource, SrcSubresource,
                                   pSrcBox);
}
void CForwardingD3D11Context::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource)
{
    m_pReal->CopyResource(pDstResource, pSrcResource);
}
// Direct3D has taken the source data by the time the call returns, so the caller may reuse or free
// pSrcData at once. Forwarding directly keeps this true; a version that queued the call would have
// to copy the data.
void CForwardingD3D11Context::UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                                const D3D11_BOX* pDstBox, const void* pSrcData, UINT SrcRowPitch,
                                                UINT SrcDepthPitch)
{
    m_pReal->UpdateSubresource(pDstResource, DstSubresource, pDstBox, pSrcData, SrcRowPitch, SrcDepthPitch);
}
void CForwardingD3D11Context::CopyStructureCount(ID3D11Buffer* pDstBuffer, UINT DstAlignedByteOffset,
                                                 ID3D11UnorderedAccessView* pSrcView)
{
    m_pReal->CopyStructureCount(pDstBuffer, DstAlignedByteOffset, pSrcView);
}
// Works on the view given, not on the bound targets, so a clear still takes effect after a refused
// OMSetRenderTargets.
void CForwardingD3D11Context::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4])
{
    m_pReal->ClearRenderTargetView(pRenderTargetView, ColorRGBA);
}
void CForwardingD3D11Context::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                           const UINT                 Values[4])
{
    m_pReal->ClearUnorderedAccessViewUint(pUnorderedAccessView, Values);
}
void CForwardingD3D11Context::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                            const FLOAT                Values[4])
{
    m_pReal->ClearUnorderedAccessViewFloat(pUnorderedAccessView, Values);
}
void CForwardingD3D11Context::ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags,
                                                    FLOAT Depth, UINT8 Stencil)
{
    m_pReal->ClearDepthStencilView(pDepthStencilView, ClearFlags, Depth, Stencil);
}
void CForwardingD3D11Context::GenerateMips(ID3D11ShaderResourceView* pShaderResourceView)
{
    m_pReal->GenerateMips(pShaderResourceView);
}
void CForwardingD3D11Context::SetResourceMinLOD(ID3D11Resource* pResource, FLOAT MinLOD)
{
    m_pReal->SetResourceMinLOD(pResource, MinLOD);
}
FLOAT CForwardingD3D11Context::GetResourceMinLOD(ID3D11Resource* pResource)
{
    return m_pReal->GetResourceMinLOD(pResource);
}
void CForwardingD3D11Context::ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                                 ID3D11Resource* pSrcResource, UINT SrcSubresource, DXGI_FORMAT Format)
{
    m_pReal->ResolveSubresource(pDstResource, DstSubresource, pSrcResource, SrcSubresource, Format);
}
// The list's recorded calls run inside the real context and do not come back through this object,
// so the checks above are not applied to them at this point.
void CForwardingD3D11Context::ExecuteCommandList(ID3D11CommandList* pCommandList, WINBOOL RestoreContextState)
{
    m_pReal->ExecuteCommandList(pCommandList, RestoreContextState);
}
void CForwardingD3D11Context::HSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_pReal->HSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::HSSetShader(ID3D11HullShader* pHullShader, ID3D11ClassInstance* const* ppClassInstances,
                                          UINT NumClassInstances)
{
    m_pReal->HSSetShader(pHullShader, ppClassInstances, NumClassInstances);
}
void CForwardingD3D11Context::HSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_pReal->HSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::HSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                   ID3D11Buffer* const* ppConstantBuffers)
{
    m_pReal->HSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::DSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_pReal->DSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::DSSetShader(ID3D11DomainShader*         pDomainShader,
                                          ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances)
{
    m_pReal->DSSetShader(pDomainShader, ppClassInstances, NumClassInstances);
}
void CForwardingD3D11Context::DSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_pReal->DSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::DSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                   ID3D11Buffer* const* ppConstantBuffers)
{
    m_pReal->DSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::CSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_pReal->CSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
// Unlike the output merger variant above, this has no render targets to check, so it is passed on
// without a rule. An initial count of -1 asks Direct3D to keep a view's hidden counter.
void CForwardingD3D11Context::CSSetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs,
                                                        ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
                                                        const UINT*                       pUAVInitialCounts)
{
    m_pReal->CSSetUnorderedAccessViews(StartSlot, NumUAVs, ppUnorderedAccessViews, pUAVInitialCounts);
}
void CForwardingD3D11Context::CSSetShader(ID3D11ComputeShader*        pComputeShader,
                                          ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances)
{
    m_pReal->CSSetShader(pComputeShader, ppClassInstances, NumClassInstances);
}
void CForwardingD3D11Context::CSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_pReal->CSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                   ID3D11Buffer* const* ppConstantBuffers)
{
    m_pReal->CSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
// As with the getters below, the interfaces returned are the ones the real context holds, each
// with a reference the caller must release. Those references are on the objects themselves and do
// not change m_uRefs.
void CForwardingD3D11Context::VSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
    m_pReal->VSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::PSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView** ppShaderResourceViews)
{
    m_pReal->PSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
// pNumClassInstances goes both ways: the room in the caller's array on entry, the number of
// instances on return. The getters for the other stages work alike.
void CForwardingD3D11Context::PSGetShader(ID3D11PixelShader** ppPixelShader, ID3D11ClassInstance** ppClassInstances,
                                          UINT* pNumClassInstances)
{
    m_pReal->PSGetShader(ppPixelShader, ppClassInstances, pNumClassInstances);
}
void CForwardingD3D11Context::PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    m_pReal->PSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::VSGetShader(ID3D11VertexShader** ppVertexShader, ID3D11ClassInstance** ppClassInstances,
                                          UINT* pNumClassInstances)
{
    m_pReal->VSGetShader(ppVertexShader, ppClassInstances, pNumClassInstances);
}
void CForwardingD3D11Context::PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
    m_pReal->PSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::IAGetInputLayout(ID3D11InputLayout** ppInputLayout)
{
    m_pReal->IAGetInputLayout(ppInputLayout);
}
void CForwardingD3D11Context::IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppVertexBuffers,
                                                 UINT* pStrides, UINT* pOffsets)
{
    m_pReal->IAGetVertexBuffers(StartSlot, NumBuffers, ppVertexBuffers, pStrides, pOffsets);
}
void CForwardingD3D11Context::IAGetIndexBuffer(ID3D11Buffer** pIndexBuffer, DXGI_FORMAT* Format, UINT* Offset)
{
    m_pReal->IAGetIndexBuffer(pIndexBuffer, Format, Offset);
}
void CForwardingD3D11Context::GSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
    m_pReal->GSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::GSGetShader(ID3D11GeometryShader** ppGeometryShader,
                                          ID3D11ClassInstance** ppClassInstances, UINT* pNumClassInstances)
{
    m_pReal->GSGetShader(ppGeometryShader, ppClassInstances, pNumClassInstances);
}
void CForwardingD3D11Context::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology)
{
    m_pReal->IAGetPrimitiveTopology(pTopology);
}
void CForwardingD3D11Context::VSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView** ppShaderResourceViews)
{
    m_pReal->VSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::VSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    m_pReal->VSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::GetPredication(ID3D11Predicate** ppPredicate, WINBOOL* pPredicateValue)
{
    m_pReal->GetPredication(ppPredicate, pPredicateValue);
}
void CForwardingD3D11Context::GSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView** ppShaderResourceViews)
{
    m_pReal->GSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::GSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    m_pReal->GSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}
// Reports what is really bound. After a refused OMSetRenderTargets this gives the targets from
// before that call, which lets a test see that the refusal changed nothing.
void CForwardingD3D11Context::OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                                 ID3D11DepthStencilView** ppDepthStencilView)
{
    m_pReal->OMGetRenderTargets(NumViews, ppRenderTargetViews, ppDepthStencilView);
}
void CForwardingD3D11Context::OMGetRenderTargetsAndUnorderedAccessViews(
    UINT NumRTVs, ID3D11RenderTargetView** ppRenderTargetViews, ID3D11DepthStencilView** ppDepthStencilView,
    UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView** ppUnorderedAccessViews)
{
    m_pReal->OMGetRenderTargetsAndUnorderedAccessViews(NumRTVs, ppRenderTargetViews, ppDepthStencilView, UAVStartSlot,
                                                       NumUAVs, ppUnorderedAccessViews);
}
void CForwardingD3D11Context::OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4], UINT* pSampleMask)
{
    m_pReal->OMGetBlendState(ppBlendState, BlendFactor, pSampleMask);
}
void CForwardingD3D11Context::OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState, UINT* pStencilRef)
{
    m_pReal->OMGetDepthStencilState(ppDepthStencilState, pStencilRef);
}
void CForwardingD3D11Context::SOGetTargets(UINT NumBuffers, ID3D11Buffer** ppSOTargets)
{
    m_pReal->SOGetTargets(NumBuffers, ppSOTargets);
}
void CForwardingD3D11Context::RSGetState(ID3D11RasterizerState** ppRasterizerState)
{
    m_pReal->RSGetState(ppRasterizerState);
}
// pNumViewports is both input and output: with a null pViewports, Direct3D writes the number
// bound, so a caller can ask for the size first and the entries second. RSGetScissorRects works in
// the same way.
void CForwardingD3D11Context::RSGetViewports(UINT* pNumViewports, D3D11_VIEWPORT* pViewports)
{
    m_pReal->RSGetViewports(pNumViewports, pViewports);
}
void CForwardingD3D11Context::RSGetScissorRects(UINT* pNumRects, D3D11_RECT* pRects)
{
    m_pReal->RSGetScissorRects(pNumRects, pRects);
}
void CForwardingD3D11Context::HSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView** ppShaderResourceViews)
{
    m_pReal->HSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::HSGetShader(ID3D11HullShader** ppHullShader, ID3D11ClassInstance** ppClassInstances,
                                          UINT* pNumClassInstances)
{
    m_pReal->HSGetShader(ppHullShader, ppClassInstances, pNumClassInstances);
}
void CForwardingD3D11Context::HSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    m_pReal->HSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::HSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
    m_pReal->HSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::DSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView** ppShaderResourceViews)
{
    m_pReal->DSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::DSGetShader(ID3D11DomainShader** ppDomainShader, ID3D11ClassInstance** ppClassInstances,
                                          UINT* pNumClassInstances)
{
    m_pReal->DSGetShader(ppDomainShader, ppClassInstances, pNumClassInstances);
}
void CForwardingD3D11Context::DSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    m_pReal->DSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::DSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
    m_pReal->DSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
void CForwardingD3D11Context::CSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                   ID3D11ShaderResourceView** ppShaderResourceViews)
{
    m_pReal->CSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}
void CForwardingD3D11Context::CSGetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs,
                                                        ID3D11UnorderedAccessView** ppUnorderedAccessViews)
{
    m_pReal->CSGetUnorderedAccessViews(StartSlot, NumUAVs, ppUnorderedAccessViews);
}
void CForwardingD3D11Context::CSGetShader(ID3D11ComputeShader** ppComputeShader, ID3D11ClassInstance** ppClassInstances,
                                          UINT* pNumClassInstances)
{
    m_pReal->CSGetShader(ppComputeShader, ppClassInstances, pNumClassInstances);
}
void CForwardingD3D11Context::CSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    m_pReal->CSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}
void CForwardingD3D11Context::CSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers)
{
    m_pReal->CSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}
// Unbinds everything in the real context. Nothing has to be reset on this side, because no binding
// is remembered here; a cached binding added later would need clearing at this point.
void CForwardingD3D11Context::ClearState()
{
    m_pReal->ClearState();
}
void CForwardingD3D11Context::Flush()
{
    m_pReal->Flush();
}
// Gives the real context's type, so code that tells immediate from deferred contexts sees the same
// answer as without the wrapper.
D3D11_DEVICE_CONTEXT_TYPE CForwardingD3D11Context::GetType()
{
    return m_pReal->GetType();
}
UINT CForwardingD3D11Context::GetContextFlags()
{
    return m_pReal->GetContextFlags();
}
// Meaningful on a deferred context; Direct3D fails it on an immediate one, and that failure is
// returned as it is. The command list is the real context's own object.
HRESULT CForwardingD3D11Context::FinishCommandList(WINBOOL             RestoreDeferredContextState,
                                                   ID3D11CommandList** ppCommandList)
{
    return m_pReal->FinishCommandList(RestoreDeferredContextState, ppCommandList);
}
// From here down the methods belong to the 11.1 interface and go through m_pReal1 without testing
// it for null. The precondition is the one QueryInterface keeps: the interface is handed out only
// when the real context has it.
void CForwardingD3D11Context::CopySubresourceRegion1(ID3D11Resource* pDstResource, UINT DstSubresource, UINT DstX,
                                                     UINT DstY, UINT DstZ, ID3D11Resource* pSrcResource,
                                                     UINT SrcSubresource, const D3D11_BOX* pSrcBox, UINT CopyFlags)
{
    m_pReal1->CopySubresourceRegion1(pDstResource, DstSubresource, DstX, DstY, DstZ, pSrcResource, SrcSubresource,
                                     pSrcBox, CopyFlags);
}
// CopyFlags can promise no overwrite or discard the old contents, much as map types do, but the
// Map rule is not applied here.
void CForwardingD3D11Context::UpdateSubresource1(ID3D11Resource* pDstResource, UINT DstSubresource,
                                                 const D3D11_BOX* pDstBox, const void* pSrcData, UINT SrcRowPitch,
                                                 UINT SrcDepthPitch, UINT CopyFlags)
{
    m_pReal1->UpdateSubresource1(pDstResource, DstSubresource, pDstBox, pSrcData, SrcRowPitch, SrcDepthPitch,
                                 CopyFlags);
}
// After this the old contents are undefined, so the caller must write the resource again before
// reading from it.
void CForwardingD3D11Context::DiscardResource(ID3D11Resource* pResource)
{
    m_pReal1->DiscardResource(pResource);
}
void CForwardingD3D11Context::DiscardView(ID3D11View* pResourceView)
{
    m_pReal1->DiscardView(pResourceView);
}
// The range arrays come back in shader constants of 16 bytes each, not in bytes: a first constant
// of 16 means byte offset 256. The same units apply to the setters generated above.
void CForwardingD3D11Context::VSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                    UINT* pFirstConstant, UINT* pNumConstants)
{
    m_pReal1->VSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}
void CForwardingD3D11Context::HSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                    UINT* pFirstConstant, UINT* pNumConstants)
{
    m_pReal1->HSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}
void CForwardingD3D11Context::DSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                    UINT* pFirstConstant, UINT* pNumConstants)
{
    m_pReal1->DSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}
void CForwardingD3D11Context::GSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                    UINT* pFirstConstant, UINT* pNumConstants)
{
    m_pReal1->GSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}
void CForwardingD3D11Context::PSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                    UINT* pFirstConstant, UINT* pNumConstants)
{
    m_pReal1->PSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}
void CForwardingD3D11Context::CSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                    UINT* pFirstConstant, UINT* pNumConstants)
{
    m_pReal1->CSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}
// Exchanges the bindings of the real context in one step, without passing through the checked
// setters. As no copy of the bindings is kept here, the wrapper needs no matching swap.
void CForwardingD3D11Context::SwapDeviceContextState(ID3DDeviceContextState*  pState,
                                                     ID3DDeviceContextState** ppPreviousState)
{
    m_pReal1->SwapDeviceContextState(pState, ppPreviousState);
}
// Direct3D takes a null pRect with NumRects 0 as the whole view, so both values are passed on as
// given and not treated as an empty request.
void CForwardingD3D11Context::ClearView(ID3D11View* pView, const FLOAT Color[4], const D3D11_RECT* pRect, UINT NumRects)
{
    m_pReal1->ClearView(pView, Color, pRect, NumRects);
}
// Differs from DiscardView by limiting the discard to rectangles; outside them the contents stay
// valid.
void CForwardingD3D11Context::DiscardView1(ID3D11View* pResourceView, const D3D11_RECT* pRects, UINT NumRects)
{
    m_pReal1->DiscardView1(pResourceView, pRects, NumRects);
}

} // namespace ko_test
