// A Direct3D 11 device and immediate context that do nothing but remember.
// The device makes fake objects that keep their descriptors (buffers, 2D
// textures, views, queries, input layouts, vertex and pixel shaders, state
// objects); calls of its creating methods are counted, and the failure
// switch makes a chosen call fail. The context writes its calls to a journal
// and holds the state objects bound now. Both are reference counted, start
// with one reference, and are released by the test that made them; every
// fake object counts in FakeObjectsAlive() while it lives.
#pragma once

#include <d3d11_1.h>
#include <dxgi.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/SubmitQueue.h"
#include "fakes/FakeCallJournal.h"
#include "fakes/FakeFailureSwitch.h"
#include "fakes/FakePrivateData.h"
#include "fakes/FakeUnknown.h"

namespace ko_test
{

// What the failure switch of the device that made a fake object answers for
// the object's SetPrivateData (EFakeCall::SetPrivateData); S_OK without a
// device. Objects are made by a CFakeD3D11Device or without one.
HRESULT FakePrivateDataResult(ID3D11Device* pDevice);

// ID3D11DeviceChild for a fake: private data kept by GUID (a set may be made
// to fail through the device's switch); GetDevice answers the device it was
// made by (it keeps no reference on it).
template <typename TInterface>
class CFakeDeviceChild : public CFakeUnknown<TInterface>
{
public:
    // The pointer is stored without AddRef and may be null. The device has to outlive the calls
    // that use it, GetDevice and SetPrivateData, or they reach a dead object.
    explicit CFakeDeviceChild(ID3D11Device* pDevice) : m_pDevice(pDevice) {}

    // Each layer of the fake classes answers one more interface and hands other IDs to its base,
    // so a buffer walks from its own IDs through ID3D11Resource and ID3D11DeviceChild down to
    // CFakeUnknown. A new layer must keep that last call, or the interfaces below it stop being
    // answered.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override
    {
        // A null ppObject is not dereferenced here; the test fails and the base class decides what
        // to return.
        if (ppObject && riid == __uuidof(ID3D11DeviceChild))
        {
            *ppObject = static_cast<TInterface*>(this);
            // COM hands out an interface together with a reference, which the caller releases. The
            // this-> is needed because AddRef comes from a base that depends on the template
            // parameter, where an unqualified name is not looked up.
            this->AddRef();
            return S_OK;
        }
        // The base is named explicitly, since a plain QueryInterface would call the most derived
        // override again and recurse without end.
        return CFakeUnknown<TInterface>::QueryInterface(riid, ppObject);
    }
    // The out pointer is written in both cases, so a child made without a device answers null and
    // not an old value.
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) override
    {
        *ppDevice = m_pDevice;
        // The reference belongs to the caller, who has to release it; the child itself holds none
        // on the device.
        if (m_pDevice)
            m_pDevice->AddRef();
    }
    // Reading does not ask the failure switch, so data stored before a failure was armed can still
    // be read back.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* puSize, void* pData) override
    {
        // The value kept under the GUID is looked up in this object's own store, so two children
        // with the same GUID do not share data.
        return m_PrivateData.Get(guid, puSize, pData);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT uSize, const void* pData) override
    {
        // The switch is asked before anything is stored, so a set that is made to fail leaves the
        // data already kept under this GUID as it was. The question goes through a free function
        // because CFakeD3D11Device is defined further down.
        HRESULT hr = FakePrivateDataResult(m_pDevice);
        // When the switch lets the call pass, the result is the store's own, so any other success
        // code of the switch is not passed on.
        return FAILED(hr) ? hr : m_PrivateData.Set(guid, uSize, pData);
    }
    // Interfaces are not kept, so there is no reference to count here; callers get E_NOTIMPL and
    // no failure switch is asked.
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

    // Lets a test look at the stored data without the size and buffer dance of GetPrivateData. The
    // reference is good as long as the object lives.
    const CFakePrivateData& PrivateData() const { return m_PrivateData; }

private:
    // Borrowed, possibly null.
    ID3D11Device*    m_pDevice;
    CFakePrivateData m_PrivateData;
};

// A device child with a descriptor, answered by GetDesc.
template <typename TInterface, typename TDesc>
class CFakeDescribed : public CFakeDeviceChild<TInterface>
{
public:
    // The descriptor is copied, so the caller's may be a local that goes out of scope right after
    // the creation.
    CFakeDescribed(ID3D11Device* pDevice, const TDesc& rDesc) : CFakeDeviceChild<TInterface>(pDevice), m_Desc(rDesc) {}

    // Hands back the descriptor exactly as it was given, with no defaults filled in, so a zero
    // field passed at creation reads as zero here.
    void STDMETHODCALLTYPE GetDesc(TDesc* pDesc) override { *pDesc = m_Desc; }
    // For tests that hold the fake type: a reference into the object without a copy, valid until
    // the object's last release.
    const TDesc&           Desc() const { return m_Desc; }

private:
    TDesc m_Desc;
};

// State objects have no behaviour of their own beyond the descriptor, so the template serves as it
// is. The interface and the descriptor type must belong together, because GetDesc would otherwise
// override nothing and fail to compile.
typedef CFakeDescribed<ID3D11BlendState, D3D11_BLEND_DESC>                CFakeBlendState;
typedef CFakeDescribed<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>      CFakeRasterizerState;
typedef CFakeDescribed<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC> CFakeDepthStencilState;
typedef CFakeDescribed<ID3D11SamplerState, D3D11_SAMPLER_DESC>            CFakeSamplerState;

// Resources: the descriptor and, for a buffer, memory of its size (filled
// from the initial data) that Map hands out when the CPU may touch it.
template <typename TInterface, typename TDesc, D3D11_RESOURCE_DIMENSION eDimension>
class CFakeResource : public CFakeDescribed<TInterface, TDesc>
{
public:
    using CFakeDescribed<TInterface, TDesc>::CFakeDescribed;

