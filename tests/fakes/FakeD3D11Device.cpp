/*
 * Stands in for a Direct3D 11 device and its immediate context in tests: creation hands out fakes
 * that keep their description, and context calls are journaled instead of drawn. Creations go
 * through Create, which asks the failure switch, then the argument check, then the rule from
 * D3D11Rules.h. A journaled context call is recorded before its checks, so an entry exists even
 * when the call is refused. The context holds references only on bindings that a getter can hand
 * back, and _ReleaseBound drops them. Fake buffers and textures own the bytes that Map exposes, so
 * tests can read what was written.
 */
#include "fakes/FakeD3D11Device.h"

#include "fakes/D3D11Rules.h"

#include <string.h>

#include <type_traits>

namespace ko_test
{

namespace
{

// The first element of an array argument (the journal keeps one), or none.
template <typename T>
typename std::remove_const<T>::type First(const T* pArray, UINT uCount)
{
    // The fallback is a null pointer, 0 or an all-zero viewport, according to T. Callers can thus
    // record a null array or a zero count without reading through the pointer.
    return pArray && uCount ? pArray[0] : typename std::remove_const<T>::type();
}

// Swaps a held binding and moves the context's one reference with it. The new object is referenced
// before the old one is released: if both are the same object and the binding holds its last
// reference, the reverse order would destroy it just before storing it again. Null unbinds.
template <typename T>
void ReplaceBound(T*& rpBound, T* pNew)
{
    if (pNew)
        pNew->AddRef();
    if (rpBound)
        rpBound->Release();
    rpBound = pNew;
}

// Answers a getter by Direct3D's convention: the caller receives a reference of its own and must
// release it. A null ppOut means the output is not wanted, and an empty binding gives null.
template <typename T>
void LendBound(T* pBound, T** ppOut)
{
    if (!ppOut)
        return;
    *ppOut = pBound;
    if (pBound)
        pBound->AddRef();
}

// Hands out a new fake unless a check, Direct3D's rule (pszRule: the one
// broken) or the failure switch refuses.
template <typename TInterface, typename TMake>
HRESULT Create(CFakeD3D11Device* pDevice, EFakeCall eCall, bool bValid, TInterface** ppObject, TMake Make,
               const char* pszRule = nullptr)
{
    // Cleared before anything can fail, so a caller that overlooks the result finds null and not a
    // stale pointer.
    if (ppObject)
        *ppObject = nullptr;
    // Asked first, so an injected failure takes precedence over a bad argument or a broken rule,
    // and the call is counted whichever of them applies. The rule itself was already worked out,
    // because pszRule is an argument.
    HRESULT hr = pDevice->NextResult(eCall);
    if (FAILED(hr))
        return hr;
    // Refused without a report: only a broken rule shows up in RuleRefusals().
    if (!bValid)
        return E_INVALIDARG;
    if (pszRule)
        return RefuseByRule(FakeCallName(eCall), pszRule);
    // Direct3D's way to validate only: with no place for the object, valid arguments give S_FALSE
    // and nothing is made.
    if (!ppObject)
        return S_FALSE;
    *ppObject = Make();
    return S_OK;
}

// The number of bytes GetData hands back for a kind of query. CFakeQuery starts with a result of
// this size, and GetData refuses a different DataSize, so a caller that mixes up the types is
// noticed: an event query wants the 4 bytes of a BOOL, an occlusion query the 8 of a UINT64.
UINT QueryDataSize(D3D11_QUERY eQuery)
{
    switch (eQuery)
    {
    case D3D11_QUERY_EVENT:
    case D3D11_QUERY_OCCLUSION_PREDICATE:
    case D3D11_QUERY_SO_OVERFLOW_PREDICATE:
        return sizeof(BOOL);
    case D3D11_QUERY_TIMESTAMP_DISJOINT:
        return sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
    case D3D11_QUERY_PIPELINE_STATISTICS:
        return sizeof(D3D11_QUERY_DATA_PIPELINE_STATISTICS);
    case D3D11_QUERY_SO_STATISTICS:
        return sizeof(D3D11_QUERY_DATA_SO_STATISTICS);
    default:
        return sizeof(UINT64); // occlusion, timestamp
    }
}

// Ask for the fake behind an object; real objects do not answer them.
const GUID IID_FakeBuffer = {0x6b0a4d1e, 0x3c1f, 0x4e57, {0x9a, 0x61, 0x52, 0x0b, 0x7e, 0x3d, 0x18, 0xc4}};
// Each kind of fake needs an ID of its own. From casts whatever answered the ID to that kind, so
// two kinds sharing one would let a query be read as a buffer.
const GUID IID_FakeQuery  = {0x6b0a4d1f, 0x3c1f, 0x4e57, {0x9a, 0x61, 0x52, 0x0b, 0x7e, 0x3d, 0x18, 0xc4}};
const GUID IID_FakeTexture2D = {0x6b0a4d20, 0x3c1f, 0x4e57, {0x9a, 0x61, 0x52, 0x0b, 0x7e, 0x3d, 0x18, 0xc4}};

// The interface of the fake behind pObject, or null; the caller keeps its
// own reference on the object, so none is added.
template <typename TInterface>
TInterface* FakeBehind(IUnknown* pObject, REFIID riidFake)
{
    void* pFake = nullptr;
    // Null and foreign objects both come out as null, which Map and GetData turn into
    // E_INVALIDARG.
    if (!pObject || FAILED(pObject->QueryInterface(riidFake, &pFake)))
        return nullptr;
    // The cast from void* holds because the fake's QueryInterface answers its private ID with a
    // TInterface pointer. If an ID is mapped to another interface there, TInterface must change
    // with it in From.
    TInterface* pInterface = static_cast<TInterface*>(pFake);
    // Balances the reference that QueryInterface added; without it each Map, Unmap or GetData
    // would leave one reference too many on the object.
    pInterface->Release();
    return pInterface;
}

} // namespace

// --- objects -------------------------------------------------------------------

CFakeBuffer::CFakeBuffer(ID3D11Device* pDevice, const D3D11_BUFFER_DESC& rDesc,
                         const D3D11_SUBRESOURCE_DATA* pInitialData)
    : CFakeResource(pDevice, rDesc), m_Memory(rDesc.ByteWidth)
{
    // Set as soon as a D3D11_SUBRESOURCE_DATA was passed, even one whose pSysMem is null and from
    // which nothing is copied.
    m_bInitialData = pInitialData != nullptr;
    // Reads ByteWidth bytes, so the source must hold at least that many. Without a source the
    // memory stays zero.
    if (pInitialData && pInitialData->pSysMem)
        memcpy(m_Memory.data(), pInitialData->pSysMem, rDesc.ByteWidth);
}

// Presents the private ID to the base class as ID3D11Buffer, so that the answer is the interface
// pointer From expects. Other IDs pass through unchanged.
HRESULT CFakeBuffer::QueryInterface(REFIID riid, void** ppObject)
{
    return CFakeResource::QueryInterface(riid == IID_FakeBuffer ? __uuidof(ID3D11Buffer) : riid, ppObject);
}

// Finds the fake by asking the object instead of casting it outright, so a texture or a foreign
// resource gives null. The cast down from ID3D11Buffer relies on CFakeBuffer alone answering
// IID_FakeBuffer.
CFakeBuffer* CFakeBuffer::From(ID3D11Resource* pResource)
{
    return static_cast<CFakeBuffer*>(FakeBehind<ID3D11Buffer>(pResource, IID_FakeBuffer));
}

// Translates the texture's private ID in the same way as CFakeBuffer::QueryInterface does for
// buffers.
HRESULT CFakeTexture2D::QueryInterface(REFIID riid, void** ppObject)
{
    return CFakeResource::QueryInterface(riid == IID_FakeTexture2D ? __uuidof(ID3D11Texture2D) : riid, ppObject);
}

// Gives null for a buffer, which is how Map and Unmap tell the two kinds of resource apart.
CFakeTexture2D* CFakeTexture2D::From(ID3D11Resource* pResource)
{
    return static_cast<CFakeTexture2D*>(FakeBehind<ID3D11Texture2D>(pResource, IID_FakeTexture2D));
}

// The result starts as zero bytes in the size of this query kind, so GetData can check DataSize
// before a test has called SetResult.
CFakeQuery::CFakeQuery(ID3D11Device* pDevice, const D3D11_QUERY_DESC& rDesc)
    : CFakeDescribed(pDevice, rDesc), m_Result(QueryDataSize(rDesc.Query))
{
}

// Replaces what later GetData calls answer. The size may differ from the one QueryDataSize gave,
// and GetData then demands the new one. With an hr other than S_OK, such as S_FALSE for a query
// that is not ready, GetData returns hr and copies nothing. A null pData is possible only with a
// uSize of 0.
void CFakeQuery::SetResult(const void* pData, UINT uSize, HRESULT hr)
{
    m_Result.assign((const BYTE*)pData, (const BYTE*)pData + uSize);
    m_hrResult = hr;
}

// Also answers for ID3D11Asynchronous, the base of ID3D11Query. With single inheritance the
// query's pointer serves for both.
HRESULT CFakeQuery::QueryInterface(REFIID riid, void** ppObject)
{
    bool bQuery = riid == IID_FakeQuery || riid == __uuidof(ID3D11Asynchronous);
    return CFakeDescribed::QueryInterface(bQuery ? __uuidof(ID3D11Query) : riid, ppObject);
}

// Starts from ID3D11Asynchronous because that is the type GetData receives; an object that is not
// a fake query gives null.
CFakeQuery* CFakeQuery::From(ID3D11Asynchronous* pAsync)
{
    return static_cast<CFakeQuery*>(FakeBehind<ID3D11Query>(pAsync, IID_FakeQuery));
}

// Copies the element descriptions and their semantic names, since the caller's array and strings
// may be gone after the call. The bytecode is kept as a pointer and a length only, so its memory
// must outlive the layout if somebody is to read it through them.
CFakeInputLayout::CFakeInputLayout(ID3D11Device* pDevice, const D3D11_INPUT_ELEMENT_DESC* pElements, UINT uElements,
                                   const void* pBytecode, SIZE_T uBytecodeLength)
    : CFakeDeviceChild(pDevice), m_Elements(pElements, pElements + uElements), m_SemanticNames(uElements),
      m_pBytecode(pBytecode), m_uBytecodeLength(uBytecodeLength)
{
    for (UINT i = 0; i < uElements; ++i)
    {
        // A std::string cannot be made from a null pointer, so a missing name becomes an empty
        // one.
        m_SemanticNames[i]           = pElements[i].SemanticName ? pElements[i].SemanticName : "";
        // Points the copied element at the copied name. m_SemanticNames got its final size before
        // the loop; growing it later could move the strings and leave these pointers dangling.
        m_Elements[i].SemanticName = m_SemanticNames[i].c_str();
    }
}

// --- context -------------------------------------------------------------------

CFakeD3D11Context::CFakeD3D11Context(CFakeD3D11Device* pDevice) : m_pDevice(pDevice)
{
}

// Drops the bindings through _ReleaseBound and not through ClearState, so tearing the context down
// leaves no entry in the journal.
CFakeD3D11Context::~CFakeD3D11Context()
{
    _ReleaseBound();
    if (m_pAnnotation)
    {
        // Somebody else may still hold the annotation. With its context pointer cleared, its later
        // calls go on tracking the depth but no longer reach for a journal that is gone.
        m_pAnnotation->m_pContext = nullptr;
        m_pAnnotation->Release();
    }
}

// Makes the annotation on the first call and returns the same one afterwards, without adding a
// reference for the caller. Until then, QueryInterface passes a request for
// ID3DUserDefinedAnnotation on to the base class.
CFakeAnnotation* CFakeD3D11Context::OfferAnnotation()
{
    if (!m_pAnnotation)
        m_pAnnotation = new CFakeAnnotation(this);
    return m_pAnnotation;
}

namespace
{

// Narrows a name to ASCII for the journal. Each UTF-16 unit from 128 up becomes one '?', so an
// accented letter gives one and a surrogate pair gives two. Null gives an empty string.
std::string _Narrow(LPCWSTR pszName)
{
    std::string sText;
    for (; pszName && *pszName; ++pszName)
        sText += *pszName < 128 ? (char)*pszName : '?';
    return sText;
}

} // namespace

// Answers the depth before this event: the outermost gives 0, one nested in it 1. RecordText does
// not run m_OnCall, so a test's hook hears nothing of events and markers.
INT CFakeAnnotation::BeginEvent(LPCWSTR Name)
{
    if (m_pContext)
        m_pContext->Journal().RecordText(EFakeCall::BeginEvent, _Narrow(Name));
    return m_nDepth++;
}

// Answers the depth left after closing. With two events open the calls give 1, then 0; a further
// one gives -1 and leaves the depth at 0. The unmatched call is journaled like the others, so a
// test can find it there.
INT CFakeAnnotation::EndEvent()
{
    if (m_pContext)
        m_pContext->Journal().RecordText(EFakeCall::EndEvent, std::string());
    return m_nDepth > 0 ? --m_nDepth : -1;
}

// Does not touch the event depth. A null or empty name prints as "SetMarker()", because
// FakeCall::Text quotes only a name that has characters.
void CFakeAnnotation::SetMarker(LPCWSTR Name)
{
    if (m_pContext)
        m_pContext->Journal().RecordText(EFakeCall::SetMarker, _Narrow(Name));
}

// Keeps its own copy of the text, with null stored as empty. Messages stay in the order they came,
// and their position is the index GetMessage takes.
HRESULT CFakeInfoQueue::AddMessage(D3D11_MESSAGE_CATEGORY Category, D3D11_MESSAGE_SEVERITY Severity,
                                   D3D11_MESSAGE_ID ID, LPCSTR pDescription)
{
    m_Messages.push_back({Category, Severity, ID, pDescription ? pDescription : ""});
    return S_OK;
}

// As the runtime answers: the record with its text behind it, the size
// counting the text's NUL.
HRESULT CFakeInfoQueue::GetMessage(UINT64 MessageIndex, D3D11_MESSAGE* pMessage, SIZE_T* pMessageByteLength)
{
    if (MessageIndex >= m_Messages.size() || !pMessageByteLength)
        return E_INVALIDARG;
    const Stored& rStored = m_Messages[(size_t)MessageIndex];
    // For the text "bad" this is the size of the record plus 3 characters plus 1 for the NUL.
    const SIZE_T  uSize   = sizeof(D3D11_MESSAGE) + rStored.sText.size() + 1;
    // The first of the usual two calls: without a buffer only the needed size is reported, and the
    // caller then comes back with that much memory.
    if (!pMessage)
    {
        *pMessageByteLength = uSize;
        return S_OK;
    }
    // Checked before the first write, so a buffer that is too small stays untouched.
    if (*pMessageByteLength < uSize)
        return E_INVALIDARG;
    // The text goes right behind the record in the caller's one allocation. pDescription is
    // therefore good for as long as that buffer lives, whatever becomes of the queue.
    char* pszText                  = reinterpret_cast<char*>(pMessage + 1);
    memcpy(pszText, rStored.sText.c_str(), rStored.sText.size() + 1);
    pMessage->Category              = rStored.eCategory;
    pMessage->Severity              = rStored.eSeverity;
    pMessage->ID                    = rStored.eID;
    pMessage->pDescription          = pszText;
    pMessage->DescriptionByteLength = rStored.sText.size() + 1;
    return S_OK;
}

// Answers for the context's base interfaces and for an annotation once offered, and leaves other
// IDs, or a null ppObject, to the base class.
HRESULT CFakeD3D11Context::QueryInterface(REFIID riid, void** ppObject)
{
    // ID3D11DeviceContext1 derives from both interfaces in a single line, so one pointer fits
    // either request.
    if (ppObject && (riid == __uuidof(ID3D11DeviceContext) || riid == __uuidof(ID3D11DeviceChild)))
    {
        *ppObject = static_cast<ID3D11DeviceContext1*>(this);
        AddRef();
        return S_OK;
    }
    // The annotation is a separate object with its own reference count, so the new reference goes
    // to it and not to the context.
    if (ppObject && m_pAnnotation && riid == __uuidof(ID3DUserDefinedAnnotation))
    {
        *ppObject = static_cast<ID3DUserDefinedAnnotation*>(m_pAnnotation);
        m_pAnnotation->AddRef();
        return S_OK;
    }
    return CFakeUnknown::QueryInterface(riid, ppObject);
}

// Adds a reference for the caller, although the context took none in its constructor: the device
// owns the context, and a reference back would keep both alive for good.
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

// Records the call, then keeps the state for OMGetBlendState. The entry holds the state pointer
// and the mask but not the blend factor, so a test has to read that from the context.
void CFakeD3D11Context::OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4], UINT SampleMask)
{
    m_Journal.Record(EFakeCall::OMSetBlendState, pBlendState, SampleMask);
    ReplaceBound(m_pBlendState, pBlendState);
    // Direct3D takes a null factor as 1,1,1,1. The flag keeps apart a caller that passed null and
    // one that passed four ones, which the stored values cannot show.
    m_bBlendFactorGiven = BlendFactor != nullptr;
    for (int i = 0; i < 4; ++i)
        m_fBlendFactor[i] = BlendFactor ? BlendFactor[i] : 1.0f;
    m_uSampleMask = SampleMask;
}

