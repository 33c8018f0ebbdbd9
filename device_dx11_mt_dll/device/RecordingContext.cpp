/*
 * Lets the host's thread use a Direct3D context without waiting for it: calls are packed as
 * commands into a queue, and another thread replays them in order on the real context. A command
 * carries values, copies of the host's arrays and held references, since the host may free either
 * once the call returns. Other calls drain the queue, then use the real context on the host's
 * thread. The bound targets are remembered, so reading them back can skip the wait. Shutdown must
 * end the replay before the real context is released.
 */
#include "device/RecordingContext.h"

#include <cstring>

#include "diagnostics/ErrorTrace.h"
#include "shaders/ShaderConstants.h"

namespace ko_graph_dx11
{

namespace
{

// The getters that answer from stored pointers owe their caller a reference, as Direct3D's do, and
// a stored slot may be null.
template <typename T>
void AddRefIfAny(T* pObject)
{
    if (pObject)
        pObject->AddRef();
}


// A copy of a host array in the chunk (null stays null).
template <typename T>
const T* CopyArray(CSubmitQueue& rQueue, const T* pValues, UINT uCount)
{
    // A zero count with an array asks Data for zero bytes instead of answering null, which keeps
    // an empty array apart from an absent one at the replay.
    if (!pValues || !uCount)
        return pValues ? static_cast<const T*>(rQueue.Data(0)) : nullptr;
    // Copied at the time of the call, because the host may reuse or free its array before the
    // thread runs the command. The caller reserves room first, so that the copy and the command
    // that points to it share a chunk.
    T* pCopy = static_cast<T*>(rQueue.Data((UINT)sizeof(T) * uCount));
    if (pCopy)
        memcpy(pCopy, pValues, sizeof(T) * uCount);
    return pCopy;
}

// Room for a command and uBytes of its data in one chunk.
enum
{
    // Margin for the command's own captures on top of its array data. A constant buffer call with
    // 14 slots of 8-byte pointers reserves 256 + 14 * 8 = 368 bytes before it writes any of them.
    COMMAND_ROOM = 256
};

// The traces a failed upload on the thread writes: those of the locks the
// host made (constant and ring windows were never traced).
void TraceUpload(HRESULT hr, ID3D11Resource* pResource)
{
    // Runs on the submit thread with the error of the replayed Map, after the host's lock has
    // already answered. The texts name the lock methods, so the log points to the call the host
    // knows.
    D3D11_RESOURCE_DIMENSION eDimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    pResource->GetType(&eDimension);
    if (eDimension != D3D11_RESOURCE_DIMENSION_BUFFER)
        return;
    D3D11_BUFFER_DESC Desc = {};
    static_cast<ID3D11Buffer*>(pResource)->GetDesc(&Desc);
    // The index flag is tested first, so a buffer with both flags is traced as an index buffer;
    // one with neither, such as a constant buffer, leaves no trace.
    if (Desc.BindFlags & D3D11_BIND_INDEX_BUFFER)
        TraceDXError((unsigned)hr, "ko_graph_dx11::CRenderDeviceD3D11::LockIndexBuffer", __LINE__, "MapIndexBuffer");
    else if (Desc.BindFlags & D3D11_BIND_VERTEX_BUFFER)
        TraceDXError((unsigned)hr, "ko_graph_dx11::CRenderDeviceD3D11::LockVertexBuffer", __LINE__, "MapVertexBuffer");
}

} // namespace

// Takes its own reference on the real context and asks it for two optional interfaces. Where one
// is refused its pointer is null, and QueryInterface then refuses it to the host as well.
CRecordingContext::CRecordingContext(ID3D11DeviceContext* pReal) : m_pReal(pReal)
{
    m_pReal->AddRef();
    // Null is the mark for a context without ID3D11DeviceContext1; QueryInterface, the recorded
    // buffer windows and the thread's pContext1 all go by it.
    if (FAILED(m_pReal->QueryInterface(__uuidof(ID3D11DeviceContext1), reinterpret_cast<void**>(&m_pReal1))))
        m_pReal1 = nullptr;
    // GetDevice hands out a reference, which the destructor gives back. With the pointer kept, a
    // host's question for the device needs no wait for the thread.
    m_pReal->GetDevice(&m_pDevice);
    if (FAILED(m_pReal->QueryInterface(__uuidof(ID3DUserDefinedAnnotation),
                                       reinterpret_cast<void**>(&m_pRealAnnotation))))
        m_pRealAnnotation = nullptr;
}

CRecordingContext::~CRecordingContext()
{
    // Comes first because commands still queued use the real context and its annotation, whose
    // references are dropped right after.
    Shutdown();
    KO_RELEASE(m_pRealAnnotation);
    KO_RELEASE(m_pReal1);
    KO_RELEASE(m_pReal);
    KO_RELEASE(m_pDevice);
}

bool CRecordingContext::Start()
{
    // The thread works with these two pointers under the references this object holds, so it must
    // be stopped before they go. The second may be null; commands that need it test pContext1 when
    // they run.
    SubmitTarget Target = {m_pReal, m_pReal1};
    return m_Queue.Start(Target);
}

// Ends the replay, then settles the maps the host opened and never closed. Their data was never
// queued, so the block goes back to the queue and the buffer loses the reference that Map took.
void CRecordingContext::Shutdown()
{
    m_Queue.Stop();
    for (UINT i = 0; i < m_uOpenMaps; ++i)
    {
        if (m_aOpenMaps[i].pBlock)
            m_Queue.GiveBackBlock(m_aOpenMaps[i].pBlock);
        m_aOpenMaps[i].pResource->Release(); // locked and never unlocked
    }
    // Zeroed so that a second call, such as the destructor's after an explicit one, releases
    // nothing twice.
    m_uOpenMaps = 0;
}

// Waits for the queue to empty and passes on its answer. Unlike _Synchronise it leaves the
// remembered targets alone, since it gives no access to the real context.
bool CRecordingContext::Synchronise()
{
    return m_Queue.WaitIdle();
}

// The gate before the host's thread touches the real context, which two threads must not use at
// once. True means that the queue is drained and alive, and that the context may be used until the
// next command is recorded. bKeepTargets says that the call to come cannot change the bound
// targets; otherwise they are forgotten, and OMGetRenderTargets asks the real context until
// OMSetRenderTargets or ClearState sets them anew.
bool CRecordingContext::_Synchronise(bool bKeepTargets)
{
    // A dead queue is not waited for: callers turn the false into a removed-device error, an empty
    // answer or no call at all.
    if (m_Queue.Dead())
        return false;
    m_Queue.WaitIdle();
    if (!bKeepTargets)
        m_bTargetsKnown = false;
    // Asked again, because the queue may die while the last commands run.
    return !m_Queue.Dead();
}

// For callers that work on the real context themselves; null once the queue is dead. Anything may
// be bound through the pointer, so the targets count as unknown afterwards. No reference is added,
// and recording another command ends the time in which the pointer may be used.
ID3D11DeviceContext* CRecordingContext::DirectContext()
{
    return _Synchronise() ? m_pReal : nullptr;
}

HRESULT STDMETHODCALLTYPE CRecordingContext::QueryInterface(REFIID riid, void** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    // ID3D11DeviceContext1 is offered only when the real context has it, because the methods of
    // that interface which are not recorded go to m_pReal1 without testing it. All four are
    // answered with the same pointer, so comparing IUnknown pointers identifies the object.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) || riid == __uuidof(ID3D11DeviceContext) ||
        (riid == __uuidof(ID3D11DeviceContext1) && m_pReal1))
    {
        *ppObject = static_cast<ID3D11DeviceContext1*>(this);
        AddRef();
        return S_OK;
    }
    // The annotation is a member and not an object of its own, so the reference is taken on this
    // context and keeps both alive.
    if (riid == __uuidof(ID3DUserDefinedAnnotation) && m_pRealAnnotation)
    {
        *ppObject = static_cast<ID3DUserDefinedAnnotation*>(&m_Annotation);
        AddRef();
        return S_OK;
    }
    *ppObject = nullptr;
    return E_NOINTERFACE;
}

// --- the annotation -------------------------------------------------------------