    // Adds ID3D11Resource to the chain, which code needs when it holds a resource by its general
    // interface. The cast goes through TInterface because that is the COM interface this object
    // derives from.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override
    {
        if (ppObject && riid == __uuidof(ID3D11Resource))
        {
            *ppObject = static_cast<TInterface*>(this);
            // Counts the reference that goes out with the pointer, as the layer below does for its
            // interface.
            this->AddRef();
            return S_OK;
        }
        // ID3D11DeviceChild and the remaining IDs are answered further down the chain.
        return CFakeDescribed<TInterface, TDesc>::QueryInterface(riid, ppObject);
    }
    // The answer is a template argument and not read from the descriptor. The compiler does not
    // check it against the interface, so a new resource type with a wrong dimension builds and
    // then misleads code that branches on GetType.
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* peDimension) override { *peDimension = eDimension; }
    // The priority is stored for GetEvictionPriority to return and has no effect on anything else
    // in this class.
    void STDMETHODCALLTYPE SetEvictionPriority(UINT uPriority) override { m_uEvictionPriority = uPriority; }
    UINT STDMETHODCALLTYPE GetEvictionPriority() override { return m_uEvictionPriority; }

private:
    UINT m_uEvictionPriority = 0;
};

// The three template arguments describe one kind of resource: the interface to implement, the
// descriptor GetDesc returns and the dimension GetType reports. Change them together.
class CFakeBuffer : public CFakeResource<ID3D11Buffer, D3D11_BUFFER_DESC, D3D11_RESOURCE_DIMENSION_BUFFER>
{
public:
    // Unlike the texture below, the buffer has its own constructor, because its memory depends on
    // the descriptor and the initial data and is there from the start.
    CFakeBuffer(ID3D11Device* pDevice, const D3D11_BUFFER_DESC& rDesc, const D3D11_SUBRESOURCE_DATA* pInitialData);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    // The fake behind a resource, or null for any other object.
    static CFakeBuffer* From(ID3D11Resource* pResource);

    // Public so that a test can read what was written through a mapped pointer. Do not resize it
    // while the buffer is mapped: a vector that reallocates leaves the pointer given out by Map
    // dangling.
    std::vector<BYTE> m_Memory;
    bool              m_bInitialData = false;
    // A new buffer starts unmapped. The flag sits on the buffer and not on the context, so it can
    // be checked from either side of a Map and Unmap pair.
    bool              m_bMapped      = false;
};

// A 2D texture the CPU may touch maps its subresource 0: 16 bytes a texel,
// the row pitch Width * 16 (wider than any row the device writes or reads:
// the rest of each row is padding), zeros until written. A test may fill
// m_Memory itself; CopyResource copies it to another fake texture.
class CFakeTexture2D
    : public CFakeResource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC, D3D11_RESOURCE_DIMENSION_TEXTURE2D>
{
public:
    using CFakeResource::CFakeResource;

    // The inherited constructors and the shared layers cover the rest of the texture; this
    // override is where its own interface joins the chain.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    // The fake behind a resource, or null for any other object.
    static CFakeTexture2D* From(ID3D11Resource* pResource);

    // Whoever fills or reads it must step by the row pitch and not by the packed row size. For a
    // texture 5 texels wide the pitch is 80 bytes, so with a 4-byte format the texel at x 2, y 1
    // starts at 80 + 2 * 4 = 88, and bytes 20 to 79 of a row are padding. It is empty before the
    // first map unless a test has filled it.
    std::vector<BYTE> m_Memory; // made on the first map
    // Starts false, also for a texture whose memory a test has filled by hand: filling m_Memory is
    // not a map.
    bool              m_bMapped = false;
};

// A view holds a reference on its resource, as Direct3D's do. Made without a
// descriptor, it keeps a zeroed one.
template <typename TInterface, typename TDesc>
class CFakeView : public CFakeDescribed<TInterface, TDesc>
{
public:
    // pResource must not be null, since the constructor calls it at once. The device pointer may
    // be null, as for the other children.
    CFakeView(ID3D11Device* pDevice, ID3D11Resource* pResource, const TDesc& rDesc)
        : CFakeDescribed<TInterface, TDesc>(pDevice, rDesc), m_pResource(pResource)
    {
        // Pairs with the Release in the destructor. Without it, code that drops its texture while
        // keeping the view would leave the view with a dead pointer.
        m_pResource->AddRef();
    }
    // Adds ID3D11View, the general interface that calls such as ClearView and DiscardView take.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override
    {
        if (ppObject && riid == __uuidof(ID3D11View))
        {
            *ppObject = static_cast<TInterface*>(this);
            // The caller's reference is on the view and not on the resource behind it.
            this->AddRef();
            return S_OK;
        }
        // A view is no resource, so the chain goes on at the descriptor layer and an
        // ID3D11Resource request is not met here; GetResource is the way to the resource.
        return CFakeDescribed<TInterface, TDesc>::QueryInterface(riid, ppObject);
    }
    // Needs no null check, because a view cannot be made without a resource.
    void STDMETHODCALLTYPE GetResource(ID3D11Resource** ppResource) override
    {
        *ppResource = m_pResource;
        // A second reference, for the caller, besides the one the view keeps for itself.
        m_pResource->AddRef();
    }
    // Borrowed: unlike GetResource it adds no reference, so a test can compare pointers without
    // releasing anything. Do not use the result after the view is gone unless something else holds
    // the resource.
    ID3D11Resource* Resource() const { return m_pResource; }

protected:
    // Protected, so that outside code can neither delete a view nor put one on the stack; its life
    // ends through the reference count. The resource is given up here and may die with the view if
    // this was its last reference.
    ~CFakeView() override { m_pResource->Release(); }

private:
    // Owned by one reference from the constructor to the destructor; it does not change in
    // between.
    ID3D11Resource* m_pResource;
};

// The four kinds of view differ just in interface and descriptor, so one template holds the
// resource handling for all of them.
typedef CFakeView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>   CFakeShaderResourceView;
typedef CFakeView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>       CFakeRenderTargetView;
typedef CFakeView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>       CFakeDepthStencilView;
typedef CFakeView<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC> CFakeUnorderedAccessView;

// A query whose GetData answers the result set (zeros and S_OK until then).
class CFakeQuery : public CFakeDescribed<ID3D11Query, D3D11_QUERY_DESC>
{
public:
    CFakeQuery(ID3D11Device* pDevice, const D3D11_QUERY_DESC& rDesc);