// Each output may be null on its own, and the state goes out with a reference that the caller must
// release.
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
    // The hook in Record runs before the binding changes, so a test that stops the call there
    // still finds the previous state bound.
    m_Journal.Record(EFakeCall::RSSetState, pRasterizerState);
    ReplaceBound(m_pRasterizerState, pRasterizerState);
}

void CFakeD3D11Context::RSGetState(ID3D11RasterizerState** ppRasterizerState)
{
    LendBound(m_pRasterizerState, ppRasterizerState);
}

void CFakeD3D11Context::OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef)
{
    m_Journal.Record(EFakeCall::OMSetDepthStencilState, pDepthStencilState, StencilRef);
    ReplaceBound(m_pDepthStencilState, pDepthStencilState);
    // Kept even when the state is null, since the reference value is an argument of its own.
    m_uStencilRef = StencilRef;
}

void CFakeD3D11Context::OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState, UINT* pStencilRef)
{
    LendBound(m_pDepthStencilState, ppDepthStencilState);
    if (pStencilRef)
        *pStencilRef = m_uStencilRef;
}

// The journal shows the call as given, with the first sampler only, while binding stops at the
// last slot. Starting at 14 with four samplers records 14 and 4 but fills slots 14 and 15 of the
// 16. A null array unbinds the range.
void CFakeD3D11Context::PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{
    m_Journal.Record(EFakeCall::PSSetSamplers, StartSlot, NumSamplers, First(ppSamplers, NumSamplers));
    for (UINT i = 0; i < NumSamplers && StartSlot + i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i)
        ReplaceBound(m_apPSSamplers[StartSlot + i], ppSamplers ? ppSamplers[i] : nullptr);
}

