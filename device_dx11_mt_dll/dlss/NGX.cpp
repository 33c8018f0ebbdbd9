// The NGX layer's entry points. They refuse what a core must never see (no
// start, null arguments, blocks and handles the layer does not hold) with a
// result, so that no call through the export table can crash the process.
#include "dlss/NGX.h"

#include <new>

#include "dlss/NGXCore.h"
#include "dlss/NGXParameters.h"
#include "dlss/NGXReferenceCore.h"

namespace ko_graph_dx11
{

namespace
{

// List node behind each handle given out. The caller only gets the address of the embedded Handle,
// and lookups compare that address, never Id, so a node must not move or be copied while its
// feature lives.
struct NGXLiveHandle
{
    NVSDK_NGX_Handle Handle;
    unsigned int     uFeature; // the core's number
    NGXLiveHandle*   pNext;
};

// The flag lets a null override mean "no core", which a null pointer alone could not tell from
// "nothing overridden".
bool      s_bCoreOverridden = false;
CNGXCore* s_pOverrideCore   = nullptr;

// This and the state below have no lock, so the entry points must be called from one thread at a
// time.
CNGXCore*            s_pStartedCore = nullptr; // non-null between Init and Shutdown
// The device the core was started on and its immediate context; compared
// only, they hold no reference.
ID3D11Device*        s_pStartedDevice  = nullptr;
ID3D11DeviceContext* s_pStartedContext = nullptr;
// Heads of the singly linked lists of what callers currently hold. A block or handle is valid
// exactly as long as it is linked here.
NVSDK_NGX_Parameter* s_pLiveBlocks  = nullptr;
NGXLiveHandle*       s_pLiveHandles = nullptr;
// Shutdown does not reset this, so ids keep counting up across restarts.
unsigned int         s_uNextHandleId = 1;

// Asked anew at each start. A core that is already running stays in s_pStartedCore, whatever is
// installed later.
CNGXCore* InstalledCore()
{
    return s_bCoreOverridden ? s_pOverrideCore : DefaultNGXCore();
}

// Finds the block by comparing addresses, so a pointer from the caller is not dereferenced before
// it is known to be in the list. Null matches nothing, because the loop ends at the null link. The
// returned pointer is the list's own, which is how a const argument yields a writable block.
NVSDK_NGX_Parameter* LiveBlock(const NVSDK_NGX_Parameter* pBlock)
{
    for (NVSDK_NGX_Parameter* p = s_pLiveBlocks; p; p = p->m_pNextLive)
        if (p == pBlock)
            return p;
    return nullptr;
}

// Returns the link that points to the node rather than the node itself, so that ReleaseFeature can
// unlink it without treating the head of the list separately. The pointer is valid only until the
// list changes.
NGXLiveHandle** LiveHandleLink(const NVSDK_NGX_Handle* pHandle)
{
    for (NGXLiveHandle** pp = &s_pLiveHandles; *pp; pp = &(*pp)->pNext)
        if (&(*pp)->Handle == pHandle)
            return pp;
    return nullptr;
}

// The core makes its objects on the device it was started on: a context of
// another device must never reach it. The immediate context of that device
// answers at once; any other context by its device.
bool OnStartedDevice(ID3D11DeviceContext* pContext)
{
    // pContext must not be null. The callers test that earlier in the same || chain, so the order
    // of their conditions matters.
    if (pContext == s_pStartedContext)
        return true;
    ID3D11Device* pDevice = nullptr;
    // GetDevice adds a reference, which has to be given back on each call or the device would
    // never be freed. The comparison afterwards uses only the pointer value.
    pContext->GetDevice(&pDevice);
    if (pDevice)
        pDevice->Release(); // compared only
    return pDevice && pDevice == s_pStartedDevice;
}

// Releases every feature and block, then the core.
void ShutdownLayer()
{
    // Needs a started core, since it calls through s_pStartedCore. Features go first because the
    // core expects none left at its Shutdown. Each node is unlinked before it is deleted, so the
    // head never points to freed memory.
    while (NGXLiveHandle* pHandle = s_pLiveHandles)
    {
        s_pLiveHandles = pHandle->pNext;
        s_pStartedCore->ReleaseFeature(pHandle->uFeature);
        delete pHandle;
    }
    while (NVSDK_NGX_Parameter* pBlock = s_pLiveBlocks)
    {
        s_pLiveBlocks = pBlock->m_pNextLive;
        delete pBlock;
    }
    // The pointer is cleared only after the core's Shutdown; from then on the entry points that
    // need a start answer NotInitialized.
    s_pStartedCore->Shutdown();
    s_pStartedCore    = nullptr;
    s_pStartedDevice  = nullptr;
    s_pStartedContext = nullptr;
}

} // namespace

CNGXCore* DefaultNGXCore()
{
#if defined(KO_NGX_REFERENCE_CORE)
    // Built on the first call and the same object ever after, so its address can be compared with
    // s_pStartedCore.
    static CNGXReferenceCore s_ReferenceCore;
    return &s_ReferenceCore;
#else
    return nullptr;
#endif
}

// m_pPrevious takes InstalledCore() before the body changes the override, so it holds the core in
// force until now, be it the default or an outer override. Overrides may nest, but must end in
// reverse order.
CNGXCoreOverride::CNGXCoreOverride(CNGXCore* pCore)
    : m_pPrevious(InstalledCore()), m_pCore(pCore)
{
    s_bCoreOverridden = true;
    s_pOverrideCore   = pCore;
}

CNGXCoreOverride::~CNGXCoreOverride()
{
    // Without the test for null, an override with no core would match an unstarted layer (null
    // equals null), and ShutdownLayer would call through a null core.
    if (m_pCore && s_pStartedCore == m_pCore)
        ShutdownLayer();
    // The flag stays set. That changes nothing, because m_pPrevious already holds what
    // InstalledCore() answered before, even if that was the default core or null.
    s_pOverrideCore = m_pPrevious;
}

} // namespace ko_graph_dx11