enum
{
    // Which call of the real annotation the recorded command makes; one command body serves all
    // three.
    ANNOTATION_BEGIN,
    ANNOTATION_END,
    ANNOTATION_MARKER,
};

void CRecordingContext::_RecordAnnotation(int nKind, LPCWSTR pszName)
{
    // The length includes the terminator: the name "Sky" is 4 characters or 8 bytes, and reserves
    // 264 with the command's room. EndEvent passes null, which gives zero and copies nothing.
    const size_t uChars = pszName ? wcslen(pszName) + 1 : 0;
    // The size is compared as size_t before it is narrowed to UINT, so a huge length cannot wrap
    // into a small reservation.
    if (uChars * sizeof(WCHAR) + COMMAND_ROOM > CSubmitQueue::MaxInline() ||
        !m_Queue.Reserve((UINT)(uChars * sizeof(WCHAR)) + COMMAND_ROOM))
        return; // a name of over 64 K characters is dropped, as a profiler would cut it
    WCHAR* pszCopy = nullptr;
    if (uChars)
    {
        pszCopy = static_cast<WCHAR*>(m_Queue.Data((UINT)(uChars * sizeof(WCHAR))));
        if (!pszCopy)
            return;
        memcpy(pszCopy, pszName, uChars * sizeof(WCHAR));
    }
    // A local, so that the command captures the pointer and not this object. QueryInterface hands
    // out m_Annotation only with a real annotation behind it, which is why the command does not
    // test for null.
    ID3DUserDefinedAnnotation* pAnnotation = m_pRealAnnotation;
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        // A null pContext tells a command that there is nothing to work on: it runs without
        // touching Direct3D. The other commands make the same test on the pointer they use.
        if (!rTarget.pContext)
            return;
        if (nKind == ANNOTATION_BEGIN)
            pAnnotation->BeginEvent(pszCopy);
        else if (nKind == ANNOTATION_END)
            pAnnotation->EndEvent();
        else
            pAnnotation->SetMarker(pszCopy);
    });
}

// Identity and lifetime belong to the context: through either pointer a caller reaches the same
// interfaces and the same reference count.
HRESULT STDMETHODCALLTYPE CRecordingAnnotation::QueryInterface(REFIID riid, void** ppObject)
{
    return m_rOuter.QueryInterface(riid, ppObject);
}

ULONG STDMETHODCALLTYPE CRecordingAnnotation::AddRef()
{
    return m_rOuter.AddRef();
}

ULONG STDMETHODCALLTYPE CRecordingAnnotation::Release()
{
    return m_rOuter.Release();
}

INT STDMETHODCALLTYPE CRecordingAnnotation::BeginEvent(LPCWSTR pszName)
{
    m_rOuter._RecordAnnotation(ANNOTATION_BEGIN, pszName);
    // The depth is counted on the host's side, because the real call need not have run when this
    // returns. From zero, two nested BeginEvents return 0 and 1, and their EndEvents return 1 and
    // 0.
    return m_nOpen++;
}

INT STDMETHODCALLTYPE CRecordingAnnotation::EndEvent()
{
    m_rOuter._RecordAnnotation(ANNOTATION_END, nullptr);
    // One EndEvent too many returns -1 and leaves the count at zero, so the next BeginEvent starts
    // at 0 again.
    return m_nOpen > 0 ? --m_nOpen : -1;
}

void STDMETHODCALLTYPE CRecordingAnnotation::SetMarker(LPCWSTR pszName)
{
    // A marker opens no range, so m_nOpen stays as it is.
    m_rOuter._RecordAnnotation(ANNOTATION_MARKER, pszName);
}

// Whether a profiling tool listens: asked of the real one once the thread
// has caught up (a tool's question, not the frame's).
BOOL STDMETHODCALLTYPE CRecordingAnnotation::GetStatus()
{
    // Keeps the targets known, as asking for the status binds nothing.
    if (!m_rOuter._Synchronise(true))
        return FALSE;
    return m_rOuter.m_pRealAnnotation->GetStatus();
}

ULONG STDMETHODCALLTYPE CRecordingContext::AddRef()
{
    return ++m_uRefs;
}

ULONG STDMETHODCALLTYPE CRecordingContext::Release()
{
    // Taken into a local because the member is gone after the delete. That delete also runs
    // Shutdown, so the last Release may have to wait for the thread to end.
    ULONG uRefs = --m_uRefs;
    if (uRefs == 0)
        delete this;
    return uRefs;
}

void STDMETHODCALLTYPE CRecordingContext::GetDevice(ID3D11Device** ppDevice)
{
    if (!ppDevice)
        return;
    *ppDevice = m_pDevice;
    // The caller has to release this reference, as with Direct3D's own GetDevice.
    AddRefIfAny(m_pDevice);
}

// --- recorded -----------------------------------------------------------------

template <typename T>
T** CRecordingContext::_HoldObjects(T* const* ppObjects, UINT uCount)
{
    // An absent array is passed on as absent, which is not the same as an array of nulls.
    if (!ppObjects)
        return nullptr;
    // Copies the pointers and holds each object for the chunk, so a host that releases one right
    // after binding it does not pull it away from the thread. The caller must have reserved the
    // room: pointers, references and command have to lie in one chunk.
    T** ppHeld = static_cast<T**>(m_Queue.Data((UINT)sizeof(T*) * uCount));
    if (!ppHeld)
        return nullptr;
    for (UINT i = 0; i < uCount; ++i)
    {
        ppHeld[i] = ppObjects[i];
        m_Queue.Hold(ppHeld[i]);
    }
    return ppHeld;
}

// Defines a binding call that records up to nMax slots. It reserves for nMax whatever NumViews is:
// 16 slots need 256 + 16 * 8 = 384 bytes. More slots, or a queue that cannot reserve, lead to the
// direct call instead. The targets stay known there, because these bindings are shader inputs and
// not outputs.
#define KO_RECORD_SLOTS(Method, TObject, nMax)                                                            \
    void STDMETHODCALLTYPE CRecordingContext::Method(UINT StartSlot, UINT NumViews, TObject* const* ppObjects) \
    {                                                                                                     \
        if (NumViews > (nMax) || !m_Queue.Reserve(COMMAND_ROOM + (nMax) * 8))                             \
        {                                                                                                 \
            if (_Synchronise(true))                                                                       \
                m_pReal->Method(StartSlot, NumViews, ppObjects);                                          \
            return;                                                                                       \
        }                                                                                                 \
        TObject** ppHeld = _HoldObjects(ppObjects, NumViews);                                             \
        m_Queue.Emit([=](SubmitTarget& rTarget) {                                                         \
            if (rTarget.pContext)                                                                         \
                rTarget.pContext->Method(StartSlot, NumViews, ppHeld);                                    \
        });                                                                                               \
    }

// Constant buffers are recorded up to 14 slots, the views and samplers below up to 16. Direct3D
// itself has 128 view slots, so a call with 17 views is valid and takes the direct path.
KO_RECORD_SLOTS(VSSetConstantBuffers, ID3D11Buffer, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT)
KO_RECORD_SLOTS(PSSetConstantBuffers, ID3D11Buffer, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT)
// More views at once than the device binds synchronise.
KO_RECORD_SLOTS(PSSetShaderResources, ID3D11ShaderResourceView, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT)
KO_RECORD_SLOTS(VSSetShaderResources, ID3D11ShaderResourceView, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT)
KO_RECORD_SLOTS(PSSetSamplers, ID3D11SamplerState, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT)
KO_RECORD_SLOTS(VSSetSamplers, ID3D11SamplerState, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT)
#undef KO_RECORD_SLOTS