// Slots past the last one give null, so the caller's array is written over its full length. Each
// sampler handed out carries a reference to release.
void CFakeD3D11Context::PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers)
{
    for (UINT i = 0; i < NumSamplers; ++i)
        LendBound(StartSlot + i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT ? m_apPSSamplers[StartSlot + i] : nullptr,
                  &ppSamplers[i]);
}

// The entry is made here and not in _ReleaseBound, which the destructor also uses.
void CFakeD3D11Context::ClearState()
{
    m_Journal.Record(EFakeCall::ClearState);
    _ReleaseBound();
}

// Drops each reference the context holds and puts the values beside them back to Direct3D's
// defaults. A setter that starts to keep another binding needs a line here, or ClearState would
// leave it bound and the destructor would leak it.
void CFakeD3D11Context::_ReleaseBound()
{
    // The type is spelled out because T cannot be deduced from a bare nullptr.
    ReplaceBound<ID3D11BlendState>(m_pBlendState, nullptr);
    ReplaceBound<ID3D11RasterizerState>(m_pRasterizerState, nullptr);
    ReplaceBound<ID3D11DepthStencilState>(m_pDepthStencilState, nullptr);
    for (ID3D11SamplerState*& rpSampler : m_apPSSamplers)
        ReplaceBound<ID3D11SamplerState>(rpSampler, nullptr);
    for (ID3D11RenderTargetView*& rpView : m_apRenderTargets)
        ReplaceBound<ID3D11RenderTargetView>(rpView, nullptr);
    ReplaceBound<ID3D11DepthStencilView>(m_pDepthStencilView, nullptr);
    ReplaceBound<ID3D11Buffer>(m_pIndexBuffer, nullptr);
    m_eIndexFormat      = DXGI_FORMAT_UNKNOWN;
    m_uIndexOffset      = 0;
    // The output merger's defaults: a factor of 1 in each channel, a sample mask with all bits set
    // and a stencil reference of 0.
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

// Recorded but not bound. No reference is taken, so the pointer in the entry serves for comparison
// and may outlive the buffer. The vertex and pixel stages' shaders, shader resources and constant
// buffers are all treated this way.
void CFakeD3D11Context::VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{
    m_Journal.Record(EFakeCall::VSSetConstantBuffers, StartSlot, NumBuffers, First(ppConstantBuffers, NumBuffers));
}
void CFakeD3D11Context::PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_Journal.Record(EFakeCall::PSSetShaderResources, StartSlot, NumViews, First(ppShaderResourceViews, NumViews));
}
// Class instances are left out of the entry, so two calls that differ only in them look the same
// in the journal.
void CFakeD3D11Context::PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{
    m_Journal.Record(EFakeCall::PSSetShader, pPixelShader);
}
void CFakeD3D11Context::VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{
    m_Journal.Record(EFakeCall::VSSetShader, pVertexShader);
}
// BaseVertexLocation is signed and recorded as such: -4 prints as -4 and not as a huge unsigned
// number.
void CFakeD3D11Context::DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation)
{
    m_Journal.Record(EFakeCall::DrawIndexed, IndexCount, StartIndexLocation, BaseVertexLocation);
}
void CFakeD3D11Context::Draw(UINT VertexCount, UINT StartVertexLocation)
{
    m_Journal.Record(EFakeCall::Draw, VertexCount, StartVertexLocation);
}
// Lends out the fake's own memory, so what the caller writes is still there for a test to read
// after Unmap. The failure switch is asked first, then MapRule, and then the fake's own
// conditions: subresource 0, an output structure, CPU access, and no earlier map still open on the
// resource.
HRESULT CFakeD3D11Context::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                               D3D11_MAPPED_SUBRESOURCE* pMappedResource)
{
    m_Journal.Record(EFakeCall::Map, pResource, Subresource, MapType, MapFlags);
    // Zeroed up front, so a refused map leaves a null pData and no stale pointer.
    if (pMappedResource)
        *pMappedResource = {};
    // The context has no failure switch of its own and asks the device's, as creations do.
    HRESULT hr = m_pDevice->NextResult(EFakeCall::Map);
    if (FAILED(hr))
        return hr;
    if (const char* pszRule = MapRule(pResource, MapType))
        return RefuseByRule("Map", pszRule);
    // Textures are tried first. Whatever is neither kind of fake, null included, falls through to
    // the buffer check and is refused there.
    if (CFakeTexture2D* pTexture = CFakeTexture2D::From(pResource))
    {
        const D3D11_TEXTURE2D_DESC& rDesc = pTexture->Desc();
        if (Subresource != 0 || !pMappedResource || pTexture->m_bMapped || !rDesc.CPUAccessFlags)
            return E_INVALIDARG;
        // Set aside only when there is none yet, so a second map, or one after CopyResource, finds
        // the earlier bytes.
        if (pTexture->m_Memory.empty())
            pTexture->m_Memory.assign((size_t)rDesc.Width * rDesc.Height * 16, 0);
        pTexture->m_bMapped         = true;
        pMappedResource->pData      = pTexture->m_Memory.data();
        // A row takes 16 bytes for each texel whatever the format: a texture of 64 by 32 has a
        // pitch of 1024 and 32768 bytes in all. Callers must step by RowPitch and not by width
        // times their own texel size.
        pMappedResource->RowPitch   = rDesc.Width * 16;
        pMappedResource->DepthPitch = (UINT)pTexture->m_Memory.size();
        return S_OK;
    }
    CFakeBuffer* pBuffer = CFakeBuffer::From(pResource);
    if (!pBuffer || Subresource != 0 || !pMappedResource || pBuffer->m_bMapped || !pBuffer->Desc().CPUAccessFlags)
        return E_INVALIDARG;
    pBuffer->m_bMapped             = true;
    pMappedResource->pData      = pBuffer->m_Memory.data();
    // A buffer has no rows, so both pitches give its whole size.
    pMappedResource->RowPitch   = (UINT)pBuffer->m_Memory.size();
    pMappedResource->DepthPitch = (UINT)pBuffer->m_Memory.size();
    return S_OK;
}
// Ends the map by clearing the flag alone, which lets the resource be mapped again; the bytes
// stay. Without an open map the call still leaves its journal entry.
void CFakeD3D11Context::Unmap(ID3D11Resource* pResource, UINT Subresource)
{
    m_Journal.Record(EFakeCall::Unmap, pResource, Subresource);
    if (CFakeBuffer* pBuffer = CFakeBuffer::From(pResource))
        pBuffer->m_bMapped = false;
    else if (CFakeTexture2D* pTexture = CFakeTexture2D::From(pResource))
        pTexture->m_bMapped = false;
}
void CFakeD3D11Context::PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{
    m_Journal.Record(EFakeCall::PSSetConstantBuffers, StartSlot, NumBuffers, First(ppConstantBuffers, NumBuffers));
}
void CFakeD3D11Context::IASetInputLayout(ID3D11InputLayout* pInputLayout)
{
    m_Journal.Record(EFakeCall::IASetInputLayout, pInputLayout);
}
// The entry holds the slot, the count and the first buffer, stride and offset. With several
// buffers a test sees how many there were, but not the later ones.
void CFakeD3D11Context::IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                           const UINT* pStrides, const UINT* pOffsets)
{
    m_Journal.Record(EFakeCall::IASetVertexBuffers, StartSlot, NumBuffers, First(ppVertexBuffers, NumBuffers),
                     First(pStrides, NumBuffers), First(pOffsets, NumBuffers));
}
// The index buffer is kept with a reference, unlike the vertex buffers, because IAGetIndexBuffer
// hands it back. The format and offset are stored even when the buffer is null.
void CFakeD3D11Context::IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset)
{
    m_Journal.Record(EFakeCall::IASetIndexBuffer, pIndexBuffer, Format, Offset);
    ReplaceBound(m_pIndexBuffer, pIndexBuffer);
    m_eIndexFormat = Format;
    m_uIndexOffset = Offset;
}
void CFakeD3D11Context::DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                                             INT BaseVertexLocation, UINT StartInstanceLocation)
{
    m_Journal.Record(EFakeCall::DrawIndexedInstanced, IndexCountPerInstance, InstanceCount, StartIndexLocation,
                     BaseVertexLocation, StartInstanceLocation);
}
void CFakeD3D11Context::DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                                      UINT StartInstanceLocation)
{
    m_Journal.Record(EFakeCall::DrawInstanced, VertexCountPerInstance, InstanceCount, StartVertexLocation,
                     StartInstanceLocation);
}
// Calls for the geometry stage do nothing and leave no entry. KO_FAKE_CALLS has no name for them,
// so a test that wants to watch one needs the name added there first.
void CFakeD3D11Context::GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers)
{}
void CFakeD3D11Context::GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const* ppClassInstances,
                                    UINT NumClassInstances)
{}
void CFakeD3D11Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology)
{
    m_Journal.Record(EFakeCall::IASetPrimitiveTopology, Topology);
}
void CFakeD3D11Context::VSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{
    m_Journal.Record(EFakeCall::VSSetShaderResources, StartSlot, NumViews, First(ppShaderResourceViews, NumViews));
}
void CFakeD3D11Context::VSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
// Only recorded: a query's answer comes from SetResult and does not depend on what is drawn
// between Begin and End.
void CFakeD3D11Context::Begin(ID3D11Asynchronous* pAsync)
{
    m_Journal.Record(EFakeCall::Begin, pAsync);
}
void CFakeD3D11Context::End(ID3D11Asynchronous* pAsync)
{
    m_Journal.Record(EFakeCall::End, pAsync);
}
// Answers from what SetResult stored, and so gives the same result on each call until a test
// changes it. The call is journaled even if the object is no fake query.
HRESULT CFakeD3D11Context::GetData(ID3D11Asynchronous* pAsync, void* pData, UINT DataSize, UINT GetDataFlags)
{
    m_Journal.Record(EFakeCall::GetData, pAsync, DataSize, GetDataFlags);
    CFakeQuery* pQuery = CFakeQuery::From(pAsync);
    if (!pQuery)
        return E_INVALIDARG;
    // A null pData is a poll: it skips the size check and returns the state alone. With a buffer
    // the size must match exactly, so asking a fresh event query for 8 bytes is refused, as it
    // holds 4.
    if (pData && DataSize != pQuery->m_Result.size())
        return E_INVALIDARG;
    // Copied only for a finished query, so one that answers S_FALSE leaves the caller's buffer as
    // it was.
    if (pData && pQuery->m_hrResult == S_OK)
        memcpy(pData, pQuery->m_Result.data(), DataSize);
    return pQuery->m_hrResult;
}
void CFakeD3D11Context::SetPredication(ID3D11Predicate* pPredicate, BOOL PredicateValue)
{}
void CFakeD3D11Context::GSSetShaderResources(UINT StartSlot, UINT NumViews,
                                             ID3D11ShaderResourceView* const* ppShaderResourceViews)
{}
void CFakeD3D11Context::GSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers)
{}
void CFakeD3D11Context::OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                           ID3D11DepthStencilView* pDepthStencilView)
{
    m_Journal.Record(EFakeCall::OMSetRenderTargets, NumViews, First(ppRenderTargetViews, NumViews), pDepthStencilView);
    // Direct3D drops a binding its rules refuse: what was bound stays.
    if (const char* pszRule = RenderTargetsRule(NumViews, ppRenderTargetViews, pDepthStencilView))
    {
        // A void method cannot pass the HRESULT on; the call is made for its report on stderr and
        // in RuleRefusals().
        RefuseByRule("OMSetRenderTargets", pszRule);
        return;
    }
    // Runs over all eight slots and not just NumViews: setting a single target unbinds slots 1 to
    // 7, as Direct3D does.
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        ReplaceBound<ID3D11RenderTargetView>(m_apRenderTargets[i],
                                             i < NumViews && ppRenderTargetViews ? ppRenderTargetViews[i] : nullptr);
    // Replaced in every accepted call, so passing null for the depth view unbinds the earlier one.
    ReplaceBound<ID3D11DepthStencilView>(m_pDepthStencilView, pDepthStencilView);
}
// Binds and records nothing, so the targets set by OMSetRenderTargets stay in place.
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
// Compute work is neither run nor recorded.
void CFakeD3D11Context::Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ)
{}
void CFakeD3D11Context::DispatchIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs)
{}
void CFakeD3D11Context::RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports)
{
    // Only the first viewport is kept, spread over six values. With the count that makes seven of
    // the eight arguments an entry can hold. A full-screen viewport reads
    // "RSSetViewports(1,0,0,1280,720,0,1)".
    D3D11_VIEWPORT Viewport = First(pViewports, NumViewports);
    m_Journal.Record(EFakeCall::RSSetViewports, NumViewports, Viewport.TopLeftX, Viewport.TopLeftY, Viewport.Width,
                     Viewport.Height, Viewport.MinDepth, Viewport.MaxDepth);
}
void CFakeD3D11Context::RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects)
{}
void CFakeD3D11Context::CopySubresourceRegion(ID3D11Resource* pDstResource, UINT DstSubresource, UINT DstX, UINT DstY,
                                              UINT DstZ, ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                              const D3D11_BOX* pSrcBox)
{
    // The source box is left out of the entry and no texels move; CopyResource is the copy that
    // carries memory over.
    m_Journal.Record(EFakeCall::CopySubresourceRegion, pDstResource, DstSubresource, DstX, DstY, DstZ, pSrcResource,
                     SrcSubresource);
}
void CFakeD3D11Context::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource)
{
    m_Journal.Record(EFakeCall::CopyResource, pDstResource, pSrcResource);
    // Texels a test wrote into a texture travel with the copy (same layout).
    CFakeTexture2D* pDst = CFakeTexture2D::From(pDstResource);
    CFakeTexture2D* pSrc = CFakeTexture2D::From(pSrcResource);
    // A source without memory leaves the destination as it was. The assignment takes over the
    // source's size too and may move the destination's storage, so a pointer from a map still open
    // on the destination may no longer hold.
    if (pDst && pSrc && !pSrc->m_Memory.empty())
        pDst->m_Memory = pSrc->m_Memory;
}
void CFakeD3D11Context::UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                                          const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch)
{
    // The bytes are not copied, so mapping the resource later shows its earlier contents. The
    // destination box and the source pointer are left out of the entry.
    m_Journal.Record(EFakeCall::UpdateSubresource, pDstResource, DstSubresource, SrcRowPitch, SrcDepthPitch);
}
void CFakeD3D11Context::CopyStructureCount(ID3D11Buffer* pDstBuffer, UINT DstAlignedByteOffset,
                                           ID3D11UnorderedAccessView* pSrcView)
{}
void CFakeD3D11Context::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4])
{
    // A null colour is recorded as four zeros, because the values are read one by one and need an
    // array behind them.
    static const FLOAT s_afNone[4] = {};
    const FLOAT*       pfColour    = ColorRGBA ? ColorRGBA : s_afNone;
    m_Journal.Record(EFakeCall::ClearRenderTargetView, pRenderTargetView, pfColour[0], pfColour[1], pfColour[2],
                     pfColour[3]);
}
void CFakeD3D11Context::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                     const UINT Values[4])
{}
void CFakeD3D11Context::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                      const FLOAT Values[4])
{}
void CFakeD3D11Context::ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags, FLOAT Depth,
                                              UINT8 Stencil)
{
    // Stencil is a UINT8, which ToFakeArg treats as an unsigned integer, so it prints as a number
    // and not as a character. Clearing depth to 1 and stencil to 0 ends in "3,1,0)", with 3 for
    // both flags together.
    m_Journal.Record(EFakeCall::ClearDepthStencilView, pDepthStencilView, ClearFlags, Depth, Stencil);
}
// Shows that mips were asked for; no texture memory changes.
void CFakeD3D11Context::GenerateMips(ID3D11ShaderResourceView* pShaderResourceView)
{
    m_Journal.Record(EFakeCall::GenerateMips, pShaderResourceView);
}
void CFakeD3D11Context::SetResourceMinLOD(ID3D11Resource* pResource, FLOAT MinLOD)
{}
// No clamp is stored, so the answer is 0 whatever SetResourceMinLOD was given.
FLOAT CFakeD3D11Context::GetResourceMinLOD(ID3D11Resource* pResource)
{ return 0.0f; }
// Moves no texels. The format is recorded as its enum number, which is what an expected text has
// to contain.
void CFakeD3D11Context::ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                           ID3D11Resource* pSrcResource, UINT SrcSubresource, DXGI_FORMAT Format)
{
    m_Journal.Record(EFakeCall::ResolveSubresource, pDstResource, DstSubresource, pSrcResource, SrcSubresource, Format);
}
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
// State getters with an empty body leave the outputs as the caller set them. The ones that do
// answer are those for bindings that _ReleaseBound resets.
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
// Each output is optional, and the buffer goes out with a reference for the caller. After
// ClearState this gives null, DXGI_FORMAT_UNKNOWN and 0.
void CFakeD3D11Context::IAGetIndexBuffer(ID3D11Buffer** pIndexBuffer, DXGI_FORMAT* Format, UINT* Offset)
{
    LendBound(m_pIndexBuffer, pIndexBuffer);
    if (Format)
        *Format = m_eIndexFormat;
    if (Offset)
        *Offset = m_uIndexOffset;
}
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
{
    // A null array asks for the depth view alone. Positions past the eighth slot get null, so the
    // caller's array is filled up to NumViews.
    for (UINT i = 0; ppRenderTargetViews && i < NumViews; ++i)
        LendBound(i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT ? m_apRenderTargets[i] : nullptr, &ppRenderTargetViews[i]);
    LendBound(m_pDepthStencilView, ppDepthStencilView);
}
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
// The fake holds back no work, so a flush has nothing to do beyond its entry.
void CFakeD3D11Context::Flush()
{
    m_Journal.Record(EFakeCall::Flush);
}
UINT CFakeD3D11Context::GetContextFlags()
{ return 0; }
// An immediate context, which is what GetType reports, has no command list to finish.
HRESULT CFakeD3D11Context::FinishCommandList(BOOL RestoreDeferredContextState, ID3D11CommandList** ppCommandList)
{ return E_NOTIMPL; }

