// The immediate context as the device sees it on the threaded path: an
// ID3D11DeviceContext1 whose calls are recorded for the submission thread
// (device/SubmitQueue.h), which makes the same calls, in the same order, on
// the real context. The device's code calls it as it calls the real one.
//
// Recorded: the binds, draws, clears, copies, resolves, mip generation,
// queries' Begin and End, ClearState and Flush, with their arguments copied
// and the objects they name held until the thread has made the call. A
// WRITE_DISCARD map of a dynamic buffer hands out renamed memory at once;
// its Unmap records the upload (a discard map and a copy on the thread).
// The ring's windows of a draw go out as one command of their own. Where
// the real context offers ID3DUserDefinedAnnotation, so does this one: the
// events and markers are recorded too.
// OMGetRenderTargets answers from the record of what was bound. Every other
// call synchronises: the host's thread waits until the thread has run all
// that was recorded, then calls the real context itself.
#pragma once

#include <d3d11_1.h>

#include <atomic>

#include "device/SubmitQueue.h"
#include "shaders/ConstantRing.h"

namespace ko_graph_dx11
{

// The annotation keeps a reference to the context and the context embeds the annotation by value,
// so the annotation must be complete first. The name alone is enough for the reference.
class CRecordingContext;

// The recording context's ID3DUserDefinedAnnotation: its calls are recorded
// with their names copied. BeginEvent and EndEvent answer the events open
// on the host's side (the thread's answers come too late to return).
class CRecordingAnnotation final : public ID3DUserDefinedAnnotation
{
public:
    // Runs while the context is itself still being built (m_Annotation{*this}), when m_Queue and
    // the map table are not yet constructed. It may therefore only bind the reference and must not
    // call through it.
    explicit CRecordingAnnotation(CRecordingContext& rOuter) : m_rOuter(rOuter) {}

    // This object is a part of the context, not a COM object of its own. COM wants IUnknown to be
    // the same pointer from whichever interface of an object it is asked, so identity has to be
    // settled by the context.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    // There is no count in this class: it is destroyed with the context that embeds it, so a
    // reference to it is worth something only if it keeps the context alive.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The caller may free or reuse pszName as soon as this returns, while the thread reads the
    // name later; hence the copy made by _RecordAnnotation.
    INT STDMETHODCALLTYPE BeginEvent(LPCWSTR pszName) override;
    // Pairs with BeginEvent through m_nOpen, so the two must be called in balance for the depth
    // they answer to stay true.
    INT STDMETHODCALLTYPE EndEvent() override;
    // A marker is a single point and opens nothing, so it has no part in the m_nOpen count.
    void STDMETHODCALLTYPE SetMarker(LPCWSTR pszName) override;
    // The caller needs this answer at once, so unlike the other three annotation calls it cannot
    // simply be left for the thread to make.
    BOOL STDMETHODCALLTYPE GetStatus() override;

private:
    // Takes no reference: the context owns this object and outlives it, and a counted reference
    // back would keep the context alive for good.
    CRecordingContext& m_rOuter;
    // A plain integer, not an atomic: BeginEvent and EndEvent have to come from one thread, as the
    // calls of an immediate context do.
    INT                m_nOpen = 0;
};

class CRecordingContext final : public ID3D11DeviceContext1
{
public:
    // Takes a reference on the real context; Start begins the thread.
    explicit CRecordingContext(ID3D11DeviceContext* pReal);
    // Kept apart from the constructor, which could not return a failure. By the time this runs all
    // members are built, so the thread never meets a half-made context.
    bool Start();

    // The reference is good only while this context lives. What is put in the queue directly goes
    // past the context's own bookkeeping, so a command that binds render targets or uploads a
    // mapped buffer belongs in the methods below.
    CSubmitQueue& Queue() { return m_Queue; }
    // Waits for the thread to run everything recorded, then lends the real
    // context to the host's thread (the DLSS core's calls); what it binds is
    // no longer known to the record of bound targets.
    ID3D11DeviceContext* DirectContext();
    // Waits for the thread; false when it is dead.
    bool Synchronise();
    // The ring's windows of a draw as one command: the registers used are
    // copied into the chunk, the thread maps, copies, unmaps and binds as
    // the caller's thread would. False when nothing can be recorded.
    bool RecordConstantWindows(const ConstantWindows& rWindows);
    // Drains and joins the thread; later calls go to the real context on
    // the caller's thread (the device ends).
    void Shutdown();