void CRecordingContext::_RecordConstantBuffers1(bool bPixel, UINT uStartSlot, UINT uCount,
                                                ID3D11Buffer* const* ppBuffers, const UINT* puFirst,
                                                const UINT* puCount)
{
    enum
    {
        MAX_SLOTS = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT
    };
    // The 16 bytes a slot cover the pointer, the first constant and the count: 256 + 14 * 16 = 480
    // for the largest call. Without ID3D11DeviceContext1 there is nothing to record for; the
    // direct path then drains the queue and binds nothing.
    if (!m_pReal1 || uCount > MAX_SLOTS || !m_Queue.Reserve(COMMAND_ROOM + MAX_SLOTS * 16))
    {
        if (!_Synchronise(true))
            return;
        if (m_pReal1 && bPixel)
            m_pReal1->PSSetConstantBuffers1(uStartSlot, uCount, ppBuffers, puFirst, puCount);
        else if (m_pReal1)
            m_pReal1->VSSetConstantBuffers1(uStartSlot, uCount, ppBuffers, puFirst, puCount);
        return;
    }
    if (uCount == 1 && ppBuffers && puFirst && puCount)
    {
        // The device's own case, one window: captured in the command itself.
        ID3D11Buffer* pBuffer = ppBuffers[0];
        // Read now, since the host's arrays need not outlive the call. The command builds
        // one-element arrays from these values when it runs.
        UINT          uFirst = puFirst[0], uConstants = puCount[0];
        m_Queue.Emit([=](SubmitTarget& rTarget) {
            ID3D11Buffer* apBuffer[1] = {pBuffer};
            if (rTarget.pContext1 && bPixel)
                rTarget.pContext1->PSSetConstantBuffers1(uStartSlot, 1, apBuffer, &uFirst, &uConstants);
            else if (rTarget.pContext1)
                rTarget.pContext1->VSSetConstantBuffers1(uStartSlot, 1, apBuffer, &uFirst, &uConstants);
        });
        // Still within the room reserved above, so the reference joins the chunk of the command it
        // protects.
        m_Queue.Hold(pBuffer);
        return;
    }
    // Any other shape of call: each array is copied on its own, and a missing one stays null at
    // the replay. The copies come before the Emit, whose command captures their addresses.
    ID3D11Buffer** ppHeld  = _HoldObjects(ppBuffers, uCount);
    const UINT*    puFirsts = CopyArray(m_Queue, puFirst, uCount);
    const UINT*    puCounts = CopyArray(m_Queue, puCount, uCount);
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext1 && bPixel)
            rTarget.pContext1->PSSetConstantBuffers1(uStartSlot, uCount, ppHeld, puFirsts, puCounts);
        else if (rTarget.pContext1)
            rTarget.pContext1->VSSetConstantBuffers1(uStartSlot, uCount, ppHeld, puFirsts, puCounts);
    });
}

void STDMETHODCALLTYPE CRecordingContext::VSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers,
                                                                ID3D11Buffer* const* ppConstantBuffers,
                                                                const UINT* pFirstConstant, const UINT* pNumConstants)
{
    // False selects the vertex stage in the shared method; the pixel version below passes true.
    _RecordConstantBuffers1(false, StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::PSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers,
                                                                ID3D11Buffer* const* ppConstantBuffers,
                                                                const UINT* pFirstConstant, const UINT* pNumConstants)
{
    _RecordConstantBuffers1(true, StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

// Shaders come without class instances from this device; with them the call
// synchronises.
void STDMETHODCALLTYPE CRecordingContext::PSSetShader(ID3D11PixelShader* pPixelShader,
                                                      ID3D11ClassInstance* const* ppClassInstances,
                                                      UINT NumClassInstances)
{
    if (ppClassInstances || NumClassInstances)
    {
        if (_Synchronise(true))
            m_pReal->PSSetShader(pPixelShader, ppClassInstances, NumClassInstances);
        return;
    }
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->PSSetShader(pPixelShader, nullptr, 0);
    });
    // Held after the Emit: with nothing reserved, the command may open a new chunk, and the
    // reference must belong to the chunk that took it. Held before, it could go with the earlier
    // chunk and be dropped before the shader is set.
    m_Queue.Hold(pPixelShader);
}

void STDMETHODCALLTYPE CRecordingContext::VSSetShader(ID3D11VertexShader* pVertexShader,
                                                      ID3D11ClassInstance* const* ppClassInstances,
                                                      UINT NumClassInstances)
{
    if (ppClassInstances || NumClassInstances)
    {
        if (_Synchronise(true))
            m_pReal->VSSetShader(pVertexShader, ppClassInstances, NumClassInstances);
        return;
    }
    // Same order as for the pixel shader, Emit and then Hold, and for the same reason.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->VSSetShader(pVertexShader, nullptr, 0);
    });
    m_Queue.Hold(pVertexShader);
}

void STDMETHODCALLTYPE CRecordingContext::DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation)
{
    // Draws carry numbers only, so there is nothing to copy or hold. What they draw with was bound
    // by earlier calls, and those have run on the real context by the time this command does.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->DrawIndexed(IndexCount, StartIndexLocation, BaseVertexLocation);
    });
}

void STDMETHODCALLTYPE CRecordingContext::Draw(UINT VertexCount, UINT StartVertexLocation)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->Draw(VertexCount, StartVertexLocation);
    });
}

void STDMETHODCALLTYPE CRecordingContext::DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount,
                                                               UINT StartIndexLocation, INT BaseVertexLocation,
                                                               UINT StartInstanceLocation)
{
    // All five numbers are captured by value; no room is reserved, since the command has no data
    // outside itself.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->DrawIndexedInstanced(IndexCountPerInstance, InstanceCount, StartIndexLocation,
                                               BaseVertexLocation, StartInstanceLocation);
    });
}

void STDMETHODCALLTYPE CRecordingContext::DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount,
                                                        UINT StartVertexLocation, UINT StartInstanceLocation)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->DrawInstanced(VertexCountPerInstance, InstanceCount, StartVertexLocation,
                                        StartInstanceLocation);
    });
}

CRecordingContext::OpenMap* CRecordingContext::_FindOpenMap(ID3D11Resource* pResource)
{
    // The pointer returned is good only until an entry is removed, because Unmap moves the last
    // entry into the gap.
    for (UINT i = 0; i < m_uOpenMaps; ++i)
    {
        if (m_aOpenMaps[i].pResource == pResource)
            return &m_aOpenMaps[i];
    }
    return nullptr;
}