// ID3D11DeviceContext1: the constant windows of the vertex and pixel stages
// are journaled with the first window (first constant and count, 0 when none
// given); the rest does nothing.
void CFakeD3D11Context::VSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                              const UINT* pFirstConstant, const UINT* pNumConstants)
{
    m_Journal.Record(EFakeCall::VSSetConstantBuffers1, StartSlot, NumBuffers, First(ppConstantBuffers, NumBuffers),
                     First(pFirstConstant, NumBuffers), First(pNumConstants, NumBuffers));
    // The refusal is only reported: the entry has already been made and looks like that of a valid
    // call. A test that compares the journal alone would not notice, so it should look at
    // RuleRefusals() as well.
    if (const char* pszRule = ConstantBuffers1Rule(NumBuffers, pFirstConstant, pNumConstants))
        RefuseByRule("VSSetConstantBuffers1", pszRule);
}
void CFakeD3D11Context::PSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                              const UINT* pFirstConstant, const UINT* pNumConstants)
{
    m_Journal.Record(EFakeCall::PSSetConstantBuffers1, StartSlot, NumBuffers, First(ppConstantBuffers, NumBuffers),
                     First(pFirstConstant, NumBuffers), First(pNumConstants, NumBuffers));
    // Reported under this call's own name, so a test can tell which of the two stages broke the
    // rule.
    if (const char* pszRule = ConstantBuffers1Rule(NumBuffers, pFirstConstant, pNumConstants))
        RefuseByRule("PSSetConstantBuffers1", pszRule);
}
void CFakeD3D11Context::CopySubresourceRegion1(ID3D11Resource*, UINT, UINT, UINT, UINT, ID3D11Resource*, UINT,
                                               const D3D11_BOX*, UINT)
{}
void CFakeD3D11Context::UpdateSubresource1(ID3D11Resource*, UINT, const D3D11_BOX*, const void*, UINT, UINT, UINT)
{}
void CFakeD3D11Context::DiscardResource(ID3D11Resource*)
{}
void CFakeD3D11Context::DiscardView(ID3D11View*)
{}
void CFakeD3D11Context::HSSetConstantBuffers1(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*)
{}
void CFakeD3D11Context::DSSetConstantBuffers1(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*)
{}
void CFakeD3D11Context::GSSetConstantBuffers1(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*)
{}
void CFakeD3D11Context::CSSetConstantBuffers1(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*)
{}
void CFakeD3D11Context::VSGetConstantBuffers1(UINT, UINT, ID3D11Buffer**, UINT*, UINT*)
{}
void CFakeD3D11Context::HSGetConstantBuffers1(UINT, UINT, ID3D11Buffer**, UINT*, UINT*)
{}
void CFakeD3D11Context::DSGetConstantBuffers1(UINT, UINT, ID3D11Buffer**, UINT*, UINT*)
{}
void CFakeD3D11Context::GSGetConstantBuffers1(UINT, UINT, ID3D11Buffer**, UINT*, UINT*)
{}
void CFakeD3D11Context::PSGetConstantBuffers1(UINT, UINT, ID3D11Buffer**, UINT*, UINT*)
{}
void CFakeD3D11Context::CSGetConstantBuffers1(UINT, UINT, ID3D11Buffer**, UINT*, UINT*)
{}
void CFakeD3D11Context::SwapDeviceContextState(ID3DDeviceContextState*, ID3DDeviceContextState** ppPreviousState)
{
    // There is no earlier state object to hand back; null keeps the caller from releasing a stray
    // pointer.
    if (ppPreviousState)
        *ppPreviousState = nullptr;
}
void CFakeD3D11Context::ClearView(ID3D11View*, const FLOAT[4], const D3D11_RECT*, UINT)
{}
void CFakeD3D11Context::DiscardView1(ID3D11View*, const D3D11_RECT*, UINT)
{}