using namespace ko_graph_dx11;

extern "C" {

NVSDK_NGX_Result NVSDK_NGX_D3D11_Init(unsigned long long InApplicationId, const wchar_t* InApplicationDataPath,
                                      ID3D11Device* InDevice, const NVSDK_NGX_FeatureCommonInfo*,
                                      NVSDK_NGX_Version InSDKVersion)
{
    if (!InDevice || !InApplicationDataPath)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    // Checked before the running core is shut down: with no core installed, the call fails and an
    // earlier start stays as it was.
    CNGXCore* pCore = InstalledCore();
    if (!pCore)
        return NVSDK_NGX_Result_FAIL_PlatformError;
    // A second start replaces the first, as a restart would.
    if (s_pStartedCore)
        ShutdownLayer();
    // The earlier start is gone by now, so if this fails the layer is left unstarted and old
    // blocks and handles are invalid.
    NVSDK_NGX_Result eResult = pCore->Init(InApplicationId, InApplicationDataPath, InDevice, InSDKVersion);
    if (NVSDK_NGX_SUCCEED(eResult))
    {
        s_pStartedCore   = pCore;
        s_pStartedDevice = InDevice;
        // GetImmediateContext adds a reference too. It is dropped at once, so the layer does not
        // keep the device alive; the device has to outlive the start.
        InDevice->GetImmediateContext(&s_pStartedContext);
        if (s_pStartedContext)
            s_pStartedContext->Release(); // compared only
    }
    return eResult;
}

NVSDK_NGX_Result NVSDK_NGX_D3D11_Shutdown(void)
{
    if (!s_pStartedCore)
        return NVSDK_NGX_Result_FAIL_NotInitialized;
    ShutdownLayer();
    return NVSDK_NGX_Result_Success;
}

NVSDK_NGX_Result NVSDK_NGX_D3D11_GetCapabilityParameters(NVSDK_NGX_Parameter** OutParameters)
{
    if (!OutParameters)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    if (!s_pStartedCore)
        return NVSDK_NGX_Result_FAIL_NotInitialized;
    // Each call makes a separate block, which lives until DestroyParameters or the next shutdown.
    NVSDK_NGX_Parameter* pBlock = new (std::nothrow) NVSDK_NGX_Parameter;
    if (!pBlock)
        return NVSDK_NGX_Result_Fail;
    s_pStartedCore->GetCapabilities(*pBlock);
    pBlock->m_pNextLive = s_pLiveBlocks;
    s_pLiveBlocks       = pBlock;
    *OutParameters      = pBlock;
    return NVSDK_NGX_Result_Success;
}

NVSDK_NGX_Result NVSDK_NGX_D3D11_DestroyParameters(NVSDK_NGX_Parameter* InParameters)
{
    // Walks the links, so head and middle nodes are removed alike. No start is required: after a
    // shutdown the list is empty and any pointer, like null, gets InvalidParameter.
    for (NVSDK_NGX_Parameter** pp = &s_pLiveBlocks; *pp; pp = &(*pp)->m_pNextLive)
    {
        if (*pp == InParameters)
        {
            *pp = InParameters->m_pNextLive;
            delete InParameters;
            return NVSDK_NGX_Result_Success;
        }
    }
    return NVSDK_NGX_Result_FAIL_InvalidParameter;
}

NVSDK_NGX_Result NVSDK_NGX_D3D11_CreateFeature(ID3D11DeviceContext* InDevCtx, NVSDK_NGX_Feature InFeatureID,
                                               NVSDK_NGX_Parameter* InParameters, NVSDK_NGX_Handle** OutHandle)
{
    if (!s_pStartedCore)
        return NVSDK_NGX_Result_FAIL_NotInitialized;
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameters);
    if (!InDevCtx || !pBlock || !OutHandle || !OnStartedDevice(InDevCtx))
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    // Allocated before the core is called. If memory ran out afterwards, the core would hold a
    // feature that no handle could release.
    NGXLiveHandle* pHandle = new (std::nothrow) NGXLiveHandle;
    if (!pHandle)
        return NVSDK_NGX_Result_Fail;
    unsigned int     uFeature = 0;
    NVSDK_NGX_Result eResult  = s_pStartedCore->CreateFeature(InDevCtx, InFeatureID, *pBlock, &uFeature);
    if (NVSDK_NGX_FAILED(eResult))
    {
        // The node is not linked yet, so deleting it is all the cleanup needed, and *OutHandle
        // stays untouched.
        delete pHandle;
        return eResult;
    }
    pHandle->Handle.Id = s_uNextHandleId++;
    pHandle->uFeature  = uFeature;
    pHandle->pNext     = s_pLiveHandles;
    s_pLiveHandles     = pHandle;
    *OutHandle         = &pHandle->Handle;
    return eResult;
}