    // The annotation interface can be offered only where m_pRealAnnotation is not null. An
    // interface of the real context must not leak out here, since calls made on it would overtake
    // those still waiting in the queue.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    // The count is atomic, so references may be taken and dropped on different threads.
    ULONG STDMETHODCALLTYPE AddRef() override;
    // The destructor is private, so outside code ends the object by releasing its last reference,
    // not by delete or by leaving a scope.
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) override;

    // Recorded.
    void STDMETHODCALLTYPE VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    // Windows are given in constants of 16 bytes, and D3D wants both numbers in multiples of 16
    // constants. A first constant of 32 with a count of 48 is thus byte 512 onward for 768 bytes.
    // The two number arrays belong to the caller and must be copied along with the buffers.
    void STDMETHODCALLTYPE VSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    // Takes the same arguments as the vertex form, so _RecordConstantBuffers1 can serve both, with
    // bPixel telling the stage.
    void STDMETHODCALLTYPE PSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    // A null view is a legal entry and empties its slot. When a texture goes from render target to
    // shader input, the runtime settles the conflict as the real calls are made, so their order
    // must stay as the host gave it.
    void STDMETHODCALLTYPE PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE VSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE VSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) override;
    // The class instances are COM objects as well and need holding like the shader. A null shader
    // is a valid argument and turns the stage off.
    void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    // The draw itself is three numbers. All the state it reads was recorded by earlier calls, so a
    // draw must never be moved ahead of the binds and uploads before it.
    void STDMETHODCALLTYPE DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation) override;
    void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                                                INT BaseVertexLocation, UINT StartInstanceLocation) override;
    void STDMETHODCALLTYPE DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                                         UINT StartInstanceLocation) override;
    // A discard map promises nothing about the old contents, which is why fresh memory can be
    // given without waiting; the caller must write all it means to use. Other maps need the real
    // resource, so they are made on the real context by the host's thread after a wait, and
    // m_uDirectMaps counts them.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                                  D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
    // Only the resource and subresource are given here, so the table of open maps has to tell
    // renamed memory from a direct map. After this call the host must not write through the mapped
    // pointer, as the thread may be reading that memory.
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) override;
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
    // Three parallel arrays of NumBuffers entries: the buffers are held, but strides and offsets
    // are plain numbers in the caller's memory and have to be copied by value.
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                              const UINT* pStrides, const UINT* pOffsets) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous* pAsync) override;
    // Recorded like the draws, so the query still closes after exactly the draws that the host
    // issued before it.
    void STDMETHODCALLTYPE End(ID3D11Asynchronous* pAsync) override;
    // Also the source of the bound-target record. D3D replaces the whole set on each call: binding
    // one view empties slots 1 to 7, and the record must do the same to stay true.
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                              ID3D11DepthStencilView* pDepthStencilView) override;
    // The record can answer only while m_bTargetsKnown is set; otherwise the real context alone
    // knows. Views handed back need a reference of their own, because the caller of a D3D getter
    // releases them.
    void STDMETHODCALLTYPE OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                              ID3D11DepthStencilView** ppDepthStencilView) override;
    // BlendFactor looks like an array but is a pointer, and D3D accepts null for it, meaning all
    // ones. Null has to be told apart before four floats are copied.
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                           UINT SampleMask) override;
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef) override;
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) override;
    // The viewports are copied because the caller's array is often on its stack and gone before
    // the thread makes the call.
    void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) override;
    // Copies the source as it stands at this point in the recorded order: a discard upload
    // recorded later cannot change the result.
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                 const FLOAT ColorRGBA[4]) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags,
                                                 FLOAT Depth, UINT8 Stencil) override;
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) override;
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                              ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                              DXGI_FORMAT Format) override;
    // Unbinds the render targets with everything else, so the bound-target record cannot stay as
    // it was.
    void STDMETHODCALLTYPE ClearState() override;
    // Returning from here does not mean that the real context has been flushed, only that the
    // flush is in the queue. Synchronise is the call for code that needs the earlier work handed
    // over.
    void STDMETHODCALLTYPE Flush() override;

    // Synchronising: the thread runs what was recorded, then the real call.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT *pDataSize, void *pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT DataSize, const void *pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown *pData) override;
    // A setter that waits still lands in its place: all recorded before it has run, and the host
    // records nothing while it waits. The price is a stall, so using such a call for every draw
    // would undo the gain of the thread.
    void STDMETHODCALLTYPE GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers) override;
    void STDMETHODCALLTYPE GSSetShader(ID3D11GeometryShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) override;
    // The wait makes sure that a recorded End has reached the real context before its result is
    // asked for. Each poll waits again, so a polling loop keeps the host in step with the thread.
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous *pAsync, void *pData, UINT DataSize, UINT GetDataFlags) override;
    void STDMETHODCALLTYPE SetPredication(ID3D11Predicate *pPredicate, BOOL PredicateValue) override;
    void STDMETHODCALLTYPE GSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews) override;
    void STDMETHODCALLTYPE GSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers) override;
    // Changes the targets on the real context without passing through OMSetRenderTargets. The
    // record has to be forgotten here, or OMGetRenderTargets would answer with the earlier views.
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs, ID3D11RenderTargetView *const *ppRenderTargetViews, ID3D11DepthStencilView *pDepthStencilView, UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView *const *ppUnorderedAccessViews, const UINT *pUAVInitialCounts) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT NumBuffers, ID3D11Buffer *const *ppSOTargets, const UINT *pOffsets) override;
    void STDMETHODCALLTYPE DrawAuto() override;
    void STDMETHODCALLTYPE DrawIndexedInstancedIndirect(ID3D11Buffer *pBufferForArgs, UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer *pBufferForArgs, UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ) override;
    void STDMETHODCALLTYPE DispatchIndirect(ID3D11Buffer *pBufferForArgs, UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX, UINT DstY, UINT DstZ, ID3D11Resource *pSrcResource, UINT SrcSubresource, const D3D11_BOX *pSrcBox) override;
    // The real call reads pSrcData before the host goes on, so the data needs no copy of its own.
    // For a dynamic buffer, a discard map is the way that avoids the wait.
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox, const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) override;
    void STDMETHODCALLTYPE CopyStructureCount(ID3D11Buffer *pDstBuffer, UINT DstAlignedByteOffset, ID3D11UnorderedAccessView *pSrcView) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView *pUnorderedAccessView, const UINT Values[4]) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView *pUnorderedAccessView, const FLOAT Values[4]) override;
    void STDMETHODCALLTYPE SetResourceMinLOD(ID3D11Resource *pResource, FLOAT MinLOD) override;
    FLOAT STDMETHODCALLTYPE GetResourceMinLOD(ID3D11Resource *pResource) override;
    // With RestoreContextState false, D3D leaves the context in its default state, targets
    // unbound, so what was known of the targets no longer holds.
    void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList *pCommandList, BOOL RestoreContextState) override;
    void STDMETHODCALLTYPE HSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews) override;
    void STDMETHODCALLTYPE HSSetShader(ID3D11HullShader *pHullShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) override;
    void STDMETHODCALLTYPE HSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers) override;
    void STDMETHODCALLTYPE HSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers) override;
    void STDMETHODCALLTYPE DSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews) override;
    void STDMETHODCALLTYPE DSSetShader(ID3D11DomainShader *pDomainShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) override;
    void STDMETHODCALLTYPE DSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers) override;
    void STDMETHODCALLTYPE DSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers) override;
    void STDMETHODCALLTYPE CSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews) override;
    void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs, ID3D11UnorderedAccessView *const *ppUnorderedAccessViews, const UINT *pUAVInitialCounts) override;
    void STDMETHODCALLTYPE CSSetShader(ID3D11ComputeShader *pComputeShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) override;
    void STDMETHODCALLTYPE CSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers) override;
    void STDMETHODCALLTYPE CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers) override;
    // The getters read the real context's state, which lags behind the host's calls until the
    // queue has run dry. Without the wait they could return older binds.
    void STDMETHODCALLTYPE VSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers) override;
    void STDMETHODCALLTYPE PSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews) override;
    void STDMETHODCALLTYPE PSGetShader(ID3D11PixelShader **ppPixelShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances) override;
    void STDMETHODCALLTYPE PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers) override;
    void STDMETHODCALLTYPE VSGetShader(ID3D11VertexShader **ppVertexShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances) override;
    void STDMETHODCALLTYPE PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers) override;
    void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout **ppInputLayout) override;
    void STDMETHODCALLTYPE IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppVertexBuffers, UINT *pStrides, UINT *pOffsets) override;
    void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer **pIndexBuffer, DXGI_FORMAT *Format, UINT *Offset) override;
    void STDMETHODCALLTYPE GSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers) override;
    void STDMETHODCALLTYPE GSGetShader(ID3D11GeometryShader **ppGeometryShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances) override;
    void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY *pTopology) override;
    void STDMETHODCALLTYPE VSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews) override;
    void STDMETHODCALLTYPE VSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers) override;
    void STDMETHODCALLTYPE GetPredication(ID3D11Predicate **ppPredicate, BOOL *pPredicateValue) override;
    void STDMETHODCALLTYPE GSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews) override;
    void STDMETHODCALLTYPE GSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers) override;
    // The record holds no unordered access views, so unlike OMGetRenderTargets this has to ask the
    // real context.
    void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs, ID3D11RenderTargetView **ppRenderTargetViews, ID3D11DepthStencilView **ppDepthStencilView, UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView **ppUnorderedAccessViews) override;
    void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState **ppBlendState, FLOAT BlendFactor[4], UINT *pSampleMask) override;
    void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState **ppDepthStencilState, UINT *pStencilRef) override;
    void STDMETHODCALLTYPE SOGetTargets(UINT NumBuffers, ID3D11Buffer **ppSOTargets) override;
    void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState **ppRasterizerState) override;
    void STDMETHODCALLTYPE RSGetViewports(UINT *pNumViewports, D3D11_VIEWPORT *pViewports) override;
    void STDMETHODCALLTYPE RSGetScissorRects(UINT *pNumRects, D3D11_RECT *pRects) override;
    void STDMETHODCALLTYPE HSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews) override;
    void STDMETHODCALLTYPE HSGetShader(ID3D11HullShader **ppHullShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances) override;
    void STDMETHODCALLTYPE HSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers) override;
    void STDMETHODCALLTYPE HSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers) override;
    void STDMETHODCALLTYPE DSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews) override;
    void STDMETHODCALLTYPE DSGetShader(ID3D11DomainShader **ppDomainShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances) override;
    void STDMETHODCALLTYPE DSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers) override;
    void STDMETHODCALLTYPE DSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers) override;
    void STDMETHODCALLTYPE CSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews) override;
    void STDMETHODCALLTYPE CSGetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs, ID3D11UnorderedAccessView **ppUnorderedAccessViews) override;
    void STDMETHODCALLTYPE CSGetShader(ID3D11ComputeShader **ppComputeShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances) override;
    void STDMETHODCALLTYPE CSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers) override;
    void STDMETHODCALLTYPE CSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers) override;
    // The context being stood in for is an immediate one, even though its calls are put off much
    // as a deferred context's are.
    D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() override;
    UINT STDMETHODCALLTYPE GetContextFlags() override;
    // The recording done here is not a D3D command list. D3D allows this call on deferred contexts
    // only and fails it on an immediate one.
    HRESULT STDMETHODCALLTYPE FinishCommandList(BOOL RestoreDeferredContextState, ID3D11CommandList **ppCommandList) override;
    // From here to the end of the public list the calls belong to ID3D11DeviceContext1, so the
    // real call needs m_pReal1, which can be null.
    void STDMETHODCALLTYPE CopySubresourceRegion1(ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX, UINT DstY, UINT DstZ, ID3D11Resource *pSrcResource, UINT SrcSubresource, const D3D11_BOX *pSrcBox, UINT CopyFlags) override;
    void STDMETHODCALLTYPE UpdateSubresource1(ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox, const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch, UINT CopyFlags) override;
    void STDMETHODCALLTYPE DiscardResource(ID3D11Resource *pResource) override;
    void STDMETHODCALLTYPE DiscardView(ID3D11View *pResourceView) override;
    void STDMETHODCALLTYPE HSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants) override;
    void STDMETHODCALLTYPE DSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants) override;
    void STDMETHODCALLTYPE GSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants) override;
    void STDMETHODCALLTYPE CSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants) override;
    void STDMETHODCALLTYPE VSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants) override;
    void STDMETHODCALLTYPE HSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants) override;
    void STDMETHODCALLTYPE DSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants) override;
    void STDMETHODCALLTYPE GSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants) override;
    void STDMETHODCALLTYPE PSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants) override;
    void STDMETHODCALLTYPE CSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants) override;
    // Exchanges the whole pipeline state, render targets included, so the targets recorded earlier
    // say nothing about the new state.
    void STDMETHODCALLTYPE SwapDeviceContextState(ID3DDeviceContextState *pState, ID3DDeviceContextState **ppPreviousState) override;
    void STDMETHODCALLTYPE ClearView(ID3D11View *pView, const FLOAT Color[4], const D3D11_RECT *pRect, UINT NumRects) override;
    void STDMETHODCALLTYPE DiscardView1(ID3D11View *pResourceView, const D3D11_RECT *pRects, UINT NumRects) override;