// A discard map of a whole dynamic buffer never waits: the host writes into
// renamed memory, and the upload goes out with the Unmap. Anything else
// (reads, textures, no-overwrite maps without a range) synchronises.
HRESULT STDMETHODCALLTYPE CRecordingContext::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType,
                                                 UINT MapFlags, D3D11_MAPPED_SUBRESOURCE* pMappedResource)
{
    // Stays unknown unless every condition of the recorded path holds, and so also decides below
    // whether that path is tried.
    D3D11_RESOURCE_DIMENSION eDimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    // The table needs a free entry and no open map of the same resource, for Unmap finds the entry
    // by the resource alone. A queue that is not running is left out too, as no thread would do
    // the upload.
    if (pResource && pMappedResource && MapType == D3D11_MAP_WRITE_DISCARD && Subresource == 0 && MapFlags == 0 &&
        m_uOpenMaps < MAX_OPEN_MAPS && !_FindOpenMap(pResource) && m_Queue.Running())
    {
        pResource->GetType(&eDimension);
    }
    if (eDimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        D3D11_BUFFER_DESC Desc = {};
        static_cast<ID3D11Buffer*>(pResource)->GetDesc(&Desc);
        SubmitBlock* pBlock = nullptr;
        // Only a dynamic buffer with CPU write access can be mapped with discard; others fall
        // through, and the real Map gives the host the genuine error. The block spans the whole
        // buffer, because a discard gives up all of the old contents. No block also means the
        // direct path.
        if (Desc.Usage == D3D11_USAGE_DYNAMIC && (Desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) && Desc.ByteWidth)
            pBlock = m_Queue.TakeBlock(Desc.ByteWidth);
        if (pBlock)
        {
            // Held while open: a buffer released while locked must not lend
            // its address to another one's unlock.
            pResource->AddRef();
            // From here until Unmap the entry owns the block and one reference on the buffer.
            OpenMap& rMap  = m_aOpenMaps[m_uOpenMaps++];
            rMap.pResource = pResource;
            rMap.pBlock    = pBlock;
            rMap.pData     = pBlock->Data();
            rMap.uBytes    = Desc.ByteWidth;
            pMappedResource->pData      = rMap.pData;
            // A buffer is a single row, so both pitches are its size: a 4096-byte buffer answers
            // 4096 twice.
            pMappedResource->RowPitch   = Desc.ByteWidth;
            pMappedResource->DepthPitch = Desc.ByteWidth;
            return S_OK;
        }
    }
    // A dead queue answers like a removed device, and the zeroed record leaves the host no stale
    // pointer to write through.
    if (m_Queue.Dead())
    {
        if (pMappedResource)
            *pMappedResource = {};
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    // Can still fail after the test above, when the queue dies during the wait.
    if (!_Synchronise(true))
        return DXGI_ERROR_DEVICE_REMOVED;
    HRESULT hr = m_pReal->Map(pResource, Subresource, MapType, MapFlags, pMappedResource);
    // Counted so that the matching Unmap also goes straight to the real context instead of being
    // recorded.
    if (SUCCEEDED(hr))
        ++m_uDirectMaps;
    return hr;
}

bool CRecordingContext::RecordConstantWindows(const ConstantWindows& rWindows)
{
    // A register is four floats, 16 bytes: 10 registers for one stage and 6 for the other make 256
    // bytes, and 512 are reserved with the command's room.
    UINT uBytes = (rWindows.auUsed[0] + rWindows.auUsed[1]) * 16;
    // On false nothing was recorded, so the constants have not been sent.
    if (!m_Queue.Reserve(uBytes + COMMAND_ROOM))
        return false;
    float* pfCopy = static_cast<float*>(m_Queue.Data(uBytes));
    if (!pfCopy)
        return false;
    // Keeps every field of the request except the register pointers, which are turned to the
    // chunk's memory. The caller's registers may change before the thread reads them.
    ConstantWindows Windows = rWindows;
    for (UINT uStage = 0; uStage < 2; ++uStage)
    {
        CopyRegisters(pfCopy, rWindows.apfRegisters[uStage], rWindows.auUsed[uStage]);
        Windows.apfRegisters[uStage] = pfCopy;
        // Four floats a register: after 10 registers of stage 0, those of stage 1 start at float
        // 40 of the copy.
        pfCopy += (size_t)rWindows.auUsed[uStage] * 4;
    }
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext1)
            SendConstantWindows(rTarget.pContext1, Windows);
    });
    // The command's copy of the struct has only the bare buffer pointer, so the chunk holds the
    // reference.
    m_Queue.Hold(rWindows.pBuffer);
    return true;
}

void STDMETHODCALLTYPE CRecordingContext::Unmap(ID3D11Resource* pResource, UINT Subresource)
{
    // Map enters only subresource 0 in the table, so another subresource cannot belong to an
    // entry.
    OpenMap* pMap = Subresource == 0 ? _FindOpenMap(pResource) : nullptr;
    if (!pMap)
    {
        // At least one direct map is open, perhaps this one, so the Unmap is made on the host's
        // thread like its Map. The count falls even when the queue has died, or it would keep
        // later calls on this path.
        if (m_uDirectMaps)
        {
            if (_Synchronise(true))
                m_pReal->Unmap(pResource, Subresource);
            --m_uDirectMaps;
            return;
        }
        // Not mapped at all: Direct3D ignores it, and so does the thread.
        m_Queue.Emit([=](SubmitTarget& rTarget) {
            if (rTarget.pContext)
                rTarget.pContext->Unmap(pResource, Subresource);
        });
        m_Queue.Hold(pResource);
        return;
    }
    // Copied out before the last entry is moved over it. With three maps open, closing the first
    // puts the third in its place and leaves two; the order of the entries has no meaning.
    OpenMap Open = *pMap;
    *pMap       = m_aOpenMaps[--m_uOpenMaps];
    // Without room the upload is given up, but the block and the reference that Map took still
    // have to go back.
    if (!m_Queue.Reserve(COMMAND_ROOM))
    {
        m_Queue.GiveBackBlock(Open.pBlock);
        pResource->Release();
        return;
    }
    // Comes after Reserve, so that the block is tied to the chunk that gets the command and lasts
    // until the thread has copied from it.
    m_Queue.AttachBlock(Open.pBlock);
    const BYTE* pSource = Open.pData;
    const UINT  uBytes  = Open.uBytes;
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        D3D11_MAPPED_SUBRESOURCE Mapped = {};
        // S_FALSE stands for a missing context. It counts as success while Mapped.pData stays
        // null, so none of the three branches below is taken and the command ends without touching
        // pContext.
        HRESULT hr =
            rTarget.pContext ? rTarget.pContext->Map(pResource, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped) : S_FALSE;
        if (SUCCEEDED(hr) && Mapped.pData)
        {
            // The discard gives the buffer fresh memory, so draws recorded before this upload keep
            // the contents they were recorded with.
            memcpy(Mapped.pData, pSource, uBytes);
            rTarget.pContext->Unmap(pResource, 0);
        }
        else if (FAILED(hr))
        {
            // The host was told S_OK when it mapped the buffer, so a trace is what is left to
            // report the failure.
            TraceUpload(hr, pResource);
        }
        else if (hr == S_OK)
        {
            // Mapped, but without a pointer: closed again so that the buffer is not left mapped
            // when later draws use it.
            rTarget.pContext->Unmap(pResource, 0);
        }
    });
    // Must precede the Release below, which might otherwise drop the last reference while the
    // command still needs the buffer.
    m_Queue.Hold(pResource);
    pResource->Release(); // the open map's reference; the chunk holds its own
}

void STDMETHODCALLTYPE CRecordingContext::IASetInputLayout(ID3D11InputLayout* pInputLayout)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->IASetInputLayout(pInputLayout);
    });
    // The chunk keeps the layout until the command has run; from then on the real context's
    // binding keeps it.
    m_Queue.Hold(pInputLayout);
}

void STDMETHODCALLTYPE CRecordingContext::IASetVertexBuffers(UINT StartSlot, UINT NumBuffers,
                                                             ID3D11Buffer* const* ppVertexBuffers,
                                                             const UINT* pStrides, const UINT* pOffsets)
{
    enum
    {
        MAX_SLOTS = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT
    };
    // Pointer, stride and offset take 16 bytes a slot: 256 + 32 * 16 = 768 bytes for all 32 slots
    // Direct3D has.
    if (NumBuffers > MAX_SLOTS || !m_Queue.Reserve(COMMAND_ROOM + MAX_SLOTS * 16))
    {
        if (_Synchronise(true))
            m_pReal->IASetVertexBuffers(StartSlot, NumBuffers, ppVertexBuffers, pStrides, pOffsets);
        return;
    }
    // A single buffer with all three arrays present is captured by value and needs no chunk memory
    // beyond the command itself.
    if (NumBuffers == 1 && ppVertexBuffers && pStrides && pOffsets)
    {
        ID3D11Buffer* pBuffer = ppVertexBuffers[0];
        UINT          uStride = pStrides[0], uOffset = pOffsets[0];
        m_Queue.Emit([=](SubmitTarget& rTarget) {
            ID3D11Buffer* apBuffer[1] = {pBuffer};
            if (rTarget.pContext)
                rTarget.pContext->IASetVertexBuffers(StartSlot, 1, apBuffer, &uStride, &uOffset);
        });
        m_Queue.Hold(pBuffer);
        return;
    }
    // Also taken for zero buffers and for a null array, which the replay passes on in the same
    // form.
    ID3D11Buffer** ppHeld   = _HoldObjects(ppVertexBuffers, NumBuffers);
    const UINT*    puStride = CopyArray(m_Queue, pStrides, NumBuffers);
    const UINT*    puOffset = CopyArray(m_Queue, pOffsets, NumBuffers);
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->IASetVertexBuffers(StartSlot, NumBuffers, ppHeld, puStride, puOffset);
    });
}

void STDMETHODCALLTYPE CRecordingContext::IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->IASetIndexBuffer(pIndexBuffer, Format, Offset);
    });
    // Lets the host release an index buffer right after the draw that uses it, even though the
    // thread has not bound it yet.
    m_Queue.Hold(pIndexBuffer);
}

void STDMETHODCALLTYPE CRecordingContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->IASetPrimitiveTopology(Topology);
    });
}