// --- device --------------------------------------------------------------------

CFakeD3D11Device::CFakeD3D11Device() : m_pContext(new CFakeD3D11Context(this))
{
}

// Gives up the device's references with Release and not delete, since others may still hold the
// context, the DXGI device or the queue.
CFakeD3D11Device::~CFakeD3D11Device()
{
    m_pContext->Release();
    if (m_pDXGIDevice)
        m_pDXGIDevice->Release();
    if (m_pInfoQueue)
        m_pInfoQueue->Release();
}

// Sets the object that answers for IDXGIDevice, or withdraws it with null. The new one is
// referenced before the old one is released, so passing the same object again cannot destroy it in
// between.
void CFakeD3D11Device::SetDXGIDevice(IDXGIDevice* pDXGIDevice)
{
    if (pDXGIDevice)
        pDXGIDevice->AddRef();
    if (m_pDXGIDevice)
        m_pDXGIDevice->Release();
    m_pDXGIDevice = pDXGIDevice;
}

// Exchanges references in the same order as SetDXGIDevice. The device takes one of its own, so the
// caller keeps its reference, and the duty to release it.
void CFakeD3D11Device::OfferInfoQueue(CFakeInfoQueue* pQueue)
{
    if (pQueue)
        pQueue->AddRef();
    if (m_pInfoQueue)
        m_pInfoQueue->Release();
    m_pInfoQueue = pQueue;
}