    // The data GetData copies out and what it returns (S_FALSE: not ready).
    void SetResult(const void* pData, UINT uSize, HRESULT hr = S_OK);
    // Typed form for plain data such as a UINT64 or one of Direct3D's query structs. The object's
    // bytes are taken as they lie in memory, so T must not hold pointers to the real data. A
    // UINT64 gives a result of 8 bytes, and GetDataSize then answers 8.
    template <typename T>
    void SetResult(const T& rData, HRESULT hr = S_OK)
    {
        // Passing all three arguments matters: the template takes two at most, so this call can
        // pick just the untyped overload and cannot recurse into itself.
        SetResult(&rData, sizeof(T), hr);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    // Follows the stored result, so after SetResult with another size the answer changes with it.
    // Code that compares this size with its struct sees a mismatch when a test sets the wrong
    // type.
    UINT STDMETHODCALLTYPE    GetDataSize() override { return (UINT)m_Result.size(); }
    // The fake behind a query, or null for any other object.
    static CFakeQuery* From(ID3D11Asynchronous* pAsync);

    // Public, so its size can be changed without SetResult; GetDataSize reads that size live.
    std::vector<BYTE> m_Result;
    // With S_OK as the start value a query no test has touched counts as finished, and code that
    // polls until the data is ready does not hang. To play a slow query set S_FALSE first and S_OK
    // later.
    HRESULT           m_hrResult = S_OK;
};

// An input layout keeps its elements (with their semantic names) and the
// bytecode it was matched against.
class CFakeInputLayout : public CFakeDeviceChild<ID3D11InputLayout>
{
public:
    // The semantic names come as pointers inside pElements, so copying the element structs alone
    // would still leave the layout depending on the caller's strings.
    CFakeInputLayout(ID3D11Device* pDevice, const D3D11_INPUT_ELEMENT_DESC* pElements, UINT uElements,
                     const void* pBytecode, SIZE_T uBytecodeLength);

    // The pointers are good only while the strings stay where they are. If m_SemanticNames grows
    // after they were set, its strings move, and a short name that a string stores inside itself
    // moves with it. For the same reason a copy of this object would point into the original's
    // names.
    std::vector<D3D11_INPUT_ELEMENT_DESC> m_Elements; // SemanticName points into m_SemanticNames
    // Owns the text behind the elements. Do not add, remove or change names once the elements
    // point here.
    std::vector<std::string>              m_SemanticNames;
    // The pointer alone is kept, where CFakeShader copies the bytes. It serves to check which
    // bytecode was passed; reading through it needs the caller's memory to be still alive.
    const void*                           m_pBytecode;
    // The length as passed, so a test can check it together with the pointer.
    SIZE_T                                m_uBytecodeLength;
};

// A shader keeps a copy of its bytecode.
template <typename TInterface>
class CFakeShader : public CFakeDeviceChild<TInterface>
{
public:
    // The vector is built from the range between two byte pointers, and the casts are there
    // because a void pointer has no arithmetic. uLength bytes must be readable at pBytecode; a
    // length of 0 gives an empty vector.
    CFakeShader(ID3D11Device* pDevice, const void* pBytecode, SIZE_T uLength)
        : CFakeDeviceChild<TInterface>(pDevice), m_Bytecode((const BYTE*)pBytecode, (const BYTE*)pBytecode + uLength)
    {
    }

    // A copy of its own, so the caller may free or reuse its bytecode after the creation, and a
    // test can still compare the contents.
    std::vector<BYTE> m_Bytecode;
};

// The shader kinds share one template because what they keep does not depend on the stage; the
// interface type alone tells them apart.
typedef CFakeShader<ID3D11VertexShader> CFakeVertexShader;
typedef CFakeShader<ID3D11PixelShader>  CFakePixelShader;

// Named ahead because the annotation points to the context and the context to the device, while
// both are defined further down.
class CFakeD3D11Device;
class CFakeD3D11Context;

// The context's ID3DUserDefinedAnnotation: events and markers go to the
// context's journal with their names (BeginEvent("name"), EndEvent(),
// SetMarker("name")); GetStatus answers true.
class CFakeAnnotation : public CFakeUnknown<ID3DUserDefinedAnnotation>
{
public:
    // Takes no reference on the context. The context owns the annotation, so a reference back
    // would form a cycle in which neither count reaches zero.
    explicit CFakeAnnotation(CFakeD3D11Context* pContext) : m_pContext(pContext) {}
    INT STDMETHODCALLTYPE     BeginEvent(LPCWSTR Name) override;
    INT STDMETHODCALLTYPE     EndEvent() override;
    void STDMETHODCALLTYPE    SetMarker(LPCWSTR Name) override;
    // Direct3D answers true when a profiling tool is listening. Saying so here keeps code that
    // asks first from skipping its events, so they reach the journal.
    WINBOOL STDMETHODCALLTYPE GetStatus() override { return TRUE; }

    // Code under test may keep the annotation longer than the context, so a method has to test
    // this pointer before it writes to the journal.
    CFakeD3D11Context* m_pContext; // null once the context is gone
    // No event is open at the start. It belongs to the annotation and not to the journal, so
    // clearing a journal does not close open events.
    INT                m_nDepth = 0;
};

// The debug layer's info queue: the messages a test adds (AddMessage) are
// stored until ClearStoredMessages; the rest of the interface does nothing.
class CFakeInfoQueue : public CFakeUnknown<ID3D11InfoQueue>
{
public:
    // One message in a form that owns its text, so the string passed to AddMessage need not stay
    // alive.
    struct Stored
    {
        D3D11_MESSAGE_CATEGORY eCategory;
        D3D11_MESSAGE_SEVERITY eSeverity;
        D3D11_MESSAGE_ID       eID;
        std::string            sText;
    };
    // Public, so a test can look at the messages without going through GetMessage; both message
    // counts below are its size.
    std::vector<Stored> m_Messages;
    // Lets a test tell a queue that was emptied from one that never received a message, which look
    // the same in m_Messages.
    UINT                m_nClears = 0;