void STDMETHODCALLTYPE CRecordingContext::Begin(ID3D11Asynchronous* pAsync)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->Begin(pAsync);
    });
    // The query has to outlive the wait in the queue, as the host may release it without ever
    // asking for its result.
    m_Queue.Hold(pAsync);
}

void STDMETHODCALLTYPE CRecordingContext::End(ID3D11Asynchronous* pAsync)
{
    // Recorded in line with the draws, so the query covers exactly the commands between its Begin
    // and End. GetData drains the queue first and so finds this End already issued.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->End(pAsync);
    });
    m_Queue.Hold(pAsync);
}

void STDMETHODCALLTYPE CRecordingContext::OMSetRenderTargets(UINT NumViews,
                                                             ID3D11RenderTargetView* const* ppRenderTargetViews,
                                                             ID3D11DepthStencilView* pDepthStencilView)
{
    // The direct call bypasses m_apTargets, so _Synchronise is not told to keep the targets: what
    // is remembered would be the previous binding.
    if (NumViews > MAX_TARGETS || !m_Queue.Reserve(COMMAND_ROOM + MAX_TARGETS * 8))
    {
        if (_Synchronise())
            m_pReal->OMSetRenderTargets(NumViews, ppRenderTargetViews, pDepthStencilView);
        return;
    }
    // Slots past NumViews are set to null, because Direct3D unbinds them. After a call with one
    // view, a later query for four reads one view and three nulls.
    for (UINT i = 0; i < MAX_TARGETS; ++i)
        m_apTargets[i] = i < NumViews && ppRenderTargetViews ? ppRenderTargetViews[i] : nullptr;
    // Bare pointers without references of their own; OMGetRenderTargets adds one for its caller.
    m_pDepth        = pDepthStencilView;
    m_bTargetsKnown = true;
    // The remembered targets run ahead of the thread: they state what the host asked for, while
    // the real context gets it when this command runs.
    ID3D11RenderTargetView** ppHeld = _HoldObjects(ppRenderTargetViews, NumViews);
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->OMSetRenderTargets(NumViews, ppHeld, pDepthStencilView);
    });
    m_Queue.Hold(pDepthStencilView);
}

// What the host's thread bound last; only after the real context was used
// directly does the thread have to catch up first.
void STDMETHODCALLTYPE CRecordingContext::OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                                             ID3D11DepthStencilView** ppDepthStencilView)
{
    // Reading from the real context does not refill the remembered targets, so such queries keep
    // waiting until OMSetRenderTargets or ClearState makes them known again.
    if (!m_bTargetsKnown || NumViews > MAX_TARGETS)
    {
        if (_Synchronise(true))
            m_pReal->OMGetRenderTargets(NumViews, ppRenderTargetViews, ppDepthStencilView);
        return;
    }
    // The array may be null when a caller wants the depth view alone.
    for (UINT i = 0; ppRenderTargetViews && i < NumViews; ++i)
    {
        ppRenderTargetViews[i] = m_apTargets[i];
        // The caller releases what it gets here, as the frame's Clear does with its views.
        AddRefIfAny(m_apTargets[i]);
    }
    if (ppDepthStencilView)
    {
        *ppDepthStencilView = m_pDepth;
        AddRefIfAny(m_pDepth);
    }
}

void STDMETHODCALLTYPE CRecordingContext::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                                          UINT SampleMask)
{
    // The struct makes the four floats a value the lambda can capture; the parameter itself is
    // just a pointer into the host's memory.
    struct Factor
    {
        FLOAT af[4];
    };
    // Null means a factor of ones to Direct3D and is replayed as null. The ones in Values only
    // give the struct a defined content and are not passed.
    bool   bFactor = BlendFactor != nullptr;
    Factor Values  = {{1.0f, 1.0f, 1.0f, 1.0f}};
    if (bFactor)
        memcpy(Values.af, BlendFactor, sizeof(Values.af));
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->OMSetBlendState(pBlendState, bFactor ? Values.af : nullptr, SampleMask);
    });
    m_Queue.Hold(pBlendState);
}

void STDMETHODCALLTYPE CRecordingContext::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                                                 UINT StencilRef)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->OMSetDepthStencilState(pDepthStencilState, StencilRef);
    });
    // The host may release the state object before the command has run, so the chunk needs its own
    // reference.
    m_Queue.Hold(pDepthStencilState);
}

void STDMETHODCALLTYPE CRecordingContext::RSSetState(ID3D11RasterizerState* pRasterizerState)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->RSSetState(pRasterizerState);
    });
    m_Queue.Hold(pRasterizerState);
}

void STDMETHODCALLTYPE CRecordingContext::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports)
{
    enum
    {
        MAX_VIEWPORTS = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE
    };
    // A viewport is six floats, 24 bytes: 256 + 16 * 24 = 640 bytes for the most viewports
    // Direct3D takes.
    if (NumViewports > MAX_VIEWPORTS || !m_Queue.Reserve(COMMAND_ROOM + MAX_VIEWPORTS * sizeof(D3D11_VIEWPORT)))
    {
        if (_Synchronise(true))
            m_pReal->RSSetViewports(NumViewports, pViewports);
        return;
    }
    // SetViewport and SetRenderTarget pass a viewport from their own stack, which is gone when the
    // thread gets to it; the command reads this copy.
    const D3D11_VIEWPORT* pCopy = CopyArray(m_Queue, pViewports, NumViewports);
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->RSSetViewports(NumViewports, pCopy);
    });
}

void STDMETHODCALLTYPE CRecordingContext::RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects)
{
    enum
    {
        MAX_RECTS = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE
    };
    // A rectangle is four 32-bit values, 16 bytes: 256 + 16 * 16 = 512 bytes for the largest call.
    if (NumRects > MAX_RECTS || !m_Queue.Reserve(COMMAND_ROOM + MAX_RECTS * sizeof(D3D11_RECT)))
    {
        if (_Synchronise(true))
            m_pReal->RSSetScissorRects(NumRects, pRects);
        return;
    }
    const D3D11_RECT* pCopy = CopyArray(m_Queue, pRects, NumRects);
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->RSSetScissorRects(NumRects, pCopy);
    });
}

void STDMETHODCALLTYPE CRecordingContext::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource)
{
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->CopyResource(pDstResource, pSrcResource);
    });
    // Both ends are held: a staging copy, for one, may lose its source right after the call.
    m_Queue.Hold(pDstResource);
    m_Queue.Hold(pSrcResource);
}

void STDMETHODCALLTYPE CRecordingContext::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                                const FLOAT ColorRGBA[4])
{
    struct Colour
    {
        FLOAT af[4];
    };
    // The command stores four floats and has no way to say that there was no colour, so a null
    // goes to the real context as it is.
    if (!ColorRGBA)
    {
        if (_Synchronise(true))
            m_pReal->ClearRenderTargetView(pRenderTargetView, ColorRGBA);
        return;
    }
    Colour Values;
    // The colours of the frame's Clear are local arrays, so the values have to travel inside the
    // command.
    memcpy(Values.af, ColorRGBA, sizeof(Values.af));
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->ClearRenderTargetView(pRenderTargetView, Values.af);
    });
    m_Queue.Hold(pRenderTargetView);
}

void STDMETHODCALLTYPE CRecordingContext::ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView,
                                                                UINT ClearFlags, FLOAT Depth, UINT8 Stencil)
{
    // A clear changes no binding, so the remembered targets stay as they are.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->ClearDepthStencilView(pDepthStencilView, ClearFlags, Depth, Stencil);
    });
    m_Queue.Hold(pDepthStencilView);
}

void STDMETHODCALLTYPE CRecordingContext::GenerateMips(ID3D11ShaderResourceView* pShaderResourceView)
{
    // Replayed in order with the draws, so the smaller levels are made from what the draws before
    // it have written, not from what follows.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->GenerateMips(pShaderResourceView);
    });
    m_Queue.Hold(pShaderResourceView);
}