HRESULT CFakeD3D11Device::QueryInterface(REFIID riid, void** ppObject)
{
    // The DXGI object answers for itself and counts the new reference; the device's own count does
    // not change.
    if (ppObject && m_pDXGIDevice && riid == __uuidof(IDXGIDevice))
        return m_pDXGIDevice->QueryInterface(riid, ppObject);
    // Answered here only after OfferInfoQueue, so a test can run the same code with and without a
    // queue.
    if (ppObject && m_pInfoQueue && riid == __uuidof(ID3D11InfoQueue))
    {
        *ppObject = static_cast<ID3D11InfoQueue*>(m_pInfoQueue);
        m_pInfoQueue->AddRef();
        return S_OK;
    }
    return CFakeUnknown::QueryInterface(riid, ppObject);
}

// Asks the failure switch on behalf of an object's SetPrivateData. The cast requires pDevice to be
// this fake device and no other implementation. An object without a device gets S_OK and is not
// counted.
HRESULT FakePrivateDataResult(ID3D11Device* pDevice)
{
    return pDevice ? static_cast<CFakeD3D11Device*>(pDevice)->NextResult(EFakeCall::SetPrivateData) : S_OK;
}

// Sets how many objects of each state kind can be made from now on, with 0 for no limit. The
// counts restart, so objects made earlier do not use up the new limit.
void CFakeD3D11Device::SetStateObjectLimit(UINT uLimit)
{
    m_uStateObjectLimit = uLimit;
    for (UINT& ruMade : m_auStateObjects)
        ruMade = 0;
}