    // The way in for messages: a test calls it to play what the debug layer would have reported.
    HRESULT STDMETHODCALLTYPE AddMessage(D3D11_MESSAGE_CATEGORY Category, D3D11_MESSAGE_SEVERITY Severity,
                                         D3D11_MESSAGE_ID ID, LPCSTR pDescription) override;
    // Direct3D's callers use this in two steps, first with a null pMessage to learn the byte
    // length and then with a buffer of that size, because the text needs room besides the struct.
    // Keep both steps working when changing it.
    HRESULT STDMETHODCALLTYPE GetMessage(UINT64 MessageIndex, D3D11_MESSAGE* pMessage,
                                         SIZE_T* pMessageByteLength) override;
    // No retrieval filter is kept, so all stored messages pass and the answer equals
    // GetNumStoredMessages. A loop over the indices below this number covers the whole list.
    UINT64 STDMETHODCALLTYPE GetNumStoredMessagesAllowedByRetrievalFilter() override { return m_Messages.size(); }
    UINT64 STDMETHODCALLTYPE GetNumStoredMessages() override { return m_Messages.size(); }
    void STDMETHODCALLTYPE ClearStoredMessages() override
    {
        // Any loop that reads by index must ask for the count again after this, since it drops to
        // 0.
        m_Messages.clear();
        // Counted on each call, also when the list was already empty.
        ++m_nClears;
    }