void STDMETHODCALLTYPE CRecordingContext::ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                                             ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                                             DXGI_FORMAT Format)
{
    // The place in the queue matters here too: the resolve sees the draws recorded before it and
    // none of the later ones.
    m_Queue.Emit([=](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->ResolveSubresource(pDstResource, DstSubresource, pSrcResource, SrcSubresource, Format);
    });
    m_Queue.Hold(pDstResource);
    m_Queue.Hold(pSrcResource);
}

void STDMETHODCALLTYPE CRecordingContext::ClearState()
{
    // The real ClearState unbinds every target, so null is a known answer from now on, even if the
    // targets were unknown before.
    for (ID3D11RenderTargetView*& rpTarget : m_apTargets)
        rpTarget = nullptr;
    m_pDepth        = nullptr;
    m_bTargetsKnown = true;
    m_Queue.Emit([](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->ClearState();
    });
}

void STDMETHODCALLTYPE CRecordingContext::Flush()
{
    m_Queue.Emit([](SubmitTarget& rTarget) {
        if (rTarget.pContext)
            rTarget.pContext->Flush();
    });
    // Hands the recorded commands to the thread without waiting for them. It follows the Emit so
    // that the real Flush is part of what is handed over.
    m_Queue.Flush();
}

// --- synchronising ------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CRecordingContext::GetPrivateData(REFGUID guid, UINT *pDataSize, void *pData)
{
    // The pattern from here on: drain the queue, then call the real context on the host's thread,
    // which keeps the host's order of calls. Questions pass true and keep the targets known; the
    // calls that change something forget them. A dead queue gives DXGI_ERROR_DEVICE_REMOVED where
    // an HRESULT is returned.
    if (!_Synchronise(true))
        return DXGI_ERROR_DEVICE_REMOVED;
    return m_pReal->GetPrivateData(guid, pDataSize, pData);
}

HRESULT STDMETHODCALLTYPE CRecordingContext::SetPrivateData(REFGUID guid, UINT DataSize, const void *pData)
{
    // Private data binds no target, yet the targets are forgotten here, so the next
    // OMGetRenderTargets has to wait unless new ones are set first.
    if (!_Synchronise())
        return DXGI_ERROR_DEVICE_REMOVED;
    return m_pReal->SetPrivateData(guid, DataSize, pData);
}

HRESULT STDMETHODCALLTYPE CRecordingContext::SetPrivateDataInterface(REFGUID guid, const IUnknown *pData)
{
    if (!_Synchronise())
        return DXGI_ERROR_DEVICE_REMOVED;
    return m_pReal->SetPrivateDataInterface(guid, pData);
}

void STDMETHODCALLTYPE CRecordingContext::GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers)
{
    // Commands exist for the vertex and pixel stages only. The geometry stage is set directly, and
    // the drain makes the draws recorded before run with the old binding.
    if (!_Synchronise())
        return;
    m_pReal->GSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::GSSetShader(ID3D11GeometryShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances)
{
    // With a dead queue the call is dropped without a sign to the caller, since the method returns
    // nothing.
    if (!_Synchronise())
        return;
    m_pReal->GSSetShader(pShader, ppClassInstances, NumClassInstances);
}

HRESULT STDMETHODCALLTYPE CRecordingContext::GetData(ID3D11Asynchronous *pAsync, void *pData, UINT DataSize, UINT GetDataFlags)
{
    // A query whose End is still queued would be read too early, hence the drain. The error for a
    // dead queue differs from S_FALSE, so a loop that polls while it sees S_FALSE comes to an end.
    if (!_Synchronise(true))
        return DXGI_ERROR_DEVICE_REMOVED;
    return m_pReal->GetData(pAsync, pData, DataSize, GetDataFlags);
}

void STDMETHODCALLTYPE CRecordingContext::SetPredication(ID3D11Predicate *pPredicate, BOOL PredicateValue)
{
    // Draws recorded earlier must be issued before the predicate is set, or it would also decide
    // about them.
    if (!_Synchronise())
        return;
    m_pReal->SetPredication(pPredicate, PredicateValue);
}

void STDMETHODCALLTYPE CRecordingContext::GSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews)
{
    // Nothing is held here: the real context takes its own references before the call returns.
    if (!_Synchronise())
        return;
    m_pReal->GSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::GSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers)
{
    if (!_Synchronise())
        return;
    m_pReal->GSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs, ID3D11RenderTargetView *const *ppRenderTargetViews, ID3D11DepthStencilView *pDepthStencilView, UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView *const *ppUnorderedAccessViews, const UINT *pUAVInitialCounts)
{
    // Replaces the colour and depth targets behind m_apTargets. If they stayed known,
    // OMGetRenderTargets would report the previous views.
    if (!_Synchronise())
        return;
    m_pReal->OMSetRenderTargetsAndUnorderedAccessViews(NumRTVs, ppRenderTargetViews, pDepthStencilView, UAVStartSlot, NumUAVs, ppUnorderedAccessViews, pUAVInitialCounts);
}

void STDMETHODCALLTYPE CRecordingContext::SOSetTargets(UINT NumBuffers, ID3D11Buffer *const *ppSOTargets, const UINT *pOffsets)
{
    if (!_Synchronise())
        return;
    m_pReal->SOSetTargets(NumBuffers, ppSOTargets, pOffsets);
}

void STDMETHODCALLTYPE CRecordingContext::DrawAuto()
{
    // The vertex count comes from earlier stream output, so the commands that produced it must be
    // issued first.
    if (!_Synchronise())
        return;
    m_pReal->DrawAuto();
}

void STDMETHODCALLTYPE CRecordingContext::DrawIndexedInstancedIndirect(ID3D11Buffer *pBufferForArgs, UINT AlignedByteOffsetForArgs)
{
    // The GPU reads the draw's arguments from the buffer, so a recorded upload or copy into it has
    // to be issued before.
    if (!_Synchronise())
        return;
    m_pReal->DrawIndexedInstancedIndirect(pBufferForArgs, AlignedByteOffsetForArgs);
}

void STDMETHODCALLTYPE CRecordingContext::DrawInstancedIndirect(ID3D11Buffer *pBufferForArgs, UINT AlignedByteOffsetForArgs)
{
    if (!_Synchronise())
        return;
    m_pReal->DrawInstancedIndirect(pBufferForArgs, AlignedByteOffsetForArgs);
}

void STDMETHODCALLTYPE CRecordingContext::Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ)
{
    // The recorded draws are issued by now, so a compute shader can read what they rendered.
    if (!_Synchronise())
        return;
    m_pReal->Dispatch(ThreadGroupCountX, ThreadGroupCountY, ThreadGroupCountZ);
}

void STDMETHODCALLTYPE CRecordingContext::DispatchIndirect(ID3D11Buffer *pBufferForArgs, UINT AlignedByteOffsetForArgs)
{
    if (!_Synchronise())
        return;
    m_pReal->DispatchIndirect(pBufferForArgs, AlignedByteOffsetForArgs);
}

void STDMETHODCALLTYPE CRecordingContext::CopySubresourceRegion(ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX, UINT DstY, UINT DstZ, ID3D11Resource *pSrcResource, UINT SrcSubresource, const D3D11_BOX *pSrcBox)
{
    // Not recorded, unlike CopyResource: each call drains the whole queue, which adds up in a loop
    // over many regions.
    if (!_Synchronise())
        return;
    m_pReal->CopySubresourceRegion(pDstResource, DstSubresource, DstX, DstY, DstZ, pSrcResource, SrcSubresource, pSrcBox);
}

void STDMETHODCALLTYPE CRecordingContext::UpdateSubresource(ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox, const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch)
{
    // The source memory is read during the call on the host's thread, so it needs no copy in a
    // chunk, however large it is.
    if (!_Synchronise())
        return;
    m_pReal->UpdateSubresource(pDstResource, DstSubresource, pDstBox, pSrcData, SrcRowPitch, SrcDepthPitch);
}

void STDMETHODCALLTYPE CRecordingContext::CopyStructureCount(ID3D11Buffer *pDstBuffer, UINT DstAlignedByteOffset, ID3D11UnorderedAccessView *pSrcView)
{
    if (!_Synchronise())
        return;
    m_pReal->CopyStructureCount(pDstBuffer, DstAlignedByteOffset, pSrcView);
}