NVSDK_NGX_Result NVSDK_NGX_D3D11_EvaluateFeature_C(ID3D11DeviceContext* InDevCtx,
                                                   const NVSDK_NGX_Handle* InFeatureHandle,
                                                   const NVSDK_NGX_Parameter* InParameters,
                                                   PFN_NVSDK_NGX_ProgressCallback_C InCallback)
{
    if (!s_pStartedCore)
        return NVSDK_NGX_Result_FAIL_NotInitialized;
    // The handle is looked up before the other arguments are checked, so a bad handle answers
    // FeatureNotFound even if the context or block is wrong too.
    NGXLiveHandle** ppHandle = LiveHandleLink(InFeatureHandle);
    if (!ppHandle)
        return NVSDK_NGX_Result_FAIL_FeatureNotFound;
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameters);
    if (!InDevCtx || !pBlock || !OnStartedDevice(InDevCtx))
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    NVSDK_NGX_Result eResult = s_pStartedCore->EvaluateFeature(InDevCtx, (*ppHandle)->uFeature, *pBlock);
    // The evaluation is recorded in one go: the only progress is its end.
    if (InCallback)
    {
        // The callback needs somewhere to write its answer, but the value is not read: the core's
        // call has already returned. It also runs when the evaluation failed, so the returned
        // result is what tells success.
        bool bCancel = false;
        InCallback(1.0f, &bCancel);
    }
    return eResult;
}