    // Accepted but not applied: m_Messages keeps growing beyond the limit, and
    // GetMessageCountLimit goes on answering 0.
    HRESULT STDMETHODCALLTYPE SetMessageCountLimit(UINT64) override { return S_OK; }
    // This and the next two are statistics that do not follow m_Messages; they stay 0 with
    // messages stored. Use GetNumStoredMessages to learn how many there are.
    UINT64 STDMETHODCALLTYPE GetNumMessagesAllowedByStorageFilter() override { return 0; }
    UINT64 STDMETHODCALLTYPE GetNumMessagesDeniedByStorageFilter() override { return 0; }
    UINT64 STDMETHODCALLTYPE GetNumMessagesDiscardedByMessageCountLimit() override { return 0; }
    UINT64 STDMETHODCALLTYPE GetMessageCountLimit() override { return 0; }
    // Answers success so that code which sets up filters carries on, but the entries are dropped.
    // A message such a filter would deny still counts in GetNumStoredMessages.
    HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D11_INFO_QUEUE_FILTER*) override { return S_OK; }
    // With no filter kept there is nothing to return, and the caller's size is left unwritten.
    // Code that asks for the size first must handle the failure.
    HRESULT STDMETHODCALLTYPE GetStorageFilter(D3D11_INFO_QUEUE_FILTER*, SIZE_T*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ClearStorageFilter() override {}
    // The pushes succeed without a stack behind them, so GetStorageFilterStackSize answers 0 even
    // after two pushes, and a pop has nothing to undo.
    HRESULT STDMETHODCALLTYPE PushEmptyStorageFilter() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PushCopyOfStorageFilter() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PushStorageFilter(D3D11_INFO_QUEUE_FILTER*) override { return S_OK; }
    void STDMETHODCALLTYPE PopStorageFilter() override {}
    UINT STDMETHODCALLTYPE GetStorageFilterStackSize() override { return 0; }
    // The retrieval side mirrors the storage side: entries are accepted and dropped, and what is
    // read from the queue does not change.
    HRESULT STDMETHODCALLTYPE AddRetrievalFilterEntries(D3D11_INFO_QUEUE_FILTER*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetRetrievalFilter(D3D11_INFO_QUEUE_FILTER*, SIZE_T*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ClearRetrievalFilter() override {}
    HRESULT STDMETHODCALLTYPE PushEmptyRetrievalFilter() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PushCopyOfRetrievalFilter() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PushRetrievalFilter(D3D11_INFO_QUEUE_FILTER*) override { return S_OK; }
    void STDMETHODCALLTYPE PopRetrievalFilter() override {}
    UINT STDMETHODCALLTYPE GetRetrievalFilterStackSize() override { return 0; }
    // Succeeds without touching m_Messages, so application messages do not show up in the stored
    // count.
    HRESULT STDMETHODCALLTYPE AddApplicationMessage(D3D11_MESSAGE_SEVERITY, LPCSTR) override { return S_OK; }
    // The break settings are not remembered: after a set to TRUE the matching getter still answers
    // FALSE. A test cannot check through this queue that code under test switched them on.
    HRESULT STDMETHODCALLTYPE SetBreakOnCategory(D3D11_MESSAGE_CATEGORY, WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY, WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBreakOnID(D3D11_MESSAGE_ID, WINBOOL) override { return S_OK; }
    WINBOOL STDMETHODCALLTYPE GetBreakOnCategory(D3D11_MESSAGE_CATEGORY) override { return FALSE; }
    WINBOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY) override { return FALSE; }
    WINBOOL STDMETHODCALLTYPE GetBreakOnID(D3D11_MESSAGE_ID) override { return FALSE; }
    // Ignored too, so GetMuteDebugOutput stays FALSE.
    void STDMETHODCALLTYPE SetMuteDebugOutput(WINBOOL) override {}
    WINBOOL STDMETHODCALLTYPE GetMuteDebugOutput() override { return FALSE; }
};

// The immediate context (ID3D11DeviceContext1 too). Its calls go to the
// journal (Journal()). The state objects, render targets, depth view and
// index buffer bound now are held (with a reference, as Direct3D does) until
// the next binding of the same kind, ClearState or the context's end. A Map of a fake
// buffer the CPU may touch hands out the buffer's memory (a texture's, see
// CFakeTexture2D), unless the failure switch says otherwise.
class CFakeD3D11Context : public CFakeUnknown<ID3D11DeviceContext1>
{
public:
    // The device passes itself and owns the context that results, so pDevice is stored as a plain
    // pointer.
    explicit CFakeD3D11Context(CFakeD3D11Device* pDevice);

    // On the threaded path the device's thread makes the calls: the journal
    // is read once every thread has run what its device recorded.
    CFakeCallJournal&       Journal()
    {
        // Draining comes before the reference is handed out, since a thread still running could
        // append while the test reads. It covers the work recorded so far: after more calls on the
        // device, ask for the journal again and do not reuse an old reference.
        ko_graph_dx11::DrainSubmitThreads();
        return m_Journal;
    }
    const CFakeCallJournal& Journal() const
    {
        // The const form waits as well, because reading needs a finished journal just as much as
        // clearing does.
        ko_graph_dx11::DrainSubmitThreads();
        return m_Journal;
    }
    // The journal's hook (CFakeCallJournal::m_OnCall), set without waiting
    // for a device's thread: set it while no thread calls the context.
    void SetCallHook(std::function<void(EFakeCall)> Hook) { m_Journal.m_OnCall = std::move(Hook); }

    // From now on QueryInterface answers ID3DUserDefinedAnnotation with the
    // context's CFakeAnnotation (a Direct3D 11.0 runtime offers none, and
    // neither does a fresh fake); its calls join the journal.
    CFakeAnnotation* OfferAnnotation();

    // What is bound now.
    ID3D11BlendState*        m_pBlendState        = nullptr;
    // Needed besides the factor itself, as Direct3D takes a null factor as four ones, the same
    // numbers a caller may pass on purpose. Like the other fields here it is read directly,
    // without waiting for a submit thread; take the context from CFakeD3D11Device::Context()
    // again, which waits, before looking.
    bool                     m_bBlendFactorGiven  = false;
    // Four ones are Direct3D's own starting blend factor, so a fresh fake looks like a fresh
    // context.
    FLOAT                    m_fBlendFactor[4]    = {1.0f, 1.0f, 1.0f, 1.0f};
    // All sample bits set, the default under which no sample is masked out.
    UINT                     m_uSampleMask        = 0xFFFFFFFF;
    ID3D11RasterizerState*   m_pRasterizerState   = nullptr;
    // Null stands for Direct3D's default state, as it does for the blend and rasterizer states,
    // and not for an error.
    ID3D11DepthStencilState* m_pDepthStencilState = nullptr;
    UINT                     m_uStencilRef        = 0;
    // Indexed by absolute slot: a call with start slot 2 and three samplers concerns entries 2, 3
    // and 4, and the others keep what they had.
    ID3D11SamplerState*      m_apPSSamplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
    // An entry may be null between bound ones, since Direct3D allows gaps in the list of targets.
    ID3D11RenderTargetView*  m_apRenderTargets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView*  m_pDepthStencilView  = nullptr;
    // Buffer, format and offset describe one binding and are to be read together; the offset alone
    // says nothing once another buffer is bound.
    ID3D11Buffer*            m_pIndexBuffer       = nullptr;
    // Unknown until an index buffer is bound; Direct3D itself takes 16-bit and 32-bit unsigned
    // formats for indices.
    DXGI_FORMAT              m_eIndexFormat       = DXGI_FORMAT_UNKNOWN;
    // In bytes and not in indices: with 16-bit indices an offset of 12 skips six of them.
    UINT                     m_uIndexOffset       = 0;

    // The answer for the annotation interface can change during the context's life, so code that
    // asked before OfferAnnotation and kept the refusal does not notice the offer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT DataSize, const void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* pData) override;
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4],
                                           UINT SampleMask) override;
    void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4],
                                           UINT* pSampleMask) override;
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) override;
    void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState** ppRasterizerState) override;
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                                  UINT StencilRef) override;
    void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState,
                                                  UINT* pStencilRef) override;
    void STDMETHODCALLTYPE PSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE PSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
    // Affects the objects held in the fields above; their references must be given up here as
    // well, or the fakes stay alive and show in the count of living objects.
    void STDMETHODCALLTYPE ClearState() override;
    D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() override;

    // The rest journal what the device uses (see EFakeCall) and do nothing else.
    void STDMETHODCALLTYPE VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    // The class has no field for shader resources, so unlike a state object a view bound here
    // cannot be looked up in the context afterwards; a test finds the call in the journal.
    void STDMETHODCALLTYPE PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader,
                                       ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances) override;
    void STDMETHODCALLTYPE DrawIndexed(UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation) override;
    void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) override;
    // Needs the fake behind the resource, which the From functions find, because the memory and
    // the mapped flag live on the buffer or texture. The failure switch sits in the device, so a
    // test that wants Map to fail arms it there and not here.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                                  D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
    // Ends what Map began on the same resource. The memory stays with the resource, so a test can
    // read what was written after the unmap.
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) override;
    void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers,
                                              const UINT* pStrides, const UINT* pOffsets) override;
    // Stands among the calls that are just journaled but also changes what is bound:
    // m_pIndexBuffer, m_eIndexFormat and m_uIndexOffset belong to it.
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount,
                                                UINT StartIndexLocation, INT BaseVertexLocation,
                                                UINT StartInstanceLocation) override;
    void STDMETHODCALLTYPE DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                                         UINT StartInstanceLocation) override;
    void STDMETHODCALLTYPE GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
    void STDMETHODCALLTYPE VSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE VSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous* pAsync) override;
    void STDMETHODCALLTYPE End(ID3D11Asynchronous* pAsync) override;
    // For a fake query the data and the return value are those in m_Result and m_hrResult, so a
    // test steers the outcome with CFakeQuery::SetResult before the code under test polls.
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* pAsync, void* pData, UINT DataSize,
                                      UINT GetDataFlags) override;
    void STDMETHODCALLTYPE SetPredication(ID3D11Predicate* pPredicate, BOOL PredicateValue) override;
    void STDMETHODCALLTYPE GSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE GSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    // Also more than a journal entry: the targets and the depth view are held in m_apRenderTargets
    // and m_pDepthStencilView, so a view released by its maker lives on while it is bound.
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                              ID3D11DepthStencilView* pDepthStencilView) override;
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs,
        ID3D11RenderTargetView* const* ppRenderTargetViews, ID3D11DepthStencilView* pDepthStencilView,
        UINT UAVStartSlot, UINT NumUAVs, ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
        const UINT* pUAVInitialCounts) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT NumBuffers, ID3D11Buffer* const* ppSOTargets,
                                        const UINT* pOffsets) override;
    void STDMETHODCALLTYPE DrawAuto() override;
    void STDMETHODCALLTYPE DrawIndexedInstancedIndirect(ID3D11Buffer* pBufferForArgs,
                                                        UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ) override;
    void STDMETHODCALLTYPE DispatchIndirect(ID3D11Buffer* pBufferForArgs, UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) override;
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* pDstResource, UINT DstSubresource, UINT DstX,
                                                 UINT DstY, UINT DstZ, ID3D11Resource* pSrcResource,
                                                 UINT SrcSubresource, const D3D11_BOX* pSrcBox) override;
    // Moves memory as well, from one fake texture to another. This lets a test play a readback:
    // fill the source's m_Memory, let the code copy it to a texture the CPU may read, and have it
    // map that one.
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                             const D3D11_BOX* pDstBox, const void* pSrcData, UINT SrcRowPitch,
                                             UINT SrcDepthPitch) override;
    void STDMETHODCALLTYPE CopyStructureCount(ID3D11Buffer* pDstBuffer, UINT DstAlignedByteOffset,
                                              ID3D11UnorderedAccessView* pSrcView) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                 const FLOAT ColorRGBA[4]) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                        const UINT Values[4]) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                                         const FLOAT Values[4]) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags,
                                                 FLOAT Depth, UINT8 Stencil) override;
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) override;
    void STDMETHODCALLTYPE SetResourceMinLOD(ID3D11Resource* pResource, FLOAT MinLOD) override;
    FLOAT STDMETHODCALLTYPE GetResourceMinLOD(ID3D11Resource* pResource) override;
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                              ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                              DXGI_FORMAT Format) override;
    void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList* pCommandList, BOOL RestoreContextState) override;
    void STDMETHODCALLTYPE HSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE HSSetShader(ID3D11HullShader* pHullShader, ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE HSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE HSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE DSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE DSSetShader(ID3D11DomainShader* pDomainShader,
                                       ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances) override;
    void STDMETHODCALLTYPE DSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE DSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE CSSetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs,
                                                     ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
                                                     const UINT* pUAVInitialCounts) override;
    void STDMETHODCALLTYPE CSSetShader(ID3D11ComputeShader* pComputeShader,
                                       ID3D11ClassInstance* const* ppClassInstances, UINT NumClassInstances) override;
    void STDMETHODCALLTYPE CSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    void STDMETHODCALLTYPE VSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override;
    // No field keeps the shader resources that were set, so there is no earlier binding to answer
    // from. Do not build a save and restore test on this pair.
    void STDMETHODCALLTYPE PSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView** ppShaderResourceViews) override;
    void STDMETHODCALLTYPE PSGetShader(ID3D11PixelShader** ppPixelShader, ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override;
    void STDMETHODCALLTYPE VSGetShader(ID3D11VertexShader** ppVertexShader, ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override;
    void STDMETHODCALLTYPE PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override;
    void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout** ppInputLayout) override;
    void STDMETHODCALLTYPE IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppVertexBuffers,
                                              UINT* pStrides, UINT* pOffsets) override;
    // The counterpart of IASetIndexBuffer, one of the bindings for which the context has fields to
    // answer from.
    void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer** pIndexBuffer, DXGI_FORMAT* Format, UINT* Offset) override;
    void STDMETHODCALLTYPE GSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override;
    void STDMETHODCALLTYPE GSGetShader(ID3D11GeometryShader** ppGeometryShader,
                                       ID3D11ClassInstance** ppClassInstances, UINT* pNumClassInstances) override;
    void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology) override;
    void STDMETHODCALLTYPE VSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView** ppShaderResourceViews) override;
    void STDMETHODCALLTYPE VSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
    void STDMETHODCALLTYPE GetPredication(ID3D11Predicate** ppPredicate, BOOL* pPredicateValue) override;
    void STDMETHODCALLTYPE GSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView** ppShaderResourceViews) override;
    void STDMETHODCALLTYPE GSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
    // The other binding outside the state objects that the fields can answer, from the arrays and
    // pointers OMSetRenderTargets belongs to.
    void STDMETHODCALLTYPE OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                                              ID3D11DepthStencilView** ppDepthStencilView) override;
    void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(UINT NumRTVs,
        ID3D11RenderTargetView** ppRenderTargetViews, ID3D11DepthStencilView** ppDepthStencilView, UINT UAVStartSlot,
        UINT NumUAVs, ID3D11UnorderedAccessView** ppUnorderedAccessViews) override;
    void STDMETHODCALLTYPE SOGetTargets(UINT NumBuffers, ID3D11Buffer** ppSOTargets) override;
    void STDMETHODCALLTYPE RSGetViewports(UINT* pNumViewports, D3D11_VIEWPORT* pViewports) override;
    void STDMETHODCALLTYPE RSGetScissorRects(UINT* pNumRects, D3D11_RECT* pRects) override;
    void STDMETHODCALLTYPE HSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView** ppShaderResourceViews) override;
    void STDMETHODCALLTYPE HSGetShader(ID3D11HullShader** ppHullShader, ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override;
    void STDMETHODCALLTYPE HSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
    void STDMETHODCALLTYPE HSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override;
    void STDMETHODCALLTYPE DSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView** ppShaderResourceViews) override;
    void STDMETHODCALLTYPE DSGetShader(ID3D11DomainShader** ppDomainShader, ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override;
    void STDMETHODCALLTYPE DSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
    void STDMETHODCALLTYPE DSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override;
    void STDMETHODCALLTYPE CSGetShaderResources(UINT StartSlot, UINT NumViews,
                                                ID3D11ShaderResourceView** ppShaderResourceViews) override;
    void STDMETHODCALLTYPE CSGetUnorderedAccessViews(UINT StartSlot, UINT NumUAVs,
                                                     ID3D11UnorderedAccessView** ppUnorderedAccessViews) override;
    void STDMETHODCALLTYPE CSGetShader(ID3D11ComputeShader** ppComputeShader, ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override;
    void STDMETHODCALLTYPE CSGetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState** ppSamplers) override;
    void STDMETHODCALLTYPE CSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override;
    void STDMETHODCALLTYPE Flush() override;
    UINT STDMETHODCALLTYPE GetContextFlags() override;
    HRESULT STDMETHODCALLTYPE FinishCommandList(BOOL RestoreDeferredContextState,
                                                ID3D11CommandList** ppCommandList) override;

    // ID3D11DeviceContext1.
    void STDMETHODCALLTYPE VSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    // Binds parts of buffers. Direct3D counts these ranges in constants of 16 bytes, so a first
    // constant of 16 and a count of 32 mean bytes 256 to 767 of the buffer. Keep the unit in mind
    // when comparing with byte offsets.
    void STDMETHODCALLTYPE PSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    void STDMETHODCALLTYPE CopySubresourceRegion1(ID3D11Resource* pDstResource, UINT DstSubresource, UINT DstX,
                                                  UINT DstY, UINT DstZ, ID3D11Resource* pSrcResource,
                                                  UINT SrcSubresource, const D3D11_BOX* pSrcBox,
                                                  UINT CopyFlags) override;
    void STDMETHODCALLTYPE UpdateSubresource1(ID3D11Resource* pDstResource, UINT DstSubresource,
                                              const D3D11_BOX* pDstBox, const void* pSrcData, UINT SrcRowPitch,
                                              UINT SrcDepthPitch, UINT CopyFlags) override;
    void STDMETHODCALLTYPE DiscardResource(ID3D11Resource* pResource) override;
    void STDMETHODCALLTYPE DiscardView(ID3D11View* pResourceView) override;
    void STDMETHODCALLTYPE HSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    void STDMETHODCALLTYPE DSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    void STDMETHODCALLTYPE GSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    void STDMETHODCALLTYPE CSSetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant, const UINT* pNumConstants) override;
    void STDMETHODCALLTYPE VSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant, UINT* pNumConstants) override;
    void STDMETHODCALLTYPE HSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant, UINT* pNumConstants) override;
    void STDMETHODCALLTYPE DSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant, UINT* pNumConstants) override;
    void STDMETHODCALLTYPE GSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant, UINT* pNumConstants) override;
    void STDMETHODCALLTYPE PSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant, UINT* pNumConstants) override;
    void STDMETHODCALLTYPE CSGetConstantBuffers1(UINT StartSlot, UINT NumBuffers, ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant, UINT* pNumConstants) override;
    void STDMETHODCALLTYPE SwapDeviceContextState(ID3DDeviceContextState* pState,
                                                  ID3DDeviceContextState** ppPreviousState) override;
    void STDMETHODCALLTYPE ClearView(ID3D11View* pView, const FLOAT Color[4], const D3D11_RECT* pRect,
                                     UINT NumRects) override;
    void STDMETHODCALLTYPE DiscardView1(ID3D11View* pResourceView, const D3D11_RECT* pRects, UINT NumRects) override;