void STDMETHODCALLTYPE CRecordingContext::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView *pUnorderedAccessView, const UINT Values[4])
{
    // The four values are used at once and need no copy, in contrast to the colour of
    // ClearRenderTargetView.
    if (!_Synchronise())
        return;
    m_pReal->ClearUnorderedAccessViewUint(pUnorderedAccessView, Values);
}

void STDMETHODCALLTYPE CRecordingContext::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView *pUnorderedAccessView, const FLOAT Values[4])
{
    if (!_Synchronise())
        return;
    m_pReal->ClearUnorderedAccessViewFloat(pUnorderedAccessView, Values);
}

void STDMETHODCALLTYPE CRecordingContext::SetResourceMinLOD(ID3D11Resource *pResource, FLOAT MinLOD)
{
    // Draws recorded earlier are issued first and so still use the previous limit.
    if (!_Synchronise())
        return;
    m_pReal->SetResourceMinLOD(pResource, MinLOD);
}

FLOAT STDMETHODCALLTYPE CRecordingContext::GetResourceMinLOD(ID3D11Resource *pResource)
{
    // A dead queue answers 0, which looks the same as a resource without a limit.
    if (!_Synchronise(true))
        return {};
    return m_pReal->GetResourceMinLOD(pResource);
}

void STDMETHODCALLTYPE CRecordingContext::ExecuteCommandList(ID3D11CommandList *pCommandList, BOOL RestoreContextState)
{
    // A command list can leave the context with a cleared state when RestoreContextState is false,
    // so the targets cannot count as known afterwards.
    if (!_Synchronise())
        return;
    m_pReal->ExecuteCommandList(pCommandList, RestoreContextState);
}