// Applies the limit, then runs the creation. Each kind has its own count: with a limit of 2, two
// blend states and two samplers succeed, and a third of either gives
// D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS. Each successful creation counts, even with a
// description used before, and releasing an object does not lower the count.
HRESULT CFakeD3D11Device::CreateStateObject(EFakeCall eCall, bool bMakes, const std::function<HRESULT()>& rCreate)
{
    // Gives an index from 0 to 3. The four state creations must therefore stay together in
    // KO_FAKE_CALLS, with CreateBlendState first.
    UINT& ruMade = m_auStateObjects[(int)eCall - (int)EFakeCall::CreateBlendState];
    // bMakes is false when the description or the output is null. Such a call cannot make an
    // object, so it passes the limit and gets its answer from Create.
    if (bMakes && m_uStateObjectLimit && ruMade >= m_uStateObjectLimit)
    {
        NextResult(eCall); // counted as a call all the same
        return D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS;
    }
    HRESULT hr = rCreate();
    // S_FALSE and failures made nothing and must not use up the limit.
    if (hr == S_OK && bMakes)
        ++ruMade;
    return hr;
}

HRESULT CFakeD3D11Device::CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc, ID3D11BlendState** ppBlendState)
{
    // Cleared here as well as in Create, because at the limit CreateStateObject returns without
    // running the inner creation.
    if (ppBlendState)
        *ppBlendState = nullptr;
    return CreateStateObject(EFakeCall::CreateBlendState, pBlendStateDesc && ppBlendState, [&] {
        // The inner lambda reads the description only when Create calls it, which is after the
        // null check passed as bValid.
        return Create(this, EFakeCall::CreateBlendState, pBlendStateDesc != nullptr, ppBlendState,
                      [&] { return new CFakeBlendState(this, *pBlendStateDesc); });
    });
}

// Takes the same path as CreateBlendState but is counted against the limit for rasterizer states
// alone.
HRESULT CFakeD3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                ID3D11RasterizerState** ppRasterizerState)
{
    if (ppRasterizerState)
        *ppRasterizerState = nullptr;
    return CreateStateObject(EFakeCall::CreateRasterizerState, pRasterizerDesc && ppRasterizerState, [&] {
        return Create(this, EFakeCall::CreateRasterizerState, pRasterizerDesc != nullptr, ppRasterizerState,
                      [&] { return new CFakeRasterizerState(this, *pRasterizerDesc); });
    });
}

HRESULT CFakeD3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                  ID3D11DepthStencilState** ppDepthStencilState)
{
    if (ppDepthStencilState)
        *ppDepthStencilState = nullptr;
    // Checking both pointers here decides only whether the limit applies; Create still tells a
    // null description (E_INVALIDARG) from a null output (S_FALSE).
    return CreateStateObject(EFakeCall::CreateDepthStencilState, pDepthStencilDesc && ppDepthStencilState, [&] {
        return Create(this, EFakeCall::CreateDepthStencilState, pDepthStencilDesc != nullptr, ppDepthStencilState,
                      [&] { return new CFakeDepthStencilState(this, *pDepthStencilDesc); });
    });
}

HRESULT CFakeD3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                             ID3D11SamplerState** ppSamplerState)
{
    // Needed for the return at the limit, as in CreateBlendState.
    if (ppSamplerState)
        *ppSamplerState = nullptr;
    return CreateStateObject(EFakeCall::CreateSamplerState, pSamplerDesc && ppSamplerState, [&] {
        return Create(this, EFakeCall::CreateSamplerState, pSamplerDesc != nullptr, ppSamplerState,
                      [&] { return new CFakeSamplerState(this, *pSamplerDesc); });
    });
}

// Stays at 11.0 although the context implements ID3D11DeviceContext1: the interface version and
// the feature level are separate matters.
D3D_FEATURE_LEVEL CFakeD3D11Device::GetFeatureLevel()
{
    return D3D_FEATURE_LEVEL_11_0;
}

// Reports a device in working order whatever failures the switch has injected.
HRESULT CFakeD3D11Device::GetDeviceRemovedReason()
{
    return S_OK;
}

// The interface type is named because m_pContext points to the fake's own class, and T would
// otherwise be deduced in two ways. The caller must release what it gets.
void CFakeD3D11Device::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext)
{
    LendBound<ID3D11DeviceContext>(m_pContext, ppImmediateContext);
}