protected:
    // Bound objects still carry the context's references at this point and have to be released. An
    // annotation may live on in other hands, so its m_pContext must become null before the context
    // goes.
    ~CFakeD3D11Context() override;

private:
    // The references to give up sit in the single pointers and in the two arrays above. Slots can
    // be bound with gaps, so a null entry does not mark the end of an array.
    void _ReleaseBound();

    // A plain pointer back, because the device holds the reference on the context and a second one
    // in this direction would keep both alive for ever. A context kept beyond its device must not
    // use it.
    CFakeD3D11Device* m_pDevice; // owns this context
    // Held by value, so references from Journal() end with the context. Take what a test still
    // needs before the device is released.
    CFakeCallJournal  m_Journal;
    // Null until OfferAnnotation, and null is also how the context knows that it must refuse the
    // interface.
    CFakeAnnotation*  m_pAnnotation = nullptr; // one reference, when offered
};

// The device: answers its creations with fake objects (E_INVALIDARG without
// a descriptor, S_FALSE without an out pointer, as Direct3D validates) and
// counts them (Calls).
class CFakeD3D11Device : public CFakeUnknown<ID3D11Device>
{
public:
    // Has to make the context, since m_pContext is the one pointer member without a start value.
    CFakeD3D11Device();

    // Borrowed: no reference is added, so the caller must not release it.
    CFakeD3D11Context* Context()
    {
        // Waits first, so that the bound fields and the journal read through the pointer are
        // settled.
        ko_graph_dx11::DrainSubmitThreads();
        return m_pContext;
    }