void STDMETHODCALLTYPE CRecordingContext::HSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews)
{
    // The hull, domain and compute stages are bound like the geometry stage, directly after a
    // drain; setting several slots in one call saves waits.
    if (!_Synchronise())
        return;
    m_pReal->HSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::HSSetShader(ID3D11HullShader *pHullShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances)
{
    if (!_Synchronise())
        return;
    m_pReal->HSSetShader(pHullShader, ppClassInstances, NumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::HSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers)
{
    if (!_Synchronise())
        return;
    m_pReal->HSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::HSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers)
{
    if (!_Synchronise())
        return;
    m_pReal->HSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::DSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews)
{
    if (!_Synchronise())
        return;
    m_pReal->DSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::DSSetShader(ID3D11DomainShader *pDomainShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances)
{
    if (!_Synchronise())
        return;
    m_pReal->DSSetShader(pDomainShader, ppClassInstances, NumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::DSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers)
{
    if (!_Synchronise())
        return;
    m_pReal->DSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::DSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers)
{
    if (!_Synchronise())
        return;
    m_pReal->DSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::CSSetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppShaderResourceViews)
{
    if (!_Synchronise())
        return;
    m_pReal->CSSetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::CSSetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs, ID3D11UnorderedAccessView *const *ppUnorderedAccessViews, const UINT *pUAVInitialCounts)
{
    // The initial counts take effect during this call, so work recorded earlier must have been
    // issued with the old counters.
    if (!_Synchronise())
        return;
    m_pReal->CSSetUnorderedAccessViews(StartSlot, NumUAVs, ppUnorderedAccessViews, pUAVInitialCounts);
}

void STDMETHODCALLTYPE CRecordingContext::CSSetShader(ID3D11ComputeShader *pComputeShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances)
{
    if (!_Synchronise())
        return;
    m_pReal->CSSetShader(pComputeShader, ppClassInstances, NumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::CSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers)
{
    if (!_Synchronise())
        return;
    m_pReal->CSSetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers)
{
    if (!_Synchronise())
        return;
    m_pReal->CSSetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::VSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers)
{
    // The getters see the host's own recorded bindings, because the commands that make them have
    // run by now. With a dead queue the output is left untouched, so a caller has to clear its
    // variables beforehand.
    if (!_Synchronise(true))
        return;
    m_pReal->VSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::PSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews)
{
    // The views returned carry a reference that the real context adds for the caller.
    if (!_Synchronise(true))
        return;
    m_pReal->PSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::PSGetShader(ID3D11PixelShader **ppPixelShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances)
{
    if (!_Synchronise(true))
        return;
    m_pReal->PSGetShader(ppPixelShader, ppClassInstances, pNumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->PSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::VSGetShader(ID3D11VertexShader **ppVertexShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances)
{
    if (!_Synchronise(true))
        return;
    m_pReal->VSGetShader(ppVertexShader, ppClassInstances, pNumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->PSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::IAGetInputLayout(ID3D11InputLayout **ppInputLayout)
{
    // Of the pipeline state only the targets are remembered on the host's side, so a question like
    // this one costs a full wait even when nothing changed since the last.
    if (!_Synchronise(true))
        return;
    m_pReal->IAGetInputLayout(ppInputLayout);
}

void STDMETHODCALLTYPE CRecordingContext::IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppVertexBuffers, UINT *pStrides, UINT *pOffsets)
{
    if (!_Synchronise(true))
        return;
    m_pReal->IAGetVertexBuffers(StartSlot, NumBuffers, ppVertexBuffers, pStrides, pOffsets);
}

void STDMETHODCALLTYPE CRecordingContext::IAGetIndexBuffer(ID3D11Buffer **pIndexBuffer, DXGI_FORMAT *Format, UINT *Offset)
{
    if (!_Synchronise(true))
        return;
    m_pReal->IAGetIndexBuffer(pIndexBuffer, Format, Offset);
}

void STDMETHODCALLTYPE CRecordingContext::GSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->GSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::GSGetShader(ID3D11GeometryShader **ppGeometryShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances)
{
    if (!_Synchronise(true))
        return;
    m_pReal->GSGetShader(ppGeometryShader, ppClassInstances, pNumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY *pTopology)
{
    if (!_Synchronise(true))
        return;
    m_pReal->IAGetPrimitiveTopology(pTopology);
}

void STDMETHODCALLTYPE CRecordingContext::VSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews)
{
    if (!_Synchronise(true))
        return;
    m_pReal->VSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::VSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->VSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::GetPredication(ID3D11Predicate **ppPredicate, BOOL *pPredicateValue)
{
    if (!_Synchronise(true))
        return;
    m_pReal->GetPredication(ppPredicate, pPredicateValue);
}

void STDMETHODCALLTYPE CRecordingContext::GSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews)
{
    if (!_Synchronise(true))
        return;
    m_pReal->GSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::GSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->GSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::OMGetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs, ID3D11RenderTargetView **ppRenderTargetViews, ID3D11DepthStencilView **ppDepthStencilView, UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView **ppUnorderedAccessViews)
{
    // Goes to the real context even when the targets are known, because the unordered access views
    // are not remembered.
    if (!_Synchronise(true))
        return;
    m_pReal->OMGetRenderTargetsAndUnorderedAccessViews(NumRTVs, ppRenderTargetViews, ppDepthStencilView, UAVStartSlot, NumUAVs, ppUnorderedAccessViews);
}

void STDMETHODCALLTYPE CRecordingContext::OMGetBlendState(ID3D11BlendState **ppBlendState, FLOAT BlendFactor[4], UINT *pSampleMask)
{
    // A null factor given to OMSetBlendState comes back as four ones, which Direct3D stores in its
    // place.
    if (!_Synchronise(true))
        return;
    m_pReal->OMGetBlendState(ppBlendState, BlendFactor, pSampleMask);
}

void STDMETHODCALLTYPE CRecordingContext::OMGetDepthStencilState(ID3D11DepthStencilState **ppDepthStencilState, UINT *pStencilRef)
{
    if (!_Synchronise(true))
        return;
    m_pReal->OMGetDepthStencilState(ppDepthStencilState, pStencilRef);
}

void STDMETHODCALLTYPE CRecordingContext::SOGetTargets(UINT NumBuffers, ID3D11Buffer **ppSOTargets)
{
    if (!_Synchronise(true))
        return;
    m_pReal->SOGetTargets(NumBuffers, ppSOTargets);
}

void STDMETHODCALLTYPE CRecordingContext::RSGetState(ID3D11RasterizerState **ppRasterizerState)
{
    if (!_Synchronise(true))
        return;
    m_pReal->RSGetState(ppRasterizerState);
}

void STDMETHODCALLTYPE CRecordingContext::RSGetViewports(UINT *pNumViewports, D3D11_VIEWPORT *pViewports)
{
    // The count goes in as the capacity of the array and comes out as the number of viewports;
    // after a call refused by a dead queue it still holds the capacity.
    if (!_Synchronise(true))
        return;
    m_pReal->RSGetViewports(pNumViewports, pViewports);
}

void STDMETHODCALLTYPE CRecordingContext::RSGetScissorRects(UINT *pNumRects, D3D11_RECT *pRects)
{
    if (!_Synchronise(true))
        return;
    m_pReal->RSGetScissorRects(pNumRects, pRects);
}

void STDMETHODCALLTYPE CRecordingContext::HSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews)
{
    if (!_Synchronise(true))
        return;
    m_pReal->HSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::HSGetShader(ID3D11HullShader **ppHullShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances)
{
    if (!_Synchronise(true))
        return;
    m_pReal->HSGetShader(ppHullShader, ppClassInstances, pNumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::HSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->HSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::HSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->HSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::DSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews)
{
    if (!_Synchronise(true))
        return;
    m_pReal->DSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::DSGetShader(ID3D11DomainShader **ppDomainShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances)
{
    if (!_Synchronise(true))
        return;
    m_pReal->DSGetShader(ppDomainShader, ppClassInstances, pNumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::DSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->DSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::DSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->DSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

void STDMETHODCALLTYPE CRecordingContext::CSGetShaderResources(UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView **ppShaderResourceViews)
{
    if (!_Synchronise(true))
        return;
    m_pReal->CSGetShaderResources(StartSlot, NumViews, ppShaderResourceViews);
}

void STDMETHODCALLTYPE CRecordingContext::CSGetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs, ID3D11UnorderedAccessView **ppUnorderedAccessViews)
{
    if (!_Synchronise(true))
        return;
    m_pReal->CSGetUnorderedAccessViews(StartSlot, NumUAVs, ppUnorderedAccessViews);
}

void STDMETHODCALLTYPE CRecordingContext::CSGetShader(ID3D11ComputeShader **ppComputeShader, ID3D11ClassInstance **ppClassInstances, UINT *pNumClassInstances)
{
    if (!_Synchronise(true))
        return;
    m_pReal->CSGetShader(ppComputeShader, ppClassInstances, pNumClassInstances);
}

void STDMETHODCALLTYPE CRecordingContext::CSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState **ppSamplers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->CSGetSamplers(StartSlot, NumSamplers, ppSamplers);
}

void STDMETHODCALLTYPE CRecordingContext::CSGetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers)
{
    if (!_Synchronise(true))
        return;
    m_pReal->CSGetConstantBuffers(StartSlot, NumBuffers, ppConstantBuffers);
}

D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE CRecordingContext::GetType()
{
    // The empty value is zero, which is D3D11_DEVICE_CONTEXT_IMMEDIATE, so a dead queue still
    // answers with a valid type.
    if (!_Synchronise(true))
        return {};
    return m_pReal->GetType();
}

UINT STDMETHODCALLTYPE CRecordingContext::GetContextFlags()
{
    if (!_Synchronise(true))
        return {};
    return m_pReal->GetContextFlags();
}

HRESULT STDMETHODCALLTYPE CRecordingContext::FinishCommandList(BOOL RestoreDeferredContextState, ID3D11CommandList **ppCommandList)
{
    // Does not keep the targets, since closing a list can reset the state of the context, bindings
    // included.
    if (!_Synchronise())
        return DXGI_ERROR_DEVICE_REMOVED;
    return m_pReal->FinishCommandList(RestoreDeferredContextState, ppCommandList);
}

void STDMETHODCALLTYPE CRecordingContext::CopySubresourceRegion1(ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX, UINT DstY, UINT DstZ, ID3D11Resource *pSrcResource, UINT SrcSubresource, const D3D11_BOX *pSrcBox, UINT CopyFlags)
{
    // From here on the calls use m_pReal1 without a null test: they belong to
    // ID3D11DeviceContext1, which QueryInterface offers only when the real context has it.
    if (!_Synchronise())
        return;
    m_pReal1->CopySubresourceRegion1(pDstResource, DstSubresource, DstX, DstY, DstZ, pSrcResource, SrcSubresource, pSrcBox, CopyFlags);
}

void STDMETHODCALLTYPE CRecordingContext::UpdateSubresource1(ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox, const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch, UINT CopyFlags)
{
    if (!_Synchronise())
        return;
    m_pReal1->UpdateSubresource1(pDstResource, DstSubresource, pDstBox, pSrcData, SrcRowPitch, SrcDepthPitch, CopyFlags);
}

void STDMETHODCALLTYPE CRecordingContext::DiscardResource(ID3D11Resource *pResource)
{
    // Draws that still read the contents have to be issued before the contents are given up.
    if (!_Synchronise())
        return;
    m_pReal1->DiscardResource(pResource);
}

void STDMETHODCALLTYPE CRecordingContext::DiscardView(ID3D11View *pResourceView)
{
    if (!_Synchronise())
        return;
    m_pReal1->DiscardView(pResourceView);
}

void STDMETHODCALLTYPE CRecordingContext::HSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants)
{
    // The buffer windows of this stage are set directly; only the vertex and pixel forms go
    // through _RecordConstantBuffers1.
    if (!_Synchronise())
        return;
    m_pReal1->HSSetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::DSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants)
{
    if (!_Synchronise())
        return;
    m_pReal1->DSSetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::GSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants)
{
    if (!_Synchronise())
        return;
    m_pReal1->GSSetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::CSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers, const UINT *pFirstConstant, const UINT *pNumConstants)
{
    if (!_Synchronise())
        return;
    m_pReal1->CSSetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::VSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants)
{
    // A window recorded by VSSetConstantBuffers1 shows up here only because the drain has run its
    // command.
    if (!_Synchronise(true))
        return;
    m_pReal1->VSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::HSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants)
{
    if (!_Synchronise(true))
        return;
    m_pReal1->HSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::DSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants)
{
    if (!_Synchronise(true))
        return;
    m_pReal1->DSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::GSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants)
{
    if (!_Synchronise(true))
        return;
    m_pReal1->GSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::PSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants)
{
    if (!_Synchronise(true))
        return;
    m_pReal1->PSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::CSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer **ppConstantBuffers, UINT *pFirstConstant, UINT *pNumConstants)
{
    if (!_Synchronise(true))
        return;
    m_pReal1->CSGetConstantBuffers1(StartSlot, NumBuffers, ppConstantBuffers, pFirstConstant, pNumConstants);
}

void STDMETHODCALLTYPE CRecordingContext::SwapDeviceContextState(ID3DDeviceContextState *pState, ID3DDeviceContextState **ppPreviousState)
{
    // Exchanges the whole pipeline state, targets included, so m_apTargets no longer describes
    // what is bound.
    if (!_Synchronise())
        return;
    m_pReal1->SwapDeviceContextState(pState, ppPreviousState);
}

void STDMETHODCALLTYPE CRecordingContext::ClearView(ID3D11View *pView, const FLOAT Color[4], const D3D11_RECT *pRect, UINT NumRects)
{
    // Colour and rectangles are read during the call. The view may be a bound target, and the
    // clear takes its place after the draws recorded before it.
    if (!_Synchronise())
        return;
    m_pReal1->ClearView(pView, Color, pRect, NumRects);
}

void STDMETHODCALLTYPE CRecordingContext::DiscardView1(ID3D11View *pResourceView, const D3D11_RECT *pRects, UINT NumRects)
{
    // As with DiscardResource, earlier draws must be issued first; here only the listed rectangles
    // lose their contents.
    if (!_Synchronise())
        return;
    m_pReal1->DiscardView1(pResourceView, pRects, NumRects);
}
} // namespace ko_graph_dx11