HRESULT CFakeD3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                       ID3D11Buffer** ppBuffer)
{
    // BufferRule is an argument and so runs before Create does. That is why pDesc is checked here
    // too: the rule takes a reference, and Create turns the null into E_INVALIDARG only later.
    return Create(this, EFakeCall::CreateBuffer, pDesc != nullptr, ppBuffer,
                  [&] { return new CFakeBuffer(this, *pDesc, pInitialData); },
                  pDesc ? BufferRule(this, *pDesc, pInitialData) : nullptr);
}
HRESULT CFakeD3D11Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                          const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Texture1D** ppTexture1D)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                          const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Texture2D** ppTexture2D)
{
    // The rule asks _QualityLevels and not CheckMultisampleQualityLevels, which would count a call
    // that the code under test did not make and could set off the failure switch. Initial data is
    // seen by the rule but not handed to the texture.
    return Create(this, EFakeCall::CreateTexture2D, pDesc != nullptr, ppTexture2D,
                  [&] { return new CFakeTexture2D(this, *pDesc); },
                  pDesc ? TextureRule([this](DXGI_FORMAT eFormat, UINT uCount) { return _QualityLevels(eFormat, uCount); },
                                      *pDesc, pInitialData)
                        : nullptr);
}
HRESULT CFakeD3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                          const D3D11_SUBRESOURCE_DATA* pInitialData, ID3D11Texture3D** ppTexture3D)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateShaderResourceView(ID3D11Resource* pResource,
                                                   const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                   ID3D11ShaderResourceView** ppSRView)
{
    // A null description reaches the rule as null, where it stands for the resource's own, but the
    // view is given an all-zero one. A test that reads the view's description must allow for that.
    return Create(this, EFakeCall::CreateShaderResourceView, pResource != nullptr, ppSRView,
                  [&] { return new CFakeShaderResourceView(this, pResource, pDesc ? *pDesc : D3D11_SHADER_RESOURCE_VIEW_DESC{}); },
                  pResource ? ShaderResourceViewRule(pResource, pDesc) : nullptr);
}
HRESULT CFakeD3D11Device::CreateUnorderedAccessView(ID3D11Resource* pResource,
                                                    const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                                    ID3D11UnorderedAccessView** ppUAView)
{
    return Create(this, EFakeCall::CreateUnorderedAccessView, pResource != nullptr, ppUAView,
                  [&] { return new CFakeUnorderedAccessView(this, pResource, pDesc ? *pDesc : D3D11_UNORDERED_ACCESS_VIEW_DESC{}); },
                  pResource ? UnorderedAccessViewRule(pResource, pDesc) : nullptr);
}
HRESULT CFakeD3D11Device::CreateRenderTargetView(ID3D11Resource* pResource,
                                                 const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                 ID3D11RenderTargetView** ppRTView)
{
    // Like the other views, the target gets the resource it was made from, and the rule is skipped
    // for a null resource, which Create then refuses.
    return Create(this, EFakeCall::CreateRenderTargetView, pResource != nullptr, ppRTView,
                  [&] { return new CFakeRenderTargetView(this, pResource, pDesc ? *pDesc : D3D11_RENDER_TARGET_VIEW_DESC{}); },
                  pResource ? RenderTargetViewRule(pResource, pDesc) : nullptr);
}
HRESULT CFakeD3D11Device::CreateDepthStencilView(ID3D11Resource* pResource,
                                                 const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                                 ID3D11DepthStencilView** ppDepthStencilView)
{
    return Create(this, EFakeCall::CreateDepthStencilView, pResource != nullptr, ppDepthStencilView,
                  [&] { return new CFakeDepthStencilView(this, pResource, pDesc ? *pDesc : D3D11_DEPTH_STENCIL_VIEW_DESC{}); },
                  pResource ? DepthStencilViewRule(pResource, pDesc) : nullptr);
}
HRESULT CFakeD3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                            const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                            ID3D11InputLayout** ppInputLayout)
{
    // The elements, their count, the bytecode and its length must all be given, so an empty layout
    // is refused. The elements are not compared with the shader's input signature here.
    return Create(this, EFakeCall::CreateInputLayout,
                  pInputElementDescs && NumElements && pShaderBytecodeWithInputSignature && BytecodeLength,
                  ppInputLayout, [&] {
                      return new CFakeInputLayout(this, pInputElementDescs, NumElements,
                                                  pShaderBytecodeWithInputSignature, BytecodeLength);
                  });
}
// Takes any bytecode that is neither null nor empty and does not look into it here. The class
// linkage is ignored.
HRESULT CFakeD3D11Device::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                             ID3D11ClassLinkage* pClassLinkage, ID3D11VertexShader** ppVertexShader)
{
    return Create(this, EFakeCall::CreateVertexShader, pShaderBytecode && BytecodeLength, ppVertexShader,
                  [&] { return new CFakeVertexShader(this, pShaderBytecode, BytecodeLength); });
}
// Shader stages other than vertex and pixel cannot be created. E_NOTIMPL comes back without asking
// the failure switch and without writing to the output.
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
{
    return Create(this, EFakeCall::CreatePixelShader, pShaderBytecode && BytecodeLength, ppPixelShader,
                  [&] { return new CFakePixelShader(this, pShaderBytecode, BytecodeLength); });
}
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
// Asks no Direct3D rule, only for a description. Its Query value fixes the size that GetData
// expects until SetResult replaces it.
HRESULT CFakeD3D11Device::CreateQuery(const D3D11_QUERY_DESC* pQueryDesc, ID3D11Query** ppQuery)
{
    return Create(this, EFakeCall::CreateQuery, pQueryDesc != nullptr, ppQuery,
                  [&] { return new CFakeQuery(this, *pQueryDesc); });
}
HRESULT CFakeD3D11Device::CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc, ID3D11Predicate** ppPredicate)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc, ID3D11Counter** ppCounter)
{ return E_NOTIMPL; }
// There are no deferred contexts, so the device's one journal sees the calls in the order they
// were made.
HRESULT CFakeD3D11Device::CreateDeferredContext(UINT ContextFlags, ID3D11DeviceContext** ppDeferredContext)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::OpenSharedResource(HANDLE hResource, REFIID ReturnedInterface, void** ppResource)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CheckFormatSupport(DXGI_FORMAT Format, UINT* pFormatSupport)
{
    if (!pFormatSupport)
        return E_INVALIDARG;
    // A format that a test has not registered has no support bits, and no bits means E_FAIL. An
    // entry stored as 0 therefore reads the same as no entry.
    auto it         = m_FormatSupport.find(Format);
    *pFormatSupport = it != m_FormatSupport.end() ? it->second : 0;
    return *pFormatSupport ? S_OK : E_FAIL;
}
// A sample count without support is no error: it gives S_OK with 0 levels, so callers must look at
// the number. An injected failure leaves 0 there too.
HRESULT CFakeD3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount, UINT* pNumQualityLevels)
{
    if (!pNumQualityLevels)
        return E_INVALIDARG;
    *pNumQualityLevels = 0;
    HRESULT hr = NextResult(EFakeCall::CheckMultisampleQualityLevels);
    if (FAILED(hr))
        return hr;
    *pNumQualityLevels = _QualityLevels(Format, SampleCount);
    return S_OK;
}
// A value stored for the pair of format and count wins, even 0. Without one, counts of 1 and 4
// give one level and others none, so 8 samples are unavailable until a test stores a level for
// them.
UINT CFakeD3D11Device::_QualityLevels(DXGI_FORMAT eFormat, UINT uSampleCount) const
{
    auto it = m_QualityLevels.find(std::make_pair(eFormat, uSampleCount));
    return it != m_QualityLevels.end() ? it->second : (uSampleCount == 1 || uSampleCount == 4 ? 1 : 0);
}
void CFakeD3D11Device::CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo)
{}
HRESULT CFakeD3D11Device::CheckCounter(const D3D11_COUNTER_DESC* pDesc, D3D11_COUNTER_TYPE* pType,
                                       UINT* pActiveCounters, LPSTR szName, UINT* pNameLength, LPSTR szUnits,
                                       UINT* pUnitsLength, LPSTR szDescription, UINT* pDescriptionLength)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::CheckFeatureSupport(D3D11_FEATURE Feature, void* pFeatureSupportData,
                                              UINT FeatureSupportDataSize)
{
    if (!pFeatureSupportData)
        return E_INVALIDARG;
    auto it = m_FeatureSupport.find(Feature);
    // A feature that a test has not set reads as all zeros with S_OK, so the options appear as
    // absent and not as a failed query. The zeros fill the size the caller names, which must be
    // the true size of its structure.
    if (it == m_FeatureSupport.end())
    {
        memset(pFeatureSupportData, 0, FeatureSupportDataSize);
        return S_OK;
    }
    // The stored bytes must be as long as the structure the caller asks with; a different size is
    // refused and not copied in part.
    if (it->second.size() != FeatureSupportDataSize)
        return E_INVALIDARG;
    memcpy(pFeatureSupportData, it->second.data(), FeatureSupportDataSize);
    return S_OK;
}
HRESULT CFakeD3D11Device::GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData)
{ return E_NOTIMPL; }
// Not counted: the SetPrivateData that tests watch is that of the objects, which goes through
// FakePrivateDataResult.
HRESULT CFakeD3D11Device::SetPrivateData(REFGUID guid, UINT DataSize, const void* pData)
{ return E_NOTIMPL; }
HRESULT CFakeD3D11Device::SetPrivateDataInterface(REFGUID guid, const IUnknown* pData)
{ return E_NOTIMPL; }
// No flags are set, so code that looks for D3D11_CREATE_DEVICE_DEBUG finds a device made without
// it.
UINT CFakeD3D11Device::GetCreationFlags()
{ return 0; }
HRESULT CFakeD3D11Device::SetExceptionMode(UINT RaiseFlags)
{ return E_NOTIMPL; }
UINT CFakeD3D11Device::GetExceptionMode()
{ return 0; }

} // namespace ko_test