    // From now on QueryInterface answers ID3D11InfoQueue with pQueue (the
    // device keeps a reference), as a device made with the debug layer does;
    // null: no info queue again.
    void OfferInfoQueue(CFakeInfoQueue* pQueue);

    // Calls of a creating method since the last ResetCounts.
    UINT Calls(EFakeCall eCall) const
    {
        // Work still waiting on a submit thread may contain counted calls, so the number is read
        // after it has run.
        ko_graph_dx11::DrainSubmitThreads();
        return m_Switch.Calls(eCall);
    }
    // Does not wait for the submit threads as Calls does. Recorded work that runs later counts
    // after the reset, so call something that drains first, such as Context().
    void ResetCounts() { m_Switch.ResetCounts(); }

    // The failure switch, for the creating methods and the context's Map:
    // the uNth call of eCall from now (1: the next) fails with hr and makes
    // nothing; with uNth 0, every call from now does.
    void FailCall(EFakeCall eCall, HRESULT hr, UINT uNth = 0) { m_Switch.FailCall(eCall, hr, uNth); }
    // Needed after a FailCall with uNth 0, which has no end of its own. With uNth 2 the next call
    // passes and the one after it fails.
    void StopFailing(EFakeCall eCall) { m_Switch.StopFailing(eCall); }
    // Counts a call against the switch: the failure it gets, or S_OK.
    HRESULT NextResult(EFakeCall eCall) { return m_Switch.NextResult(eCall); }

    // Direct3D's limit on distinct state objects: from now, the uLimit+1-th
    // creation of a blend, rasterizer, depth-stencil or sampler state (each
    // kind counted on its own) fails with
    // D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS; 0 lifts the limit. The
    // device under test never releases one state object alone, so
    // creations stand for the distinct objects alive.
    void SetStateObjectLimit(UINT uLimit);

    // What the Check methods answer, per format. A format without an answer
    // has no support (E_FAIL); a sample count without one has one quality
    // level for counts 1 and 4 (what every device of feature level 11_0
    // offers) and none for others; a feature without one reads as zeros.
    void SetFormatSupport(DXGI_FORMAT eFormat, UINT uSupport) { m_FormatSupport[eFormat] = uSupport; }
    // The key is the pair of format and count, so an answer for 4 samples of a format says nothing
    // about 8 samples of it.
    void SetQualityLevels(DXGI_FORMAT eFormat, UINT uSampleCount, UINT uLevels)
    {
        // A later call for the same pair replaces the earlier one. A stored 0 is an answer too: it
        // takes away the level that counts 1 and 4 have by default.
        m_QualityLevels[std::make_pair(eFormat, uSampleCount)] = uLevels;
    }
    // What QueryInterface answers for IDXGIDevice (none: E_NOINTERFACE); the
    // device holds a reference on it.
    void SetDXGIDevice(IDXGIDevice* pDXGIDevice);
    // uSize should be the size of the struct that the code under test passes to
    // CheckFeatureSupport for this feature, as the bytes carry no type.
    void SetFeatureSupport(D3D11_FEATURE eFeature, const void* pData, UINT uSize)
    {
        // Copies the bytes, so pData may be a local. The assign replaces an earlier answer in
        // full, with nothing left over when the new one is shorter.
        m_FeatureSupport[eFeature].assign((const BYTE*)pData, (const BYTE*)pData + uSize);
    }