NVSDK_NGX_Result NVSDK_NGX_D3D11_ReleaseFeature(NVSDK_NGX_Handle* InHandle)
{
    if (!s_pStartedCore)
        return NVSDK_NGX_Result_FAIL_NotInitialized;
    NGXLiveHandle** ppHandle = LiveHandleLink(InHandle);
    if (!ppHandle)
        return NVSDK_NGX_Result_FAIL_FeatureNotFound;
    // Unlinked first and deleted whatever the core answers, so the handle is invalid after this
    // call even when a failure is returned.
    NGXLiveHandle* pHandle = *ppHandle;
    *ppHandle              = pHandle->pNext;
    NVSDK_NGX_Result eResult = s_pStartedCore->ReleaseFeature(pHandle->uFeature);
    delete pHandle;
    return eResult;
}

// The setters return nothing, so a block that is not live is silently ignored.
void NVSDK_NGX_Parameter_SetUI(NVSDK_NGX_Parameter* InParameter, const char* InName, unsigned int InValue)
{
    if (NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter))
        pBlock->SetUI(InName, InValue);
}

void NVSDK_NGX_Parameter_SetI(NVSDK_NGX_Parameter* InParameter, const char* InName, int InValue)
{
    if (NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter))
        pBlock->SetI(InName, InValue);
}

void NVSDK_NGX_Parameter_SetF(NVSDK_NGX_Parameter* InParameter, const char* InName, float InValue)
{
    if (NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter))
        pBlock->SetF(InName, InValue);
}

void NVSDK_NGX_Parameter_SetD(NVSDK_NGX_Parameter* InParameter, const char* InName, double InValue)
{
    if (NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter))
        pBlock->SetD(InName, InValue);
}

void NVSDK_NGX_Parameter_SetD3d11Resource(NVSDK_NGX_Parameter* InParameter, const char* InName,
                                          ID3D11Resource* InValue)
{
    if (NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter))
        pBlock->SetResource(InName, InValue);
}

// In the getters, InvalidParameter can mean a block that is not live as well as an argument the
// block itself refuses. *OutValue is not written for a block that is not live.
NVSDK_NGX_Result NVSDK_NGX_Parameter_GetUI(NVSDK_NGX_Parameter* InParameter, const char* InName,
                                           unsigned int* OutValue)
{
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter);
    return pBlock ? pBlock->GetUI(InName, OutValue) : NVSDK_NGX_Result_FAIL_InvalidParameter;
}

NVSDK_NGX_Result NVSDK_NGX_Parameter_GetI(NVSDK_NGX_Parameter* InParameter, const char* InName, int* OutValue)
{
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter);
    return pBlock ? pBlock->GetI(InName, OutValue) : NVSDK_NGX_Result_FAIL_InvalidParameter;
}

NVSDK_NGX_Result NVSDK_NGX_Parameter_GetF(NVSDK_NGX_Parameter* InParameter, const char* InName, float* OutValue)
{
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter);
    return pBlock ? pBlock->GetF(InName, OutValue) : NVSDK_NGX_Result_FAIL_InvalidParameter;
}

NVSDK_NGX_Result NVSDK_NGX_Parameter_GetD(NVSDK_NGX_Parameter* InParameter, const char* InName, double* OutValue)
{
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter);
    return pBlock ? pBlock->GetD(InName, OutValue) : NVSDK_NGX_Result_FAIL_InvalidParameter;
}

NVSDK_NGX_Result NVSDK_NGX_Parameter_GetD3d11Resource(NVSDK_NGX_Parameter* InParameter, const char* InName,
                                                      ID3D11Resource** OutValue)
{
    NVSDK_NGX_Parameter* pBlock = LiveBlock(InParameter);
    return pBlock ? pBlock->GetResource(InName, OutValue) : NVSDK_NGX_Result_FAIL_InvalidParameter;
}

} // extern "C"