private:
    // Lets the annotation reach _RecordAnnotation, and through it the queue, without making either
    // part of the public interface.
    friend class CRecordingAnnotation;
    // The thread must have stopped before the owned interfaces are released, because it makes its
    // calls on them.
    ~CRecordingContext();

    // Records a call of the real annotation; pszName copied (null: none).
    void _RecordAnnotation(int nKind, LPCWSTR pszName);

    enum
    {
        // The most renamed maps that can be open at one time; m_uOpenMaps must not pass it, or the
        // table would be overrun.
        MAX_OPEN_MAPS = 16,
        // Eight in D3D11, so the record has one entry for each slot that OMSetRenderTargets can
        // bind.
        MAX_TARGETS   = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT,
    };
    // A map handed out in renamed memory, until its Unmap records the upload.
    struct OpenMap
    {
        // The key for _FindOpenMap. No subresource is kept beside it, because only buffers are
        // renamed and a buffer has just subresource 0.
        ID3D11Resource* pResource;
        // The queue memory that goes with pData. It must not be used again while the host is still
        // writing there or the thread has yet to copy from it.
        SubmitBlock*    pBlock;
        BYTE*           pData;
        // Kept from the Map, since Unmap is given no size and the upload needs one.
        UINT            uBytes;
    };

    // Flush and wait (the synchronising calls); the bound-target record is
    // forgotten unless bKeepTargets.
    bool _Synchronise(bool bKeepTargets = false); // false: the thread is dead
    // Gives back an array that can outlast the caller's, with the objects in it held for the
    // thread. Null entries stand for empty slots and must be passed over when references are
    // taken, but keep their place.
    template <typename T>
    T** _HoldObjects(T* const* ppObjects, UINT uCount);
    // One body for the setters of the form slot, count, array, with pfnSet naming the real method.
    // PSSetSamplers gives T as ID3D11SamplerState and PSSetShaderResources gives
    // ID3D11ShaderResourceView. IASetVertexBuffers does not fit, having two more arrays.
    template <typename T>
    void _RecordSetters(UINT uStartSlot, UINT uCount, T* const* ppObjects,
                        void (STDMETHODCALLTYPE ID3D11DeviceContext::*pfnSet)(UINT, UINT, T* const*));
    // puFirst and puCount run parallel to ppBuffers, with uCount entries each.
    void _RecordConstantBuffers1(bool bPixel, UINT uStartSlot, UINT uCount, ID3D11Buffer* const* ppBuffers,
                                 const UINT* puFirst, const UINT* puCount);
    // The result points into m_aOpenMaps itself, so it must not be kept once an Unmap has changed
    // the table.
    OpenMap* _FindOpenMap(ID3D11Resource* pResource);

    // Starts at one: the creator holds the first reference and has to release it.
    std::atomic<ULONG>      m_uRefs{1};
    // An immediate context is not thread-safe. While the thread runs, the host may touch this only
    // after a wait, when nothing is left in the queue.
    ID3D11DeviceContext*    m_pReal  = nullptr; // owned
    // The same object as m_pReal through its newer interface, so the same rule about threads
    // applies.
    ID3D11DeviceContext1*   m_pReal1 = nullptr; // owned; null on a runtime without it
    ID3D11Device*           m_pDevice = nullptr; // owned
    ID3DUserDefinedAnnotation* m_pRealAnnotation = nullptr; // owned; null where the runtime has none
    CRecordingAnnotation    m_Annotation{*this};
    CSubmitQueue            m_Queue;
    OpenMap                 m_aOpenMaps[MAX_OPEN_MAPS] = {};
    // The number of open entries in m_aOpenMaps, from 0 to MAX_OPEN_MAPS.
    UINT                    m_uOpenMaps = 0;
    // Counted apart from m_uOpenMaps, as these have no entry in the table and their Unmap belongs
    // on the real context.
    UINT                    m_uDirectMaps = 0; // maps made on the real context by the host's thread
    // What OMSetRenderTargets bound last, as the host's thread recorded it.
    bool                    m_bTargetsKnown = false; // until this context binds them
    // A null entry means an empty slot only while m_bTargetsKnown is set; without the flag the
    // entries say nothing.
    ID3D11RenderTargetView* m_apTargets[MAX_TARGETS] = {};
    // Governed by the same flag: null is a set bound without a depth view, not an unknown one.
    ID3D11DepthStencilView* m_pDepth = nullptr;
};

} // namespace ko_graph_dx11