    // What it answers depends on the test: the info queue and the DXGI device are there after
    // OfferInfoQueue and SetDXGIDevice. Set them before the code under test asks, since it may ask
    // just once.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override;
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                               ID3D11BlendState** ppBlendState) override;
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                    ID3D11RasterizerState** ppRasterizerState) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                      ID3D11DepthStencilState** ppDepthStencilState) override;
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                 ID3D11SamplerState** ppSamplerState) override;
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override;
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;
    // By COM's rule the caller gets a reference here and releases it, unlike with Context().
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;

    // Fakes for buffers, 2D textures, views, queries, input layouts and vertex
    // and pixel shaders; the rest answers E_NOTIMPL or nothing.
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                           ID3D11Buffer** ppBuffer) override;
    // One-dimensional textures have no fake class here, nor do 3D ones, so code under test has to
    // cope with the refusal.
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture1D** ppTexture1D) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override;
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture3D** ppTexture3D) override;
    // With a null pDesc the view's descriptor is all zeros and not the one Direct3D would derive
    // from the resource. To learn the format of such a view, ask its resource.
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* pResource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                       ID3D11ShaderResourceView** ppSRView) override;
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource* pResource,
                                                        const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                                        ID3D11UnorderedAccessView** ppUAView) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                     ID3D11RenderTargetView** ppRTView) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* pResource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                                     ID3D11DepthStencilView** ppDepthStencilView) override;
    // The layout remembers the address of the bytecode, so a test can check that it was matched
    // against the intended shader.
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                                const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                                ID3D11InputLayout** ppInputLayout) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11VertexShader** ppVertexShader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                   ID3D11ClassLinkage* pClassLinkage,
                                                   ID3D11GeometryShader** ppGeometryShader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(const void* pShaderBytecode, SIZE_T BytecodeLength,
        const D3D11_SO_DECLARATION_ENTRY* pSODeclaration, UINT NumEntries, const UINT* pBufferStrides,
        UINT NumStrides, UINT RasterizedStream, ID3D11ClassLinkage* pClassLinkage,
        ID3D11GeometryShader** ppGeometryShader) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                ID3D11ClassLinkage* pClassLinkage,
                                                ID3D11PixelShader** ppPixelShader) override;
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                               ID3D11ClassLinkage* pClassLinkage,
                                               ID3D11HullShader** ppHullShader) override;
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11DomainShader** ppDomainShader) override;
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                  ID3D11ClassLinkage* pClassLinkage,
                                                  ID3D11ComputeShader** ppComputeShader) override;
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** ppLinkage) override;
    // A test that wants to set a result reaches the fake through CFakeQuery::From, or through a
    // cast of the pointer it gets back.
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* pQueryDesc, ID3D11Query** ppQuery) override;
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc,
                                              ID3D11Predicate** ppPredicate) override;
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc, ID3D11Counter** ppCounter) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT ContextFlags,
                                                    ID3D11DeviceContext** ppDeferredContext) override;
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE hResource, REFIID ReturnedInterface,
                                                 void** ppResource) override;
    // A format missing from m_FormatSupport fails, so a test has to name the formats its code
    // should find usable.
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT Format, UINT* pFormatSupport) override;
    // Without any answers set, 4 samples give 1 level and 8 samples give 0, so code that searches
    // for the highest usable count ends at 4.
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount,
                                                            UINT* pNumQualityLevels) override;
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo) override;
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC* pDesc, D3D11_COUNTER_TYPE* pType,
                                           UINT* pActiveCounters, LPSTR szName, UINT* pNameLength, LPSTR szUnits,
                                           UINT* pUnitsLength, LPSTR szDescription, UINT* pDescriptionLength) override;
    // Zeros for an unset feature read as not supported, so the code takes its plain path unless a
    // test offers more.
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE Feature, void* pFeatureSupportData,
                                                  UINT FeatureSupportDataSize) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT DataSize, const void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* pData) override;
    UINT STDMETHODCALLTYPE GetCreationFlags() override;
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT RaiseFlags) override;
    UINT STDMETHODCALLTYPE GetExceptionMode() override;

protected:
    // Gives up the references on the context and on what was offered. Child objects hold a bare
    // pointer to the device, so their later calls to GetDevice or SetPrivateData must not happen
    // after this.
    ~CFakeD3D11Device() override;

private:
    // Shared by the four state creators, which differ in interface and descriptor. The making
    // comes in as a function, so that the failure switch and the limit can be applied in one place
    // before an object exists; eCall tells which kind is being made.
    HRESULT CreateStateObject(EFakeCall eCall, bool bMakes, const std::function<HRESULT()>& rCreate);
    // Being const it cannot use the map's operator[], so a question leaves no entry behind that
    // would later pass for an answer set by a test.
    UINT    _QualityLevels(DXGI_FORMAT eFormat, UINT uSampleCount) const;

    // Has no start value here, unlike its neighbours; the constructor has to set it before use.
    CFakeD3D11Context*                          m_pContext; // one reference
    // Null means that IDXGIDevice is refused. Setting another one has to release the one held
    // before.
    IDXGIDevice*                                m_pDXGIDevice = nullptr; // one reference
    // Null means no debug layer. The device's own reference lets a test release its queue right
    // after offering it, though it then needs another one to add messages.
    CFakeInfoQueue*                             m_pInfoQueue = nullptr; // one reference, when offered
    // 0 means unlimited, so a new device has no limit.
    UINT                                        m_uStateObjectLimit = 0;
    // One counter for each of the four state kinds. With a limit of 2 the third blend state fails
    // while the first rasterizer state still succeeds.
    UINT                                        m_auStateObjects[4] = {};
    // Shared by the creating methods, the context's Map and the children's SetPrivateData, so
    // their counts and armed failures live in one place and end with the device.
    CFakeFailureSwitch                          m_Switch;
    std::map<DXGI_FORMAT, UINT>                 m_FormatSupport;
    std::map<std::pair<DXGI_FORMAT, UINT>, UINT> m_QualityLevels;
    // Kept as raw bytes because each feature has a struct of its own type and size.
    std::map<D3D11_FEATURE, std::vector<BYTE>>  m_FeatureSupport;
};

} // namespace ko_test
