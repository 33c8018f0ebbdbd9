/*
 * Plays seeded random calls against the Direct3D 11 render device as a host would, and stops at
 * the first failure. RandomCalls turns a seed into slots with raw words, CRandomHost::Run plays
 * them, and ShrinkCalls cuts a failing list down. The words become arguments only when a call is
 * made, together with what the host remembers of earlier results. At intervals a sanity frame
 * checks that a triangle still reaches a target, and a checkpoint ends the device objects and
 * compares reference counts with the start. A CHostWatchdog has to live around the run if a hang
 * or a crash is to name its call.
 */
#include "harness/RandomHost.h"

#include "harness/FaultText.h"

#include <d3dcompiler.h>
#include <psapi.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "diagnostics/Log.h"
#include "dlss/NGXCore.h"
#include "dlss/NGXReferenceCore.h"
#include "fakes/FakeUnknown.h"
#include "harness/GuardedBuffer.h"
#include "harness/HostImage.h"
#include "harness/LogFiles.h"
#include "harness/SoakLoop.h"
#include "harness/TestDevice.h"
#include "harness/TestShaders.h"
#include "harness/TestWindow.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;

namespace ko_test
{

namespace
{

// --- the slots and how often a host calls them --------------------------------

struct SlotInfo
{
    const char* pszName;
    // How many entries the slot gets in the table that RandomCalls draws from. A weight of 30
    // comes up about thirty times as often as a weight of 1, and a weight of 0 is not drawn.
    UINT        uWeight;
};

// Index = slot; the host's steps from HOST_RESIZE_WINDOW on.
const SlotInfo s_aSlots[71] = {
    {"destructor", 0},          {"ReturnOne", 1},           {"GetHWnd", 1},
    {"Init", 1},                {"UnInit", 1},              {"CreateDevice", 8},
    {"DestroyDevice", 4},       {"ResetDevice", 6},         {"SaveRenderTargetToImage", 6},
    {"SetRenderState", 30},     {"SetSamplerState", 20},    {"Clear", 12},
    {"DrawPrimitive", 16},      {"DrawIndexedPrimitive", 16}, {"DrawPrimitiveInstanced", 8},
    {"DrawIndexedPrimitiveInstanced", 8}, {"DrawViewportPrimitive", 8}, {"SetViewport", 8},
    {"SetVertexShaderConstantF", 14}, {"SetPixelShaderConstantF", 14}, {"CreateVertexBuffer", 14},
    {"CreateIndexBuffer", 12},  {"ReleaseVertexBuffer", 8}, {"ReleaseIndexBuffer", 8},
    {"HwSetStreamSource", 16},  {"SetIndices", 14},         {"LockVertexBuffer", 10},
    {"UnlockVertexBuffer", 9},  {"LockIndexBuffer", 8},     {"UnlockIndexBuffer", 7},
    {"CreateVertexShader", 8},  {"CreatePixelShader", 8},   {"ReleaseVertexShader", 5},
    {"ReleasePixelShader", 5},  {"SetVertexShader", 12},    {"SetPixelShader", 12},
    {"CreateTextureByMem", 10}, {"CreateTextureDynamic", 6}, {"CreateTextureRenderTarget", 8},
    {"CreateTextureINTZ", 4},   {"CreateTextureRandom", 3}, {"CreateTextureDepthStencil", 4},
    {"SetTexture", 14},         {"ReleaseTexture", 10},     {"SetRenderTarget", 12},
    {"UpdateDynamicTexture", 6}, {"NoOperation", 1},        {"CreateVertexDeclaration", 8},
    {"ReleaseVertexDeclaration", 5}, {"SetVertexDeclaration", 12}, {"GetAdapterInfo", 2},
    {"BeginFrame", 10},         {"EndFrame", 10},           {"IsOccluded", 2},
    {"GetDisplayMode", 2},      {"GetVideoMemorySize", 1},  {"IsPreferredAdapter", 1},
    {"SetNotify", 2},           {"ReflectShader", 4},       {"ReleaseShaderReflection", 3},
    {"ReleaseShaderBlob", 3},   {"AssembleShader", 1},      {"CompileShader", 5},
    {"ReflectShaderConstants", 4}, {"IsDLSSAvailable", 3},  {"CreateDLSS", 3},
    {"QueryOptimalSettings", 3}, {"CreateDLSSFeature", 4},  {"EvaluateDLSS", 5},
    {"ReleaseDLSSFeature", 3},  {"ReleaseDLSS", 2},
};
// Indexed by the step minus HOST_RESIZE_WINDOW, in the order of the enum. The size follows the
// enum, so a step added there without a line here gets a null name and weight 0.
const SlotInfo s_aHostSteps[HOST_STEP_END - HOST_RESIZE_WINDOW] = {
    {"host: resize the window", 3}, {"host: depth-texture answer", 2}, {"host: give back blobs", 2}};

// IDs the random calls name: a few per table, so that calls meet taken,
// released and unknown IDs, plus 0 and now and then the host's depth texture
// (released while the device still holds its view).
const UINT POOL_IDS = 5;
// Lies outside 1 to POOL_IDS, but PoolId hands it to creating calls as well. An object can
// therefore exist under it, and _EndDevice has to release it by name.
const UINT ID_UNKNOWN = 77;
// The host's own: the depth texture it makes on request, and the sanity
// frame's objects, which no random call names.
const UINT ID_DEPTH  = 0x7001;
// One number serves the frame's two shaders, declaration, vertex buffer and target, since each
// kind of object has its own IDs.
const UINT ID_SANITY = 0x5A00;
// The side of the sanity target in texels. _SanityReadBack looks at texels two in from the
// corners, so a much smaller target would put them on the triangle's edge.
const UINT SANITY_SIZE = 16;
// Written to the device's log where a sanity frame begins.
const char* const s_pszSanityMark = "random host: sanity frame after ";

// Of sixteen picks, twelve spread over 1 to 5 and the last four are the special ones. A word of
// 0x1B gives pick 11 and so ID 1 + 11 % 5 = 2. ID 1 comes up most, in four picks of sixteen, so
// calls often meet on the same object.
UINT PoolId(UINT uWord)
{
    const UINT uPick = uWord % 16;
    if (uPick < 12)
        return 1 + uPick % POOL_IDS;
    return uPick == 12 ? 0 : uPick == 13 ? ID_UNKNOWN : uPick == 14 ? ID_DEPTH : 1;
}

// Picks from a table by a word.
template <typename T, size_t N>
T Pick(const T (&aValues)[N], UINT uWord)
{
    // The remainder makes the tables work as weights: a value listed twice comes up about twice as
    // often as one listed once.
    return aValues[uWord % N];
}

// Each byte within byTolerance: the host's own check, without the test framework.
bool BytesMatch(DWORD dwActual, DWORD dwExpected, BYTE byTolerance)
{
    for (UINT uShift = 0; uShift < 32; uShift += 8)
    {
        // Both bytes become int before the subtraction, so 0x00 against 0xFF gives -255 and does
        // not wrap. With a tolerance of 2, 0xFD against 0xFF passes and 0xFC fails.
        const int nDelta = (int)((dwActual >> uShift) & 0xFF) - (int)((dwExpected >> uShift) & 0xFF);
        if (nDelta > byTolerance || -nDelta > byTolerance)
            return false;
    }
    return true;
}

// --- the call being made, for the watchdog and the fault filter -----------------

char              s_szCurrent[640] = "";
// Atomic because the calling thread writes it and the watchdog thread reads it. _Note fills
// s_szCurrent before it stores the start here, so a start that the watchdog sees comes with its
// text.
std::atomic<DWORD> s_dwCallStart(0);
// Written before the watchdog thread is created and not changed while it runs, so it needs no
// atomic.
UINT              s_uWatchSeconds = 0;
HANDLE            s_hWatchdog     = nullptr;
// The thread runs for as long as this is true. ~CHostWatchdog clears it and then waits for the
// thread to notice.
std::atomic<bool> s_bWatching(false);
LPTOP_LEVEL_EXCEPTION_FILTER s_pfnOuterFilter = nullptr; // the test process's own, put back at the end

// Ending the process this way runs no destructors and flushes no streams, hence the two flushes
// before it. The exit code tells the caller the kind of end: 3 for a hang, 4 for a fault.
void ReportAndEnd(const char* pszWhat, UINT uExitCode)
{
    fprintf(stderr, "random host: %s during: %s\n", pszWhat, s_szCurrent);
    fflush(stderr);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), uExitCode);
}

DWORD WINAPI WatchdogThread(void*)
{
    while (s_bWatching)
    {
        // The poll interval is also the longest delay on both ends: a hang is noticed up to 250 ms
        // after its limit, and the destructor may wait that long for the thread.
        Sleep(250);
        // Copied once, since _Done can set the start to 0 between the test and the subtraction.
        // The difference from 0 would then look like a very long call.
        const DWORD dwStart = s_dwCallStart;
        // Signed: the start is stored with its low bit set (0 means idle).
        if (dwStart && (LONG)(GetTickCount() - dwStart) > (LONG)(s_uWatchSeconds * 1000))
        {
            char szWhat[64];
            snprintf(szWhat, sizeof(szWhat), "a hang (one call over %u s)", s_uWatchSeconds);
            ReportAndEnd(szWhat, 3);
        }
    }
    return 0;
}

// Runs on the faulting thread, so it keeps to buffers on the stack. szWhat is 32 bytes larger than
// szFault, which leaves room for the words put around it. ReportAndEnd ends the process, so the
// return value only satisfies the signature.
LONG WINAPI FaultFilter(EXCEPTION_POINTERS* pInfo)
{
    char szFault[MAX_PATH + 128];
    char szWhat[MAX_PATH + 160];
    FaultText(pInfo, szFault, sizeof(szFault));
    snprintf(szWhat, sizeof(szWhat), "a fault (%s)", szFault);
    ReportAndEnd(szWhat, 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Shared by the hosts of the process and kept until ReleaseSecondD3DDevice, so that a new
// CRandomHost does not have to make another one.
ID3D11Device*        s_pSecondDevice  = nullptr;
ID3D11DeviceContext* s_pSecondContext = nullptr;

// Makes the device on first use and then returns the same pointer, without a reference for the
// caller. After a failure the pointer stays null, and the next call tries again.
ID3D11Device* SecondD3DDevice()
{
    if (!s_pSecondDevice)
    {
        D3D_FEATURE_LEVEL eLevel = D3D_FEATURE_LEVEL_11_0;
        // Feature level 11_0 is the only one offered, so a machine below it gets no second device.
        // The runs then use the first device object alone.
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &eLevel, 1, D3D11_SDK_VERSION,
                                     &s_pSecondDevice, nullptr, &s_pSecondContext)))
            s_pSecondDevice = nullptr;
    }
    return s_pSecondDevice;
}

// --- shaders the host brings --------------------------------------------------

const char* const s_pszPositionVS = "float4 main(float4 vPos : POSITION) : SV_Position { return vPos; }\n";
const char* const s_pszColorVS =
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main(float4 vPos : POSITION, float4 vColor : COLOR0) { VOut o; o.vPos = vPos; o.vColor = vColor; return o; }\n";
// Gives back the first constant register, which is why the sanity frame can choose its colour with
// a single SetPixelShaderConstantF at register 0.
const char* const s_pszConstantPS =
    "cbuffer c : register(b0) { float4 vColor; };\n"
    "float4 main() : SV_Target { return vColor; }\n";
const char* const s_pszColorPS =
    "float4 main(float4 vPos : SV_Position, float4 vColor : COLOR0) : SV_Target { return vColor; }\n";

// Sources CompileShader is given: valid, wrong, empty, with an include.
const char* const s_apszSources[] = {
    s_pszPositionVS, s_pszConstantPS, s_pszColorVS, "float4 main( : SV_Target { return 1; }\n", "",
    "#include \"common.h\"\nfloat4 main() : SV_Target { return COMMON; }\n",
};
// Picked independently of the source, so a vertex shader also gets compiled as a pixel shader. The
// last three are an unknown profile, an empty one and none at all.
const char* const s_apszProfiles[] = {"vs_4_0", "ps_4_0", "vs_5_0", "ps_5_0", "xx_9_9", "", nullptr};

// Knows the one file that the include source asks for and refuses every other name. The text is
// static, so the caller has nothing to free, and the size leaves out the terminating zero.
bool HostInclude(const char* pszFileName, const void** ppData, UINT* puBytes)
{
    static const char s_szCommon[] = "#define COMMON float4(1, 0, 1, 1)\n";
    if (!pszFileName || strcmp(pszFileName, "common.h") != 0 || !ppData || !puBytes)
        return false;
    *ppData  = s_szCommon;
    *puBytes = (UINT)strlen(s_szCommon);
    return true;
}

// Folds the name into 64 bits, one byte at a time: xor, then multiply, with unsigned wrap-around.
// The order of the bytes matters, and a null or empty name gives the start value.
// _ReflectConstants hands it to the device as the host's way of naming parameters.
unsigned long long HostNameKey(const char* pszName)
{
    unsigned long long uHash = 1469598103934665603ull;
    for (; pszName && *pszName; ++pszName)
        uHash = (uHash ^ (unsigned char)*pszName) * 1099511628211ull;
    return uHash;
}

// Copies the bytecode out so that the blob can go at once. A failed compile gives an empty vector
// and no message, and Run refuses to start when one of the two shaders of the sanity frame is
// empty.
std::vector<BYTE> Compile(const char* pszSource, const char* pszProfile)
{
    ID3DBlob*         pCode = nullptr;
    std::vector<BYTE> Code;
    if (SUCCEEDED(D3DCompile(pszSource, strlen(pszSource), "host", nullptr, nullptr, "main", pszProfile, 0, 0, &pCode,
                             nullptr)) &&
        pCode)
        Code.assign((const BYTE*)pCode->GetBufferPointer(), (const BYTE*)pCode->GetBufferPointer() + pCode->GetBufferSize());
    KO_RELEASE(pCode);
    return Code;
}

// How the host answers CreateDepthTexture.
enum EDepthMode
{
    DEPTH_INTZ,      // an INTZ texture of the size asked
    DEPTH_NONE,      // leaves the ID at 0
    DEPTH_NO_VIEW,   // a render target: no depth view
};

// The host's side of the notifications. CreateDepthTexture is the one that acts, and it calls back
// into the device that is asking, in the middle of that device's own call. The others are empty
// because the host keeps its records from the results of its calls.
class CHostNotify final : public CRenderDeviceNotify
{
public:
#if !defined(_MSC_VER)
    // The object is a member of CHostDevice and not a heap block, so nothing is freed here.
    void* ScalarDeletingDestructor(unsigned int) override { return this; }
#endif
    void OnDeviceCreated() override {}
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override
    {
        if (!m_pDevice || !puResId)
            return;
        // Every request uses the same ID, so the previous answer goes first. This also happens
        // when the mode then leaves puResId as it was.
        m_pDevice->ReleaseTexture(ID_DEPTH);
        if (m_eMode == DEPTH_INTZ && m_pDevice->CreateTextureINTZ(ID_DEPTH, uWidth, uHeight))
            *puResId = ID_DEPTH;
        else if (m_eMode == DEPTH_NO_VIEW &&
                 m_pDevice->CreateTextureRenderTarget(ID_DEPTH, TEXTURE_FORMAT_R8G8B8A8, uWidth, uHeight, false, false))
            *puResId = ID_DEPTH;
    }
    void OnDeviceReset(UINT, UINT, UINT, UINT, UINT) override {}
    void OnDeviceLost() override {}
    void OnDeviceDestroyed() override {}
    void OnDeviceCaps(const DeviceCaps*, UINT) override {}

    // Set by _MakeDevice before it registers this object. While it is null, a request for a depth
    // texture stays unanswered.
    CRenderDeviceD3D11* m_pDevice = nullptr;
    // Changed by the HOST_DEPTH_MODE step. _MakeDevice and the sanity frame put it back to
    // DEPTH_INTZ, so the frame always gets a usable depth texture offered.
    EDepthMode          m_eMode   = DEPTH_INTZ;
};

// What the host knows of one device object: what it made, by its results.
struct CHostDevice
{
    // Null while the host has no device object here: before _MakeDevice, after _EndDevice, and for
    // a second device that was not asked for or could not be made.
    std::unique_ptr<CTestDevice> pDevice;
    // Not owned. It stays set when the device object ends, so that _MakeDevice can build the next
    // one on it. With fakes it stays null.
    ID3D11Device*                pD3DDevice = nullptr;
    CHostNotify                  Notify;
    // Random calls keep going to an ended object on purpose. The next sanity frame or checkpoint
    // replaces it.
    bool                         bEnded     = false; // UnInit was called
    bool                         bWindow    = false; // the last CreateDevice succeeded, no DestroyDevice since
    bool                         bLost      = false; // the last ResetDevice failed
    // Written after a creation that succeeded and erased on release. Without an entry the host
    // does not write into a locked buffer, since it would not know where the buffer ends.
    std::map<UINT, UINT>         VertexBytes, IndexBytes; // ID -> size, for the lock writes
    std::map<UINT, SIZE>         DynamicTextures;          // ID -> size, for UpdateDynamicTexture
    // Lets SaveRenderTargetToImage be called with an image of the right size. Without an entry the
    // host assumes 64x64, the window's starting size.
    std::map<UINT, SIZE>         TargetSizes;              // ID -> size of colour targets
    UINT                         uBoundTarget = 0;         // the colour target last bound (0: none known)

    CRenderDeviceD3D11& operator*() { return **pDevice; }
    CRenderDeviceD3D11* operator->() { return pDevice->Get(); }
};

} // namespace

// --- calls ---------------------------------------------------------------------

const char* SlotName(unsigned uSlot)
{
    // Numbers between the last slot and HOST_RESIZE_WINDOW belong to neither table and read as
    // "?".
    if (uSlot < 71)
        return s_aSlots[uSlot].pszName;
    if (uSlot >= HOST_RESIZE_WINDOW && uSlot < HOST_STEP_END)
        return s_aHostSteps[uSlot - HOST_RESIZE_WINDOW].pszName;
    return "?";
}

std::string HostCallText(const HostCall& rCall)
{
    char szText[160];
    snprintf(szText, sizeof(szText), "%u %08x %08x %08x %08x %08x %08x (%s)", rCall.uSlot, rCall.auWord[0],
             rCall.auWord[1], rCall.auWord[2], rCall.auWord[3], rCall.auWord[4], rCall.auWord[5],
             SlotName(rCall.uSlot));
    return szText;
}

// KO_RANDOM_HOST_SKIP: slots (and host steps) left out of the lists, comma
// separated, for finding which calls a growth or a fault comes with.
bool SkippedSlot(unsigned uSlot)
{
    // Read afresh for each slot, which is cheap enough because it happens only while RandomCalls
    // builds its table.
    const char* pszSkip = getenv("KO_RANDOM_HOST_SKIP");
    for (const char* p = pszSkip; p && *p;)
    {
        char*          pEnd   = nullptr;
        const unsigned uValue = (unsigned)strtoul(p, &pEnd, 10);
        // No digits here, so the rest of the list is ignored: "13,x,14" leaves out slot 13 alone.
        if (pEnd == p)
            break;
        if (uValue == uSlot)
            return true;
        // Steps over one comma. Without one, parsing goes on at the next character, so "13 14"
        // works too because strtoul skips the blank.
        p = *pEnd == ',' ? pEnd + 1 : pEnd;
    }
    return false;
}

// Writes each slot into a table as many times as its weight and then draws from the table. The
// generator's sequence is fixed by the C++ standard and the draw uses a plain remainder, not a
// library distribution, so a seed gives the same list everywhere. A longer list begins with the
// shorter one of the same seed. Changing a weight or the skip list changes the calls of every
// seed.
std::vector<HostCall> RandomCalls(UINT uSeed, UINT uCount)
{
    std::vector<unsigned short> Table;
    for (unsigned short uSlot = 1; uSlot < 71; ++uSlot)
        if (!SkippedSlot(uSlot))
            Table.insert(Table.end(), s_aSlots[uSlot].uWeight, uSlot);
    for (unsigned short uStep = HOST_RESIZE_WINDOW; uStep < HOST_STEP_END; ++uStep)
        if (!SkippedSlot(uStep))
            Table.insert(Table.end(), s_aHostSteps[uStep - HOST_RESIZE_WINDOW].uWeight, uStep);
    std::mt19937          Random(uSeed);
    std::vector<HostCall> Calls(uCount);
    for (HostCall& rCall : Calls)
    {
        // Every call draws all its words, whether its slot uses them or not. Changing how one slot
        // reads its words therefore leaves the rest of the list as it was.
        rCall.uSlot = Table[Random() % Table.size()];
        for (UINT& ruWord : rCall.auWord)
            ruWord = (UINT)Random();
    }
    return Calls;
}

// Leaves out chunk after chunk and keeps each shorter list for which bFails is still true. Eight
// calls are tried in chunks of 4, then 2, then 1. The full list itself is not tested, so the
// caller has to pass one that fails. Each chunk size gets one pass, so the result is short but not
// always the shortest. An empty list is not tried, and a list of one call comes back as it is.
std::vector<HostCall> ShrinkCalls(const std::vector<HostCall>& rCalls,
                                  const std::function<bool(const std::vector<HostCall>&)>& bFails)
{
    std::vector<HostCall> Calls = rCalls;
    for (size_t uChunk = Calls.size() / 2; uChunk >= 1; uChunk /= 2)
    {
        // Each chunk in turn, from the end: later calls depend on earlier ones
        // more often than the other way round.
        for (size_t uEnd = Calls.size(); uEnd > 0;)
        {
            // The last chunk of a pass may be smaller: five calls in chunks of 2 are cut as [3,5),
            // [1,3) and [0,1).
            const size_t uBegin = uEnd > uChunk ? uEnd - uChunk : 0;
            std::vector<HostCall> Fewer(Calls.begin(), Calls.begin() + uBegin);
            Fewer.insert(Fewer.end(), Calls.begin() + uEnd, Calls.end());
            if (!Fewer.empty() && bFails(Fewer))
                Calls.swap(Fewer);
            // Holds whether or not the chunk was dropped: everything before uBegin is the same in
            // both lists, so the walk goes on from there.
            uEnd = uBegin;
        }
        if (uChunk == 1)
            break;
    }
    return Calls;
}

// The limit and the flag are set before the thread starts, because it reads both at once. The
// state is shared by the whole process, so only one watchdog may exist at a time: a second would
// overwrite the thread handle and the saved filter.
CHostWatchdog::CHostWatchdog(UINT uSeconds)
{
    s_uWatchSeconds = uSeconds;
    s_bWatching     = true;
    s_hWatchdog     = CreateThread(nullptr, 0, WatchdogThread, nullptr, 0, nullptr);
    s_pfnOuterFilter = SetUnhandledExceptionFilter(FaultFilter);
}

// Stops the thread before anything else, so that no report can come from a watchdog whose owner is
// gone, and then puts the earlier exception filter back. It waits without a limit, but the thread
// looks at the flag after each sleep.
CHostWatchdog::~CHostWatchdog()
{
    s_bWatching = false;
    if (s_hWatchdog)
    {
        WaitForSingleObject(s_hWatchdog, INFINITE);
        CloseHandle(s_hWatchdog);
    }
    s_hWatchdog = nullptr;
    SetUnhandledExceptionFilter(s_pfnOuterFilter);
    s_pfnOuterFilter = nullptr;
}

// Does nothing when no second device was made. ClearState comes first because a context keeps
// references on what is bound to it. A CRandomHost stores the device pointer without a reference,
// so call this only when no host that uses it is left.
void ReleaseSecondD3DDevice()
{
    if (s_pSecondContext)
    {
        s_pSecondContext->ClearState();
        s_pSecondContext->Release();
    }
    KO_RELEASE(s_pSecondDevice);
    s_pSecondContext = nullptr;
}

// --- the host ------------------------------------------------------------------

class CRandomHost::CImpl
{
public:
    // Prepares what all runs of this host share: the window, the compiled shaders, the core
    // override and the starting counts. Device objects are made later, by Run.
    explicit CImpl(const RandomHostOptions& rOptions) : m_Options(rOptions), m_Window(64, 64, true)
    {
        m_PositionVS = Compile(s_pszPositionVS, "vs_4_0");
        m_ColorVS    = Compile(s_pszColorVS, "vs_4_0");
        m_QuadVS     = Compile(g_pszQuadVS, "vs_4_0");
        m_ConstantPS = Compile(s_pszConstantPS, "ps_4_0");
        m_ColorPS    = Compile(s_pszColorPS, "ps_4_0");
        // An override is installed in both cases, with the host's own core or with null, and
        // before any device object exists.
        if (m_Options.bReferenceCore)
            m_pOverride.reset(new CNGXCoreOverride(&m_Core));
        else
            m_pOverride.reset(new CNGXCoreOverride(nullptr));
        if (m_Options.pszCallLog)
            m_pCallLog = fopen(m_Options.pszCallLog, "w");
        if (!m_Options.bFakes)
        {
            m_aDevices[0].pD3DDevice = SharedD3DDevice();
            m_aDevices[1].pD3DDevice = m_Options.bSecondDevice ? SecondD3DDevice() : nullptr;
        }
        // The baseline for every checkpoint. It is taken after the Direct3D devices are there and
        // before the host makes anything on them, so whatever is above it later came from the
        // host.
        m_uBaseRefs   = _DeviceRefs();
        m_nBaseFakes  = FakeObjectsAlive();
    }
    // The device objects end while the override is still in place, because their DLSS release
    // calls may still need the core behind it.
    ~CImpl()
    {
        _GiveBackAll();
        m_pOverride.reset();
        if (m_pCallLog)
            fclose(m_pCallLog);
    }

    // Makes the device objects, plays the list and stops at the first failure. A run is repeatable
    // as long as the host's options and the list are the same. With no Direct3D device or no
    // compiler it reports a failure without making a call.
    RandomRun Run(const std::vector<HostCall>& rCalls)
    {
        // Starts from an empty result, so one host can play several lists. The baseline stays the
        // one from the constructor.
        m_Run           = RandomRun();
        m_Run.SlotCalls.assign(71, 0);
        if ((!m_Options.bFakes && !m_aDevices[0].pD3DDevice) || m_PositionVS.empty() || m_ConstantPS.empty())
        {
            m_Run.sFailure = "no Direct3D 11 device or no compiler";
            return m_Run;
        }
        for (CHostDevice& rDevice : m_aDevices)
            _MakeDevice(rDevice);
        // The call is counted before the checks, so an interval of 100 checks after calls 100, 200
        // and so on. Both intervals are divisors and must not be 0. The sanity frame comes before
        // the checkpoint, since the checkpoint ends the very object that the frame should judge.
        for (size_t i = 0; i < rCalls.size() && m_Run.sFailure.empty(); ++i)
        {
            _Call(rCalls[i]);
            ++m_Run.uCalls;
            if (m_Run.sFailure.empty() && m_Run.uCalls % m_Options.uSanityEvery == 0)
                _SanityFrame();
            if (m_Run.sFailure.empty() && m_Run.uCalls % m_Options.uCheckpointEvery == 0)
                _Checkpoint();
        }
        if (m_Run.sFailure.empty())
            _SanityFrame();
        // Skipped when the loop has just done one: 200 calls at an interval of 100 need no further
        // checkpoint, while 250 calls get one more at the end.
        if (m_Run.sFailure.empty() && m_Run.uCalls % m_Options.uCheckpointEvery != 0)
            _Checkpoint();
        // Also needed after a checkpoint, which makes new device objects, and after a failure,
        // which leaves the old ones.
        _GiveBackAll();
        return m_Run;
    }

private:
    // --- bookkeeping ------------------------------------------------------------

    ULONG _DeviceRefs()
    {
        // The shared device counts the real device behind it too: what the
        // device objects make holds the real one.
        ULONG uRefs = m_aDevices[0].pD3DDevice ? SharedD3DDeviceRefs() : 0;
        // Both counts go into one sum, so a checkpoint tells that a reference is left over but not
        // on which device. With fakes both pointers are null and the sum is 0.
        if (m_aDevices[1].pD3DDevice)
            uRefs += RefCount(m_aDevices[1].pD3DDevice);
        return uRefs;
    }

    // The first failure wins, since later ones are often its consequences. Run sees the text and
    // stops.
    void _Fail(const char* pszFormat, ...)
    {
        if (!m_Run.sFailure.empty())
            return;
        char    szText[8192];
        va_list Args;
        va_start(Args, pszFormat);
        vsnprintf(szText, sizeof(szText), pszFormat, Args);
        va_end(Args);
        m_Run.sFailure  = szText;
        // During a call uCalls does not include that call yet. A failure in the sixth call gives
        // 5, its index in the list, while one in the check after the sixth call gives 6.
        m_Run.uFailedAt = m_Run.uCalls;
    }

    // Names the call about to run: the call log, the watchdog.
    void _Note(const char* pszFormat, ...)
    {
        char    szText[512];
        va_list Args;
        va_start(Args, pszFormat);
        vsnprintf(szText, sizeof(szText), pszFormat, Args);
        va_end(Args);
        // The number is the index of the call in the list, the same as uFailedAt gives for a
        // failing call.
        snprintf(s_szCurrent, sizeof(s_szCurrent), "call %u: %s", m_Run.uCalls, szText);
        if (m_pCallLog)
        {
            fprintf(m_pCallLog, "%s\n", s_szCurrent);
            // Flushed line by line, so that the log ends with the guilty call even when the
            // process dies in it.
            fflush(m_pCallLog);
        }
        // Stored last, so that writing the text and the log does not count as part of the call.
        // The low bit keeps a tick count of 0 from reading as idle.
        s_dwCallStart = GetTickCount() | 1;
    }
    void _Done() { s_dwCallStart = 0; }

    // Does nothing when the device object exists already, so Run, _Checkpoint and _Call can use it
    // freely. It also returns without one when there is nothing to build on, and callers have to
    // look at pDevice.
    void _MakeDevice(CHostDevice& rDevice)
    {
        if (rDevice.pDevice)
            return;
        if (m_Options.bFakes)
        {
            // A fake device of its own each time: no window side can be made on it.
            if (&rDevice != m_aDevices && !m_Options.bSecondDevice)
                return;
            rDevice.pDevice.reset(new CTestDevice(CTestDevice::Fake));
        }
        else if (rDevice.pD3DDevice)
            rDevice.pDevice.reset(new CTestDevice(rDevice.pD3DDevice));
        else
            return;
        CRenderDeviceD3D11& d = *rDevice;
        // As after the host's pre-initialisation.
        d.m_pDriverList = new CDriverList;
        d.m_pDriverList->Enumerate();
        d._SelectDriver();
        rDevice.Notify.m_pDevice = rDevice.pDevice->Get();
        rDevice.Notify.m_eMode   = DEPTH_INTZ;
        d.SetNotify(&rDevice.Notify);
        // The CHostDevice is reused for each new object, so the flags of the last one have to go.
        // The size tables were emptied by _EndDevice.
        rDevice.bEnded = rDevice.bWindow = rDevice.bLost = false;
    }

    // Everything the host made on the device object goes back, then the
    // object ends as a host ends it: DLSS, window side, UnInit.
    void _EndDevice(CHostDevice& rDevice)
    {
        if (!rDevice.pDevice)
            return;
        CRenderDeviceD3D11& d = *rDevice;
        _Note("give back everything and end device object %d", (int)(&rDevice - m_aDevices));
        // ID 0 is included, since PoolId gives it to creations as well. Together with the three
        // IDs below this covers everything that a call or the host itself can have named.
        for (UINT uId = 0; uId <= POOL_IDS; ++uId)
            _ReleaseId(d, uId);
        for (UINT uId : {ID_UNKNOWN, ID_DEPTH, ID_SANITY})
            _ReleaseId(d, uId);
        d.ReleaseDLSSFeature();
        d.ReleaseDLSS();
        d.DestroyDevice();
        d.UnInit();
        // The device object goes before the records about it. pD3DDevice is left alone, so that
        // _MakeDevice can build on it again.
        rDevice.pDevice.reset();
        rDevice.VertexBytes.clear();
        rDevice.IndexBytes.clear();
        rDevice.DynamicTextures.clear();
        rDevice.TargetSizes.clear();
        rDevice.uBoundTarget = 0;
        _Done();
    }

    // The host does not record which kinds of object exist under an ID, so it releases the ID for
    // every kind. The device therefore has to accept IDs that it does not know.
    static void _ReleaseId(CRenderDeviceD3D11& d, UINT uId)
    {
        d.ReleaseVertexBuffer(uId);
        d.ReleaseIndexBuffer(uId);
        d.ReleaseVertexShader(uId);
        d.ReleasePixelShader(uId);
        d.ReleaseTexture(uId);
        d.ReleaseVertexDeclaration(uId);
    }

    // Each entry carries one reference that came with the blob or reflection. Entries handed back
    // through slots 59 and 60 have left the list before.
    void _DropHeld()
    {
        for (IUnknown* pObject : m_Held)
            pObject->Release();
        m_Held.clear();
    }

    // The device objects end first and the held blobs and reflections after them, so these have to
    // work without the device object that made them.
    void _GiveBackAll()
    {
        for (CHostDevice& rDevice : m_aDevices)
            _EndDevice(rDevice);
        _DropHeld();
    }

    // Every device object ended and everything given back: the Direct3D
    // devices hold what they held before the host began.
    void _Checkpoint()
    {
        // The counts below mean something only when nothing of the host is left, so the giving
        // back has to come first.
        _GiveBackAll();
        MemorySample Sample;
        // Memory and handles are only recorded in the samples, not judged here, since they vary
        // without any leak. Fakes and references have exact values and fail the run.
        const SoakSample Soak = TakeSoakSample(m_Run.uCalls, nullptr);
        Sample.uCalls        = m_Run.uCalls;
        Sample.uPrivateBytes = Soak.uPrivateBytes;
        Sample.dwHandles     = Soak.dwHandles;
        Sample.uDeviceRefs   = _DeviceRefs();
        Sample.nFakesAlive   = FakeObjectsAlive();
        m_Run.Samples.push_back(Sample);
        if (Sample.nFakesAlive != m_nBaseFakes)
            _Fail("checkpoint after %u calls: %ld fake object(s) more alive than before the host began", m_Run.uCalls,
                  Sample.nFakesAlive - m_nBaseFakes);
        // Unequal in either direction fails. The signed difference in the message tells which: 2
        // means two references left over, -1 means one released too many.
        if (Sample.uDeviceRefs != m_uBaseRefs)
            _Fail("checkpoint after %u calls: %ld reference(s) more on the Direct3D devices than before the host began",
                  m_Run.uCalls, (long)Sample.uDeviceRefs - (long)m_uBaseRefs);
        // The next calls start on new device objects with empty records, whatever happened before.
        for (CHostDevice& rDevice : m_aDevices)
            _MakeDevice(rDevice);
    }

    // Clear, one triangle, read back, on the host's own objects, as a host
    // does after whatever went before: the device must still draw. Read back
    // after the clear and after the draw, so that a failure says which step
    // did not reach the target, with what was bound and what the log wrote.
    void _SanityFrame()
    {
        // Only the first device object draws sanity frames. The second is covered by the
        // checkpoints alone.
        CHostDevice& rHost = m_aDevices[0];
        if (m_Options.bFakes)
            return; // nothing draws on the fakes
        ++m_Run.uSanityFrames;
        if (rHost.bEnded)
        {
            // UnInit ended this object for good: the host makes a new one.
            _EndDevice(rHost);
            _MakeDevice(rHost);
        }
        CRenderDeviceD3D11& d = *rHost;
        _Note("sanity frame");
        // The checks' own lines too, for as long as the frame runs.
        LogSetLevelMask(255);
        // _SanityContext looks for this mark to find where the log of the frame begins, so the
        // wording has to come from the shared constant.
        LogPrintf(LOG_INFO, "%s%u calls\n", s_pszSanityMark, m_Run.uCalls);
        std::string sSteps;
        _SanitySteps(d, rHost, &sSteps);
        LogSetLevelMask(127); // the device's own mask
        _Done();
        // The log and the memory figures are gathered only for a failure, since that means reading
        // the whole newest log file.
        if (!sSteps.empty())
            _Fail("sanity frame: %s; %s", sSteps.c_str(), _SanityContext(d).c_str());
    }

    // The frame itself; *psFailure names the step that failed and what it found.
    void _SanitySteps(CRenderDeviceD3D11& d, CHostDevice& rHost, std::string* psFailure)
    {
        char szText[512];
        rHost.Notify.m_eMode = DEPTH_INTZ;
        d.SetNotify(&rHost.Notify);
        m_Window.Resize(64, 64);
        // A lost device is first reset, as a host would do. Only when that fails too, or when
        // there is no window side at all, does the frame create it anew.
        if (rHost.bWindow && rHost.bLost)
            rHost.bLost = !d.ResetDevice();
        if (!rHost.bWindow || rHost.bLost)
        {
            rHost.bWindow = d.CreateDevice(m_Window.Handle(), false, false, false);
            rHost.bLost   = false;
            if (!rHost.bWindow)
                return (void)(*psFailure = "CreateDevice failed");
        }
        // Clears away leftovers under the ID, so that the creations below do not depend on how an
        // earlier frame ended.
        _ReleaseId(d, ID_SANITY);
        // Three vertices of x, y, z and w, 16 bytes each, which matches uStride. They are the
        // lower left, upper left and lower right corners of the target.
        const float afTriangle[12] = {-1, -1, 0.5f, 1, -1, 1, 0.5f, 1, 1, -1, 0.5f, 1};
        const float afGreen[4]     = {0, 1, 0, 1};
        const UINT  uStride = 16, uOffset = 0, uVB = ID_SANITY;
        // All the creations run here, in the order written, while the array is being filled. The
        // loop after it only looks for the first that failed.
        const struct
        {
            const char* pszName;
            bool        bMade;
        } aCreations[] = {
            {"CreateVertexShader", d.CreateVertexShader(m_PositionVS.data(), (UINT)m_PositionVS.size(), ID_SANITY)},
            {"CreatePixelShader", d.CreatePixelShader(m_ConstantPS.data(), (UINT)m_ConstantPS.size(), ID_SANITY)},
            {"CreateVertexDeclaration",
             d.CreateVertexDeclaration(m_PositionVS.data(), (UINT)m_PositionVS.size(), 0x2, ID_SANITY)},
            {"CreateVertexBuffer", d.CreateVertexBuffer(sizeof(afTriangle), 0, 0, ID_SANITY, 0, afTriangle)},
            {"CreateTextureRenderTarget", d.CreateTextureRenderTarget(ID_SANITY, TEXTURE_FORMAT_R8G8B8A8, SANITY_SIZE,
                                                                      SANITY_SIZE, false, false)},
        };
        for (const auto& rCreation : aCreations)
            if (!rCreation.bMade)
            {
                *psFailure = std::string(rCreation.pszName) + " failed";
                return _ReleaseId(d, ID_SANITY);
            }
        d.BeginFrame(0);
        if (!d.SetRenderTarget(ID_SANITY, TARGET_NO_DEPTH, 0, 0, 0))
        {
            *psFailure = "SetRenderTarget failed";
            return _ReleaseId(d, ID_SANITY);
        }
        // Undoes the states that random calls may have left and that could hide the triangle or
        // change its colour. A state that starts to affect a plain draw has to be added here.
        const UINT aauStates[][2] = {{RS_DEPTH_ENABLE, 0}, {RS_STENCIL_ENABLE, 0}, {RS_CULL_MODE, D3D11_CULL_NONE},
                                     {RS_FILL_MODE, D3D11_FILL_SOLID}, {RS_BLEND_ENABLE, 0},
                                     {RS_COLOR_WRITE_MASK, 0xF}, {RS_DEPTH_BIAS, 0}};
        for (const auto& rauState : aauStates)
            d.SetRenderState(rauState[0], rauState[1]);
        // Lets a test change the device at this point, for instance to break the frame on purpose
        // and see that it is reported.
        if (m_Options.SanityHook)
            m_Options.SanityHook(d, SANITY_BEFORE_CLEAR);
        // Taken before the clear, so the message shows what the clear had to work with and not
        // what the read back left bound.
        std::string sBound = _SanityBound(d);
        d.Clear(CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        // The triangle covers the lower left half; the upper right keeps the
        // clear. The image holds the target's bytes, red first: blue reads
        // 0xFFFF0000 as a DWORD.
        DWORD dwInside = 0, dwOutside = 0;
        if (!_SanityReadBack(d, &dwInside, &dwOutside))
            *psFailure = "SaveRenderTargetToImage after the clear failed";
        else if (!BytesMatch(dwInside, 0xFFFF0000u, 2) || !BytesMatch(dwOutside, 0xFFFF0000u, 2))
        {
            snprintf(szText, sizeof(szText),
                     "the clear did not reach the target: read back %08lx, %08lx (expected ffff0000); %s; "
                     "without the device, on the same context: %s",
                     dwInside, dwOutside, sBound.c_str(), _RawClearReadBack(d).c_str());
            *psFailure = szText;
        }
        if (psFailure->empty())
        {
            // A copy of the frame's counters. The differences after the draw separate a draw that
            // the device refused from one that was issued but left no pixels.
            const RenderDeviceStatsDX Before = d.m_Stats.m_Frame;
            d.SetVertexShader(ID_SANITY);
            d.SetPixelShader(ID_SANITY);
            d.SetVertexDeclaration(ID_SANITY);
            d.HwSetStreamSource(0, 1, &uVB, &uStride, &uOffset);
            d.SetPixelShaderConstantF(0, afGreen, 1);
            if (m_Options.SanityHook)
                m_Options.SanityHook(d, SANITY_BEFORE_DRAW);
            sBound = _SanityBound(d);
            d.DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
            const UINT uDrawn   = d.m_Stats.m_Frame.uDrawPrimitive - Before.uDrawPrimitive;
            const UINT uRefused = d.m_Stats.m_Frame.uDrawsRefused - Before.uDrawsRefused;
            // The inside has to be green and the outside still blue. Checking only the inside
            // would also pass a draw that covers the whole target.
            if (!_SanityReadBack(d, &dwInside, &dwOutside))
                *psFailure = "SaveRenderTargetToImage after the draw failed";
            else if (!BytesMatch(dwInside, 0xFF00FF00u, 2) || !BytesMatch(dwOutside, 0xFFFF0000u, 2))
            {
                snprintf(szText, sizeof(szText),
                         "the triangle did not reach the target: read back %08lx inside (expected ff00ff00), "
                         "%08lx outside (expected ffff0000); Direct3D draws issued %u, refused %u; %s",
                         dwInside, dwOutside, uDrawn, uRefused, sBound.c_str());
                *psFailure = szText;
            }
        }
        d.EndFrame();
        // The frame's target replaced whatever random calls had bound, so the old record no longer
        // holds.
        rHost.uBoundTarget = 0;
        _ReleaseId(d, ID_SANITY);
    }

    bool _SanityReadBack(CRenderDeviceD3D11& d, DWORD* pdwInside, DWORD* pdwOutside)
    {
        // The fill is neither of the expected colours, so pixels that were never written cannot
        // pass: they read back as deadbeef in the message.
        std::vector<DWORD> Pixels(SANITY_SIZE * SANITY_SIZE, 0xDEADBEEF);
        CImageData         Image = ArgbImage(Pixels.data(), SANITY_SIZE, SANITY_SIZE);
        if (!d.SaveRenderTargetToImage(&Image, 0, false))
            return false;
        *pdwInside  = Pixels[(SANITY_SIZE - 2) * SANITY_SIZE + 1];
        *pdwOutside = Pixels[1 * SANITY_SIZE + SANITY_SIZE - 2];
        return true;
    }

    // The frame's target and a new texture cleared and read back directly on
    // the device's context: whether the platform still clears and copies.
    static std::string _RawClearReadBack(CRenderDeviceD3D11& d)
    {
        // Bypasses the render device's methods and talks to its Direct3D context directly. If this
        // clear works where the device's did not, the fault lies in the device's state and not
        // below it.
        ID3D11Device*        pDevice  = d.m_pD3DDevice;
        ID3D11DeviceContext* pContext = d.m_pD3DImmediateContext;
        const HWTexView      Target   = d._GetTexture(ID_SANITY);
        if (!pDevice || !pContext || !Target.pRTV)
            return "nothing to try it on";
        D3D11_TEXTURE2D_DESC Desc = {SANITY_SIZE, SANITY_SIZE, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                     D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D*        pNew     = nullptr;
        ID3D11RenderTargetView* pNewView = nullptr;
        if (SUCCEEDED(pDevice->CreateTexture2D(&Desc, nullptr, &pNew)))
            pDevice->CreateRenderTargetView(pNew, nullptr, &pNewView);
        std::string sResult;
        // The new view appears twice, because the third round repeats the second after a pause.
        // When the creation above failed it is null and the rounds say "not made".
        ID3D11RenderTargetView* apViews[3] = {Target.pRTV, pNewView, pNewView};
        for (UINT i = 0; i < 3; ++i)
        {
            static const char* const s_apszWhat[3] = {"the frame's target ", ", a new texture ",
                                                      ", it again after a flush and 100 ms "};
            sResult += s_apszWhat[i];
            // Tells a result that is only late from one that never comes: work is pushed out,
            // given time, and then the same clear is tried again.
            if (i == 2)
            {
                pContext->Flush();
                Sleep(100);
            }
            ID3D11Resource* pResource = nullptr;
            if (apViews[i])
                apViews[i]->GetResource(&pResource);
            ID3D11Texture2D* pStaging = nullptr;
            D3D11_TEXTURE2D_DESC Staging = Desc;
            Staging.Usage          = D3D11_USAGE_STAGING;
            Staging.BindFlags      = 0;
            Staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            D3D11_MAPPED_SUBRESOURCE Mapped = {};
            // Red, green, blue, alpha as 0, 0, 1, 1 become the bytes 00 00 FF FF, which read as
            // the DWORD ffff0000.
            const FLOAT afBlue[4] = {0, 0, 1, 1};
            if (!pResource || FAILED(pDevice->CreateTexture2D(&Staging, nullptr, &pStaging)))
                sResult += "not made";
            else
            {
                pContext->ClearRenderTargetView(apViews[i], afBlue);
                pContext->CopyResource(pStaging, pResource);
                // Without the do-not-wait flag, Map blocks until the copy has finished, so the
                // texel read is the result of this round's clear.
                const HRESULT hr = pContext->Map(pStaging, 0, D3D11_MAP_READ, 0, &Mapped);
                char szTexel[64];
                snprintf(szTexel, sizeof(szTexel), SUCCEEDED(hr) ? "%08lx" : "map failed 0x%08lx",
                         SUCCEEDED(hr) ? *(const unsigned long*)Mapped.pData : (unsigned long)hr);
                if (SUCCEEDED(hr))
                    pContext->Unmap(pStaging, 0);
                sResult += szTexel;
            }
            // Each round makes its own staging texture and takes its own reference on the
            // resource, so both go before the next round.
            KO_RELEASE(pStaging);
            KO_RELEASE(pResource);
        }
        KO_RELEASE(pNewView);
        KO_RELEASE(pNew);
        return sResult + " (expected ffff0000)";
    }

    // What the context has bound against what the frame asked for.
    static std::string _SanityBound(CRenderDeviceD3D11& d)
    {
        // Asks Direct3D itself and not the render device's records, so a difference between the
        // two shows up in the message.
        ID3D11DeviceContext* pContext = d.m_pD3DImmediateContext;
        if (!pContext)
            return "no immediate context";
        ID3D11RenderTargetView* pTarget = nullptr;
        ID3D11DepthStencilView* pDepth  = nullptr;
        ID3D11Predicate*        pPredicate = nullptr;
        BOOL                    bPredicateValue = FALSE;
        // Room for one of each going in. The getters write a count back, and the text prints the
        // one for the viewports.
        UINT                    uViewports = 1, uScissors = 1;
        D3D11_VIEWPORT          Viewport = {};
        D3D11_RECT              Scissor  = {};
        ID3D11RasterizerState*  pRaster  = nullptr;
        D3D11_RASTERIZER_DESC   Raster   = {};
        // The getters add a reference to each object they return, which the releases at the end
        // give back. Missing one would show up as a failed checkpoint.
        pContext->OMGetRenderTargets(1, &pTarget, &pDepth);
        pContext->GetPredication(&pPredicate, &bPredicateValue);
        pContext->RSGetViewports(&uViewports, &Viewport);
        pContext->RSGetScissorRects(&uScissors, &Scissor);
        pContext->RSGetState(&pRaster);
        // No state object means Direct3D's default rasterizer state, where the scissor test is
        // off. That is what the zeroed description says too.
        if (pRaster)
            pRaster->GetDesc(&Raster);
        char szText[512];
        snprintf(szText, sizeof(szText),
                 "bound: colour 0 %s, depth %s, viewport %u (%g,%g %gx%g), scissor %s (%ld,%ld-%ld,%ld), "
                 "predicate %s; the device's depth view %s",
                 !pTarget ? "none" : pTarget == d._GetTexture(ID_SANITY).pRTV ? "the frame's target" : "another view",
                 pDepth ? "a view" : "none", uViewports, Viewport.TopLeftX, Viewport.TopLeftY, Viewport.Width,
                 Viewport.Height, Raster.ScissorEnable ? "on" : "off", Scissor.left, Scissor.top, Scissor.right,
                 Scissor.bottom, pPredicate ? "set" : "none", d.m_pDepthStencilView ? "present" : "missing");
        KO_RELEASE(pTarget);
        KO_RELEASE(pDepth);
        KO_RELEASE(pPredicate);
        KO_RELEASE(pRaster);
        return szText;
    }

    // Whether the Direct3D device was removed, the process's memory and the
    // device's log since the frame began: enough to tell the device's fault
    // from the platform's.
    std::string _SanityContext(CRenderDeviceD3D11& d)
    {
        char szText[256];
        const HRESULT hrRemoved = d.m_pD3DDevice ? d.m_pD3DDevice->GetDeviceRemovedReason() : S_OK;
        PROCESS_MEMORY_COUNTERS Counters = {};
        Counters.cb = sizeof(Counters);
        K32GetProcessMemoryInfo(GetCurrentProcess(), &Counters, sizeof(Counters));
        snprintf(szText, sizeof(szText), "device removed reason 0x%08lx; working set %llu MB, private bytes %llu MB",
                 (unsigned long)hrRemoved, (unsigned long long)(Counters.WorkingSetSize >> 20),
                 (unsigned long long)(TakeSoakSample(0, nullptr).uPrivateBytes >> 20));
        const std::string sLog  = ReadNewestDeviceLog();
        const size_t      uMark = sLog.rfind(s_pszSanityMark);
        // Goes back to the start of the line with the last mark. If that is the first line, rfind
        // gives npos, and npos + 1 wraps to 0, the start of the text.
        std::string       sLines = uMark == std::string::npos ? sLog : sLog.substr(sLog.rfind('\n', uMark) + 1);
        // Keeps the end, which is nearest to the failure. 4,000 characters also leave room for the
        // rest of the message in the 8,192 of _Fail.
        if (sLines.size() > 4000)
            sLines = "..." + sLines.substr(sLines.size() - 4000);
        return std::string(szText) + "; the log since the frame began:\n" + sLines;
    }

    // --- one call -------------------------------------------------------------------

    void _Call(const HostCall& rCall)
    {
        const UINT* w = rCall.auWord;
        // One call in sixteen goes to the second device object, where there is one.
        CHostDevice& rHost = (w[5] % 16 == 0 && m_aDevices[1].pDevice) ? m_aDevices[1] : m_aDevices[0];
        if (!rHost.pDevice)
            _MakeDevice(rHost);
        CRenderDeviceD3D11& d = *rHost;
        const int nDevice = (int)(&rHost - m_aDevices);
        // Counts the slots that were drawn. Some calls are passed over in _Dispatch, so the device
        // may have seen fewer.
        if (rCall.uSlot < 71)
            ++m_Run.SlotCalls[rCall.uSlot];
        // A host does not expect C++ exceptions from the device, so one that gets out is a failure
        // of the run. It is caught here so that the cleanup can still run.
        try
        {
            _Dispatch(rCall.uSlot, w, rHost, d, nDevice);
        }
        catch (...)
        {
            _Fail("an exception left %s", SlotName(rCall.uSlot));
        }
        _Done();
    }

    // A guarded copy of uBytes of pSource (the rest left as filled).
    CGuardedBuffer& _Guarded(size_t uBytes, const void* pSource = nullptr, size_t uSourceBytes = 0)
    {
        // At least one byte, so that there is always a buffer. For a request of 0 bytes,
        // _Tail(rBuffer, 0) points straight at the no-access page. The reference stays valid while
        // m_Guards grows, because the vector moves only the pointers.
        m_Guards.emplace_back(new CGuardedBuffer(uBytes ? uBytes : 1));
        CGuardedBuffer& rBuffer = *m_Guards.back();
        // Copies no more than both sides hold. What the source does not fill keeps the fill byte
        // of the buffer.
        if (pSource)
            memcpy(rBuffer.Data() + rBuffer.Size() - uBytes, pSource, uSourceBytes < uBytes ? uSourceBytes : uBytes);
        return rBuffer;
    }
    // The last uBytes of a guarded buffer: a byte more runs into the no-access page.
    static BYTE* _Tail(CGuardedBuffer& rBuffer, size_t uBytes) { return rBuffer.Data() + rBuffer.Size() - uBytes; }

    // Bytecode as the host hands it over: valid, of the other stage,
    // truncated, garbage or missing.
    const void* _Bytecode(UINT uWord, UINT uWord2, UINT* puSize, const char** ppszKind)
    {
        // The remainder by 5 picks the shader and the quotient picks its condition, so one word
        // decides both. A word of 33 gives shader 33 % 5 = 3 and condition 33 / 5 = 6, garbage.
        // Conditions 0 to 4 hand over the code as it is, five in eight.
        const std::vector<BYTE>* apCodes[] = {&m_PositionVS, &m_ColorVS, &m_QuadVS, &m_ConstantPS, &m_ColorPS};
        const std::vector<BYTE>& rCode = *apCodes[uWord % 5];
        switch ((uWord / 5) % 8)
        {
        case 5:
            *ppszKind = "truncated";
            *puSize   = (UINT)(uWord2 % rCode.size());
            // The length runs from 0 to one less than the full code. The copy ends at the
            // no-access page, so reading on to the length the header claims would fault.
            return _Tail(_Guarded(*puSize, rCode.data(), *puSize), *puSize);
        case 6:
        {
            *ppszKind = "garbage";
            *puSize   = 4 + uWord2 % 200;
            CGuardedBuffer& rBuffer = _Guarded(*puSize);
            // Computed from the word, not drawn from a generator, so that the same call hands over
            // the same garbage when a list is played again.
            for (UINT i = 0; i < *puSize; ++i)
                _Tail(rBuffer, *puSize)[i] = (BYTE)(uWord2 * (i + 7) >> 3);
            return _Tail(rBuffer, *puSize);
        }
        // Null comes with a size of 64 or of 0, so the device has to test the pointer and not only
        // the size.
        case 7:
            *ppszKind = uWord2 % 2 ? "null" : "null, size 0";
            *puSize   = uWord2 % 2 ? 64 : 0;
            return nullptr;
        default:
            *ppszKind = uWord % 5 < 3 ? "vertex code" : "pixel code";
            *puSize   = (UINT)rCode.size();
            return _Tail(_Guarded(rCode.size(), rCode.data(), rCode.size()), rCode.size());
        }
    }

    // A side of a texture: small ones, 0, and one over the 16,384 the
    // capabilities give, which Windows refuses. Wine makes such textures (a
    // side of 0xFFFFFFFF would take gigabytes of the machine), so a side
    // over the limit comes with a side of 1.
    static void _TextureSize(UINT uWord, UINT uWord2, UINT* puWidth, UINT* puHeight)
    {
        const UINT auSides[] = {1, 4, 8, 16, 16, 16, 32, 17, 0, 16385, 16385};
        *puWidth  = Pick(auSides, uWord);
        *puHeight = uWord2 % 3 ? Pick(auSides, uWord2 / 3) : 1;
        // 16385x32 becomes 16385x1. With both sides over the limit this first rule already sets
        // the height to 1, and the second has nothing left to do.
        if (*puWidth > 16384 && *puHeight > 1)
            *puHeight = 1;
        if (*puHeight > 16384 && *puWidth > 1)
            *puWidth = 1;
    }

    // Each case has the same shape: turn the words into arguments, name the call with _Note, make
    // it, then update the host's records from the result. The note has to come before the call,
    // since after a hang or a crash it is the only trace.
    void _Dispatch(unsigned uSlot, const UINT* w, CHostDevice& rHost, CRenderDeviceD3D11& d, int nDevice)
    {
        // The memory given to a call lives until the next call begins. A device that kept the
        // pointer and read it later would touch freed pages and fault.
        m_Guards.clear();
        const char* pszSlot = SlotName(uSlot);
        switch (uSlot)
        {
        case 1:
            _Note("d%d ReturnOne()", nDevice);
            if (d.ReturnOne() != 1)
                _Fail("ReturnOne did not return 1");
            break;
        case 2:
            _Note("d%d GetHWnd()", nDevice);
            d.GetHWnd();
            break;
        case 3:
            _Note("d%d Init()", nDevice);
            d.Init();
            break;
        case 4:
            // Ends the object: only misuse follows until the host replaces it.
            if (w[0] % 4 != 0)
                break; // rarer than its weight says
            _Note("d%d UnInit()", nDevice);
            d.UnInit();
            rHost.bEnded = true;
            rHost.bWindow = false;
            break;
        case 5:
        {
            // One call in ten passes no window and one in ten the desktop window. The others use
            // the host's own.
            const UINT uWindow = w[0] % 10;
            HWND hWnd = uWindow == 0 ? nullptr : uWindow == 1 ? GetDesktopWindow() : m_Window.Handle();
            const bool bVSync = w[1] % 2, bMips = w[2] % 2, bMsaa = w[3] % 3 == 0;
            _Note("d%d CreateDevice(%s, vsync %d, mips %d, msaa %d)", nDevice,
                  uWindow == 0 ? "null" : uWindow == 1 ? "desktop" : "window", bVSync, bMips, bMsaa);
            rHost.bWindow = d.CreateDevice(hWnd, bVSync, bMips, bMsaa);
            rHost.bLost   = false;
            rHost.uBoundTarget = 0;
            break;
        }
        case 6:
            _Note("d%d DestroyDevice()", nDevice);
            // A refused DestroyDevice leaves the record alone, since the window side may still be
            // there.
            if (d.DestroyDevice())
                rHost.bWindow = false;
            break;
        case 7:
            _Note("d%d ResetDevice()", nDevice);
            // A failed reset is an expected answer and no failure of the run. The next sanity
            // frame tries again.
            rHost.bLost = !d.ResetDevice();
            rHost.uBoundTarget = 0;
            break;
        case 8:
        {
            // The size of the target the host believes bound, or a wrong one.
            SIZE Size = {64, 64};
            auto itTarget = rHost.TargetSizes.find(rHost.uBoundTarget);
            if (itTarget != rHost.TargetSizes.end())
                Size = itTarget->second;
            // 0 and 1 are right, 2 has no pixels, 3 is a pixel short, 4 is a texel too wide and 5
            // has no image. For a 64x64 target that means 16384 bytes, 16380 for kind 3 and 65 *
            // 64 * 4 = 16640 for kind 4. The memory is exactly as long as the record says.
            const UINT uKind = w[0] % 6;
            if (uKind == 4)
                Size.cx += 1;
            INT nBytes = (INT)(Size.cx * Size.cy * 4) - (uKind == 3 ? 4 : 0);
            CGuardedBuffer& rPixels = _Guarded(nBytes > 0 ? (size_t)nBytes : 1);
            CImageData Image = ArgbImage((DWORD*)_Tail(rPixels, nBytes > 0 ? (size_t)nBytes : 1), Size.cx, Size.cy);
            Image.nDataSize = nBytes;
            if (uKind == 2)
                Image.pPixels = nullptr;
            _Note("d%d SaveRenderTargetToImage(%ldx%ld, %d bytes%s%s)", nDevice, Size.cx, Size.cy, nBytes,
                  uKind == 2 ? ", no pixels" : "", uKind == 5 ? ", no image" : "");
            d.SaveRenderTargetToImage(uKind == 5 ? nullptr : &Image, 0, w[1] % 2);
            break;
        }
        case 9:
        {
            const UINT auValues[] = {0, 1, 2, 3, 4, 5, 8, 15, 0xF, 0xFFFFFFFF, 0x80000000};
            // Four values in five come from the table, where the valid ones are dense. The fifth
            // is the raw word, which is almost always out of range.
            const UINT uState = w[0] % 48, uValue = w[1] % 5 ? Pick(auValues, w[2]) : w[2];
            _Note("d%d SetRenderState(%u, 0x%x)", nDevice, uState, uValue);
            d.SetRenderState(uState, uValue);
            break;
        }
        case 10:
        {
            // The table mixes small numbers with 0x3F800000, the bits of the float 1.0, for states
            // that take a float in a DWORD.
            const UINT auValues[] = {0, 1, 2, 3, 4, 5, 0x3F800000, 0xFFFFFFFF};
            const UINT uSampler = w[0] % 18, uState = w[1] % 12, uValue = Pick(auValues, w[2]);
            _Note("d%d SetSamplerState(%u, %u, 0x%x)", nDevice, uSampler, uState, uValue);
            d.SetSamplerState(uSampler, uState, uValue);
            break;
        }
        case 11:
        {
            const float afZ[] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f};
            _Note("d%d Clear(0x%x, 0x%08x, %g, %u)", nDevice, w[0] % 9, w[1], Pick(afZ, w[2]), w[3] & 0xFF);
            d.Clear(w[0] % 9, w[1], Pick(afZ, w[2]), (BYTE)w[3]);
            break;
        }
        case 12:
        case 13:
        case 14:
        case 15:
        {
            // Small counts: the rasterizer is the CPU's.
            const UINT uType = w[0] % 7, uCount = w[1] % 9, uStart = w[2] % 3 ? w[2] % 8 : w[2] % 100000;
            const UINT uInstances = w[3] % 4;
            // Runs from -4 to 4, so vertices before the start of the buffer get asked for as well.
            const INT  nBase = (INT)(w[4] % 9) - 4;
            _Note("d%d %s(type %u, count %u, start %u, instances %u, base %d)", nDevice, pszSlot, uType, uCount, uStart,
                  uInstances, nBase);
            if (uSlot == 12)
                d.DrawPrimitive(uType, uStart, uCount);
            else if (uSlot == 13)
                d.DrawIndexedPrimitive(uType, w[4], uStart, uCount);
            else if (uSlot == 14)
                d.DrawPrimitiveInstanced(uType, uCount, uInstances, uStart, w[4] % 3);
            else
                d.DrawIndexedPrimitiveInstanced(uType, uCount, uInstances, uStart, nBase, w[4] % 3);
            break;
        }
        case 16:
            _Note("d%d DrawViewportPrimitive()", nDevice);
            d.DrawViewportPrimitive();
            break;
        case 17:
        {
            const INT  anXY[]    = {0, 0, 8, -10, 100000};
            const UINT auSizes[] = {64, 16, 1, 0, 0xFFFFFFFF};
            const float afZ[]    = {0.0f, 1.0f, 0.5f, -1.0f};
            _Note("d%d SetViewport(%d, %d, %u, %u, %g, %g)", nDevice, Pick(anXY, w[0]), Pick(anXY, w[1]),
                  Pick(auSizes, w[2]), Pick(auSizes, w[3]), Pick(afZ, w[4]), Pick(afZ, w[4] / 7 + 1));
            // Both depth bounds come from one word. With w[4] = 9 the first is afZ[1] = 1.0 and
            // the second afZ[9 / 7 + 1] = 0.5, so a range turned upside down occurs too.
            d.SetViewport(Pick(anXY, w[0]), Pick(anXY, w[1]), Pick(auSizes, w[2]), Pick(auSizes, w[3]), Pick(afZ, w[4]),
                          Pick(afZ, w[4] / 7 + 1));
            break;
        }
        case 18:
        case 19:
        {
            const UINT auStarts[] = {0, 0, 1, 4, 255, 256, 511, 512, 600, 0xFFFFFFFF};
            const UINT auCounts[] = {1, 1, 2, 4, 8, 0, 256, 512, 0xFFFFFFFF, 0x10000001};
            // The pairs include ranges that end past the registers and sums that wrap. The size of
            // 0x10000001 registers at 16 bytes each is only 16 in 32-bit arithmetic.
            const UINT uStart = Pick(auStarts, w[0]), uCount = Pick(auCounts, w[1]);
            // The host's array holds what it claims, up to 1,024 registers:
            // a longer claim goes past any stage's registers and must be dropped.
            const size_t uBytes = (size_t)(uCount < 1024 ? uCount : 1024) * 16;
            CGuardedBuffer& rData = _Guarded(uBytes);
            const bool bNull = w[2] % 20 == 0;
            _Note("d%d %s(%u, %s, %u)", nDevice, pszSlot, uStart, bNull ? "null" : "data", uCount);
            // A count of 0 gets a pointer to one readable byte. Only a real overrun is to fault,
            // not the pointer itself.
            const float* pfData = bNull ? nullptr : (const float*)_Tail(rData, uBytes ? uBytes : 1);
            if (uSlot == 18)
                d.SetVertexShaderConstantF(uStart, pfData, uCount);
            else
                d.SetPixelShaderConstantF(uStart, pfData, uCount);
            break;
        }
        case 20:
        case 21:
        {
            const INT  anSizes[] = {48, 64, 96, 256, 4096, 0, -1, 1 << 24, 3, INT_MIN};
            const INT  nSize     = Pick(anSizes, w[0]);
            // A third without flags, a third dynamic, and a third with random flags whose lowest
            // bit is set.
            const UINT uUsage    = w[1] % 3 == 0 ? 0 : w[1] % 3 == 1 ? (UINT)USAGE_DYNAMIC : (w[1] | 0x1);
            const UINT uId       = PoolId(w[2]);
            const bool bData     = w[3] % 6 != 0;
            // Zero and negative sizes claim no memory. The device then gets a pointer to a single
            // byte and has to refuse the size before it reads.
            const size_t uBytes  = nSize > 0 ? (size_t)nSize : 0;
            CGuardedBuffer& rData = _Guarded(bData ? uBytes : 1);
            const void* pData = bData ? _Tail(rData, uBytes ? uBytes : 1) : nullptr;
            _Note("d%d %s(%d, usage 0x%x, id %u, %s)", nDevice, pszSlot, nSize, uUsage, uId, bData ? "data" : "no data");
            const bool bMade = uSlot == 20 ? d.CreateVertexBuffer(nSize, uUsage, 0, uId, 0, pData)
                                           : d.CreateIndexBuffer(nSize, uUsage, 0, 0, uId, 0, pData);
            // Recorded on success only, so the size the lock writes go by is that of a buffer that
            // was really made.
            if (bMade)
                (uSlot == 20 ? rHost.VertexBytes : rHost.IndexBytes)[uId] = (UINT)nSize;
            break;
        }
        case 22:
        case 23:
        case 27:
        case 29:
        case 32:
        case 33:
        case 34:
        case 35:
        case 48:
        case 49:
        {
            // The slots that take one ID and nothing else.
            typedef void (CRenderDeviceD3D11::*IdSlot)(UINT);
            // A pointer to member lets these slots share the choice of the ID and the note. The
            // pointer goes through the same virtual call as a direct one. Slot 49 is the default
            // of the inner switch.
            IdSlot pfnSlot = nullptr;
            switch (uSlot)
            {
            case 22: pfnSlot = &CRenderDeviceD3D11::ReleaseVertexBuffer; break;
            case 23: pfnSlot = &CRenderDeviceD3D11::ReleaseIndexBuffer; break;
            case 27: pfnSlot = &CRenderDeviceD3D11::UnlockVertexBuffer; break;
            case 29: pfnSlot = &CRenderDeviceD3D11::UnlockIndexBuffer; break;
            case 32: pfnSlot = &CRenderDeviceD3D11::ReleaseVertexShader; break;
            case 33: pfnSlot = &CRenderDeviceD3D11::ReleasePixelShader; break;
            case 34: pfnSlot = &CRenderDeviceD3D11::SetVertexShader; break;
            case 35: pfnSlot = &CRenderDeviceD3D11::SetPixelShader; break;
            case 48: pfnSlot = &CRenderDeviceD3D11::ReleaseVertexDeclaration; break;
            default: pfnSlot = &CRenderDeviceD3D11::SetVertexDeclaration; break;
            }
            const UINT uId = PoolId(w[0]);
            _Note("d%d %s(%u)", nDevice, pszSlot, uId);
            (d.*pfnSlot)(uId);
            // The record goes with the buffer. A later lock under this ID then writes nothing
            // until a creation records a size again.
            if (uSlot == 22)
                rHost.VertexBytes.erase(uId);
            if (uSlot == 23)
                rHost.IndexBytes.erase(uId);
            break;
        }
        case 24:
        {
            // Direct3D 11 has 32 vertex buffer slots, so 31 with a count of 2 crosses the end, and
            // 32 starts behind it.
            const UINT auFirst[]   = {0, 0, 1, 3, 28, 31, 32, 0xFFFFFFFF};
            const INT  anCounts[]  = {1, 1, 1, 2, 4, 0, 5, -1};
            const UINT auStrides[] = {16, 16, 24, 32, 0, 1, 0xFFFFFFFF};
            const UINT auOffsets[] = {0, 0, 0, 16, 1, 1 << 20, 0xFFFFFFF0};
            const UINT uFirst = Pick(auFirst, w[0]);
            const INT  nCount = Pick(anCounts, w[1]);
            // Only counts of 1 to 4 get arrays of that length. For 0, 5 and -1 the arrays hold one
            // entry, so a device that trusts a count of 5 runs into the no-access page.
            const UINT uEntries = nCount >= 1 && nCount <= 4 ? (UINT)nCount : 1;
            CGuardedBuffer& rIds = _Guarded(uEntries * 4);
            CGuardedBuffer& rStrides = _Guarded(uEntries * 4);
            CGuardedBuffer& rOffsets = _Guarded(uEntries * 4);
            UINT* puIds = (UINT*)_Tail(rIds, uEntries * 4);
            UINT* puStrides = (UINT*)_Tail(rStrides, uEntries * 4);
            UINT* puOffsets = (UINT*)_Tail(rOffsets, uEntries * 4);
            for (UINT i = 0; i < uEntries; ++i)
            {
                // Each entry reads further up in the word. PoolId looks at the low four bits, so a
                // shift of 4 gives every entry an ID of its own.
                puIds[i]     = PoolId(w[2] >> (i * 4));
                puStrides[i] = Pick(auStrides, w[3] >> (i * 3));
                puOffsets[i] = Pick(auOffsets, w[4] >> (i * 3));
            }
            // The IDs and the offsets are null together while the strides stay valid, so the
            // device has to test more than one pointer.
            const bool bNull = w[5] % 29 == 1;
            _Note("d%d HwSetStreamSource(%u, %d, ids %u.., strides %u.., offsets %u..%s)", nDevice, uFirst, nCount,
                  puIds[0], puStrides[0], puOffsets[0], bNull ? ", null arrays" : "");
            d.HwSetStreamSource(uFirst, nCount, bNull ? nullptr : puIds, puStrides, bNull ? nullptr : puOffsets);
            break;
        }
        case 25:
        {
            const UINT auBits[] = {16, 16, 32, 8, 0};
            _Note("d%d SetIndices(%u, %u)", nDevice, PoolId(w[0]), Pick(auBits, w[1]));
            d.SetIndices(PoolId(w[0]), Pick(auBits, w[1]));
            break;
        }
        case 26:
        case 28:
        {
            const UINT uId = PoolId(w[0]);
            const bool bNull = w[1] % 12 == 0;
            void*      pData = nullptr;
            _Note("d%d %s(%u%s)", nDevice, pszSlot, uId, bNull ? ", no out pointer" : "");
            const bool bLocked = uSlot == 26 ? d.LockVertexBuffer(uId, 0, bNull ? nullptr : &pData)
                                             : d.LockIndexBuffer(uId, 0, bNull ? nullptr : &pData);
            std::map<UINT, UINT>& rSizes = uSlot == 26 ? rHost.VertexBytes : rHost.IndexBytes;
            auto itSize = rSizes.find(uId);
            // Written only when the host knows the size, and a successful lock without a pointer
            // is passed over.
            if (bLocked && pData && itSize != rSizes.end())
            {
                // What the next draws read: the start of the buffer.
                const UINT uBytes = itSize->second < 4096 ? itSize->second : 4096;
                // Whole floats only: a buffer of 3 bytes gets none, and one of 48 bytes gets 12.
                for (UINT i = 0; i + 4 <= uBytes; i += 4)
                {
                    // Gives -1, -0.5, 0, 0.5 or 1, so that vertices tend to fall on the screen. In
                    // an index buffer the same bytes are odd indices: -1.0 is 0xBF800000, which
                    // reads as the 16-bit indices 0 and 0xBF80.
                    const float fValue = (float)((w[2] >> (i % 24)) % 5) * 0.5f - 1.0f;
                    memcpy((BYTE*)pData + i, &fValue, 4);
                }
            }
            break;
        }
        case 30:
        case 31:
        case 47:
        case 58:
        {
            UINT        uSize  = 0;
            const char* pszKind = "";
            const void* pCode  = _Bytecode(w[0], w[1], &uSize, &pszKind);
            const UINT  uId    = PoolId(w[2]);
            const UINT  auMasks[] = {0x2, 0x2, 0x22, 0x402, 0x2 | 0x400, 0, 0xFFFFFFFF, 0x40};
            // Mostly masks from the table, now and then the raw word. 0x2 is the mask that the
            // sanity frame uses for a shader with a position alone.
            const UINT  uMask  = w[3] % 5 ? Pick(auMasks, w[4]) : w[4];
            if (uSlot == 58)
            {
                ID3D11ShaderReflection* pReflection = nullptr;
                const bool bNull = w[3] % 10 == 0;
                _Note("d%d ReflectShader(%s, %u bytes%s)", nDevice, pszKind, uSize, bNull ? ", no out pointer" : "");
                d.ReflectShader(pCode, (INT)uSize, bNull ? nullptr : &pReflection);
                // The reference now belongs to the host, until slot 59 or 60 or _DropHeld gives it
                // back.
                if (pReflection)
                    m_Held.push_back(reinterpret_cast<IUnknown*>(pReflection));
                break;
            }
            _Note("d%d %s(%s, %u bytes, id %u, mask 0x%x)", nDevice, pszSlot, pszKind, uSize, uId, uMask);
            if (uSlot == 30)
                d.CreateVertexShader(pCode, uSize, uId);
            else if (uSlot == 31)
                d.CreatePixelShader(pCode, uSize, uId);
            else
                d.CreateVertexDeclaration(pCode, uSize, uMask, uId);
            break;
        }
        case 36:
            _TextureByMem(w, rHost, d, nDevice);
            break;
        case 37:
        {
            const UINT auFormats[] = {1, 1, 2, 4, 12, 13, 14, 15, 16, 17, 0, 99};
            const BYTE abyMips[]   = {1, 1, 0, 2, 20};
            UINT uFormat = Pick(auFormats, w[0]);
            BYTE byMips  = Pick(abyMips, w[1]);
            const UINT uId = PoolId(w[2]);
            UINT       uWidth = 0, uHeight = 0;
            _TextureSize(w[3], w[4], &uWidth, &uHeight);
            const bool bNull = w[5] % 23 == 3;
            _Note("d%d CreateTextureDynamic(%u, format %u, %ux%u, mips %u%s)", nDevice, uId, uFormat, uWidth, uHeight,
                  byMips, bNull ? ", null pointers" : "");
            if (d.CreateTextureDynamic(uId, bNull ? nullptr : &uFormat, uWidth, uHeight, bNull ? nullptr : &byMips))
            {
                // Has to come before the new size is stored, because it erases whatever is
                // recorded under the ID.
                _TextureMade(rHost, uId);
                rHost.DynamicTextures[uId] = {(LONG)uWidth, (LONG)uHeight};
            }
            break;
        }
        case 38:
        case 39:
        case 40:
        case 41:
        {
            const UINT auFormats[] = {1, 1, 12, 13, 14, 15, 16, 17, 0, 99};
            const UINT uId = PoolId(w[0]), uFormat = Pick(auFormats, w[1]);
            UINT       uWidth = 0, uHeight = 0;
            _TextureSize(w[2], w[3], &uWidth, &uHeight);
            const bool bMsaa = w[4] % 3 == 0, bUav = w[4] % 5 == 0;
            _Note("d%d %s(%u, format %u, %ux%u, msaa %d, uav %d)", nDevice, pszSlot, uId, uFormat, uWidth, uHeight,
                  bMsaa, bUav);
            bool bMade = false;
            if (uSlot == 38)
                bMade = d.CreateTextureRenderTarget(uId, uFormat, uWidth, uHeight, bMsaa, bUav);
            else if (uSlot == 39)
                bMade = d.CreateTextureINTZ(uId, uWidth, uHeight);
            else if (uSlot == 40)
            {
                // This creation takes signed numbers, so it gets tables of its own with zero and
                // negative entries, read from the same words.
                const INT anWidths[] = {1, 4, 16, 0, -1, 64};
                const INT anDirs[]   = {1, 4, 16, 0, -5};
                bMade = d.CreateTextureRandom(uId, Pick(anWidths, w[2]), Pick(anDirs, w[3]));
            }
            else
                bMade = d.CreateTextureDepthStencil(uId, uWidth, uHeight);
            if (bMade)
            {
                // Forgets the old texture first, then stores the size below. The other way round
                // the new entry would be erased again.
                _TextureMade(rHost, uId);
                if (uSlot == 38)
                    rHost.TargetSizes[uId] = {(LONG)uWidth, (LONG)uHeight};
            }
            break;
        }
        case 42:
        {
            // One call in four unbinds on purpose, on top of the zeros that PoolId gives.
            const UINT uStage = w[0] % 20, uId = w[1] % 4 == 0 ? 0 : PoolId(w[1]);
            _Note("d%d SetTexture(%u, %u)", nDevice, uStage, uId);
            d.SetTexture(uStage, uId);
            break;
        }
        case 43:
        {
            const UINT uId = PoolId(w[0]);
            _Note("d%d ReleaseTexture(%u)", nDevice, uId);
            d.ReleaseTexture(uId);
            _TextureMade(rHost, uId);
            rHost.TargetSizes.erase(uId);
            break;
        }
        case 44:
        {
            const UINT uColor0 = w[0] % 4 == 0 ? 0 : PoolId(w[0]);
            const UINT uDepth  = w[1] % 3 == 0 ? 0 : w[1] % 3 == 1 ? TARGET_NO_DEPTH : PoolId(w[1]);
            const UINT uColor1 = w[2] % 2 ? 0 : PoolId(w[2]);
            _Note("d%d SetRenderTarget(%u, %u, %u, %u, %u)", nDevice, uColor0, uDepth, uColor1, 0u, uColor1);
            // A refused call leaves the record, as the host then takes the earlier target to be
            // still bound.
            if (d.SetRenderTarget(uColor0, uDepth, uColor1, 0, uColor1))
                rHost.uBoundTarget = uColor0;
            break;
        }
        case 45:
        {
            const UINT uId = PoolId(w[0]);
            auto itSize = rHost.DynamicTextures.find(uId);
            // Four bytes a texel, whatever format the texture has. An ID that is not a known
            // dynamic texture comes with 64 bytes, so a device that copies by a size of its own
            // finds the no-access page.
            const size_t uBytes = itSize != rHost.DynamicTextures.end()
                                      ? (size_t)itSize->second.cx * itSize->second.cy * 4
                                      : 64;
            if (uBytes > ((size_t)1 << 26))
                break; // a texture the host could never have filled
            const bool bNull = w[1] % 10 == 0;
            CGuardedBuffer& rPixels = _Guarded(uBytes, nullptr, 0);
            _Note("d%d UpdateDynamicTexture(%u, %s)", nDevice, uId, bNull ? "null" : "pixels");
            d.UpdateDynamicTexture(uId, bNull ? nullptr : _Tail(rPixels, uBytes));
            break;
        }
        case 46:
            _Note("d%d NoOperation()", nDevice);
            d.NoOperation();
            break;
        case 50:
        {
            const INT anSizes[] = {256, 256, 1, 0, 16, -4};
            // Each text buffer is exactly as long as the size passed along, so a terminating zero
            // written one past the end faults.
            const INT nDesc = Pick(anSizes, w[0]), nMode = Pick(anSizes, w[1]);
            CGuardedBuffer& rDesc = _Guarded(nDesc > 0 ? nDesc : 1);
            CGuardedBuffer& rMode = _Guarded(nMode > 0 ? nMode : 1);
            UINT            uMemory = 0;
            const bool      bNull = w[2] % 6 == 0;
            _Note("d%d GetAdapterInfo(%d, %d%s)", nDevice, nDesc, nMode, bNull ? ", null pointers" : "");
            d.GetAdapterInfo(bNull ? nullptr : (char*)_Tail(rDesc, nDesc > 0 ? nDesc : 1), nDesc, 0, 0,
                             bNull ? nullptr : (char*)_Tail(rMode, nMode > 0 ? nMode : 1), nMode,
                             bNull ? nullptr : &uMemory);
            break;
        }
        case 51:
        {
            const INT anSlots[] = {0, 1, 0, 1, 2, -1};
            _Note("d%d BeginFrame(%d)", nDevice, Pick(anSlots, w[0]));
            d.BeginFrame(Pick(anSlots, w[0]));
            break;
        }
        case 52:
            _Note("d%d EndFrame()", nDevice);
            d.EndFrame();
            break;
        case 53:
            _Note("d%d IsOccluded()", nDevice);
            d.IsOccluded();
            break;
        case 54:
        {
            const UINT auCapacity[] = {0, 1, 4, 64};
            const UINT uCapacity = Pick(auCapacity, w[0]);
            const bool bNull = w[1] % 3 == 0;
            // With a capacity of 0 the array pointer lies on the no-access page itself, so writing
            // even one mode faults.
            CGuardedBuffer& rModes = _Guarded(uCapacity * sizeof(DisplayModeInfo));
            _Note("d%d GetDisplayMode(%s, %u)", nDevice, bNull ? "null" : "array", uCapacity);
            d.GetDisplayMode(bNull ? nullptr : (DisplayModeInfo*)_Tail(rModes, uCapacity * sizeof(DisplayModeInfo)),
                             uCapacity);
            break;
        }
        case 55:
            _Note("d%d GetVideoMemorySize()", nDevice);
            d.GetVideoMemorySize();
            break;
        case 56:
            _Note("d%d IsPreferredAdapter()", nDevice);
            d.IsPreferredAdapter();
            break;
        case 57:
            _Note("d%d SetNotify(%s)", nDevice, w[0] % 4 ? "host" : "null");
            // One call in four takes the notifications away. The next sanity frame registers the
            // host again.
            d.SetNotify(w[0] % 4 ? &rHost.Notify : nullptr);
            break;
        case 59:
        case 60:
        {
            // Something the host holds, or null.
            IUnknown* pObject = nullptr;
            if (!m_Held.empty() && w[0] % 5)
            {
                // Taken out of the list before the call, because the call uses up the host's
                // reference. The list does not tell blobs from reflections, so either slot may get
                // either kind.
                const size_t i = w[1] % m_Held.size();
                pObject = m_Held[i];
                m_Held.erase(m_Held.begin() + i);
            }
            _Note("d%d %s(%s)", nDevice, pszSlot, pObject ? "held object" : "null");
            if (uSlot == 59)
                d.ReleaseShaderReflection(pObject);
            else
                d.ReleaseShaderBlob(pObject);
            break;
        }
        case 61:
        {
            const UINT auSizes[] = {64, 1, 0};
            const UINT uSize = Pick(auSizes, w[0]);
            CGuardedBuffer& rErrors = _Guarded(uSize);
            _Note("d%d AssembleShader(%u)", nDevice, uSize);
            d.AssembleShader(0, 0, 0, 0, 0, 0, 0, w[1] % 4 ? (char*)_Tail(rErrors, uSize ? uSize : 1) : nullptr, uSize);
            break;
        }
        case 62:
            _CompileShader(w, d, nDevice);
            break;
        case 63:
            _ReflectConstants(w, d, nDevice);
            break;
        case 64:
            _Note("d%d IsDLSSAvailable()", nDevice);
            d.IsDLSSAvailable();
            break;
        case 65:
            _Note("d%d CreateDLSS()", nDevice);
            d.CreateDLSS();
            break;
        case 66:
        {
            const UINT auSizes[] = {64, 32, 1920, 0, 0xFFFFFFFF};
            UINT       uWidth = 0, uHeight = 0;
            const bool bNull = w[2] % 8 == 0;
            const INT  nQuality = (INT)(w[3] % 7) - 1;
            _Note("d%d QueryOptimalSettings(%u, %u, quality %d%s)", nDevice, Pick(auSizes, w[0]), Pick(auSizes, w[1]),
                  nQuality, bNull ? ", null out pointers" : "");
            d.QueryOptimalSettings(Pick(auSizes, w[0]), Pick(auSizes, w[1]), bNull ? nullptr : &uWidth,
                                   bNull ? nullptr : &uHeight, 0, nQuality);
            break;
        }
        case 67:
        {
            const UINT auSizes[] = {16, 32, 8, 64, 0, 100000};
            const INT  nQuality = (INT)(w[4] % 7) - 1;
            _Note("d%d CreateDLSSFeature(%u, %u, %u, %u, %d)", nDevice, Pick(auSizes, w[0]), Pick(auSizes, w[1]),
                  Pick(auSizes, w[2]), Pick(auSizes, w[3]), nQuality);
            d.CreateDLSSFeature(Pick(auSizes, w[0]), Pick(auSizes, w[1]), Pick(auSizes, w[2]), Pick(auSizes, w[3]),
                                nQuality);
            break;
        }
        case 68:
        {
            const UINT auSubrect[] = {16, 16, 0, 64, 0xFFFFFFFF};
            const float afScale[]  = {0.0f, 1.0f, -1.0f, 1e30f};
            const UINT uColor = PoolId(w[0]), uOutput = PoolId(w[1]);
            // The motion and depth textures are left out two times in three, as 0.
            const UINT uMotion = w[2] % 3 ? 0 : PoolId(w[2]), uDepth = w[3] % 3 ? 0 : PoolId(w[3]);
            _Note("d%d EvaluateDLSS(colour %u, output %u, motion %u, depth %u, subrect %ux%u)", nDevice, uColor, uOutput,
                  uMotion, uDepth, Pick(auSubrect, w[4]), Pick(auSubrect, w[4] / 5));
            // The divisions make further choices out of words that were already used. With w[2] =
            // 6 the motion ID is PoolId(6) = 2 and the first scale is afScale[6 / 3] = -1.0.
            d.EvaluateDLSS(0, uColor, uOutput, uMotion, uDepth, w[5] % 4 ? 0 : PoolId(w[5]), w[5] % 2,
                           Pick(afScale, w[2] / 3), Pick(afScale, w[3] / 3), Pick(afScale, w[3] / 11),
                           Pick(auSubrect, w[4]), Pick(auSubrect, w[4] / 5), Pick(afScale, w[2] / 13));
            break;
        }
        case 69:
            _Note("d%d ReleaseDLSSFeature()", nDevice);
            d.ReleaseDLSSFeature();
            break;
        case 70:
            _Note("d%d ReleaseDLSS()", nDevice);
            d.ReleaseDLSS();
            break;
        case HOST_RESIZE_WINDOW:
        {
            const UINT auSizes[] = {64, 48, 40, 1, 0, 128};
            _Note("host: window client area %ux%u", Pick(auSizes, w[0]), Pick(auSizes, w[1]));
            m_Window.Resize(Pick(auSizes, w[0]), Pick(auSizes, w[1]));
            break;
        }
        case HOST_DEPTH_MODE:
            // Takes effect the next time the device asks for a depth texture. The one it has now
            // stays as it is.
            rHost.Notify.m_eMode = w[0] % 3 == 0 ? DEPTH_NONE : w[0] % 3 == 1 ? DEPTH_NO_VIEW : DEPTH_INTZ;
            _Note("host: depth texture answer %d", (int)rHost.Notify.m_eMode);
            break;
        case HOST_DROP_HELD:
            _Note("host: give back %u blobs and reflections", (UINT)m_Held.size());
            _DropHeld();
            break;
        default:
            break;
        }
    }

    // A texture creation under uId replaced whatever the host knew of it.
    static void _TextureMade(CHostDevice& rHost, UINT uId)
    {
        // Called after a release too, since then as well the old sizes must not be used again.
        rHost.DynamicTextures.erase(uId);
        rHost.TargetSizes.erase(uId);
        if (rHost.uBoundTarget == uId)
            rHost.uBoundTarget = 0;
    }

    void _TextureByMem(const UINT* w, CHostDevice& rHost, CRenderDeviceD3D11& d, int nDevice)
    {
        const UINT uId = PoolId(w[0]);
        // 0 is a plain image, 1 a cube, 2 has mips. After that: 3 a byte short, 4 no width, 5 a
        // negative height, 6 an unknown format, 7 three faces, 8 twenty mips, 9 no pixels or no
        // image.
        const UINT uKind = w[1] % 10;
        // Valid images of several kinds, then records that lie.
        const UINT auFormats[] = {IMAGE_FORMAT_ARGB, IMAGE_FORMAT_ARGB, IMAGE_FORMAT_L8, IMAGE_FORMAT_DXT1,
                                  IMAGE_FORMAT_RGB, IMAGE_FORMAT_A8L8, IMAGE_FORMAT_R32F};
        // Goes with auFormats by index, so both need a change together. The 4 also marks the block
        // format in the size sum below.
        const UINT auBits[]    = {32, 32, 8, 4, 24, 16, 32};
        const UINT uFormatIndex = w[2] % 7;
        INT  nWidth = (INT)(4u << (w[3] % 4)), nHeight = nWidth;
        BYTE byFaces = 1, byMips = 1;
        if (uKind == 1)
            byFaces = 6;
        if (uKind == 2)
            byMips = (BYTE)(3 + w[4] % 2);
        size_t uBytes = 0;
        for (BYTE m = 0; m < byMips; ++m)
        {
            // The sides halve from level to level and stop at 1.
            const size_t uW = (size_t)((nWidth >> m) ? (nWidth >> m) : 1), uH = (size_t)((nHeight >> m) ? (nHeight >> m) : 1);
            // The block format counts blocks of 4x4 texels at 8 bytes, rounded up. An 8x8 image
            // with three levels needs 32 + 8 + 8 = 48 bytes. A 4x4 image of 24 bits needs 16 * 24
            // / 8 = 48 as well.
            uBytes += auBits[uFormatIndex] == 4 ? ((uW + 3) / 4) * ((uH + 3) / 4) * 8 : uW * uH * auBits[uFormatIndex] / 8;
        }
        uBytes *= byFaces;
        // From here on the fields may change but the size no longer follows, which is what makes
        // the later kinds contradict themselves.
        INT nDataSize = (INT)uBytes;
        if (uKind == 3)
            nDataSize -= 1; // too short for what it claims
        if (uKind == 4)
            nWidth = 0;
        if (uKind == 5)
            nHeight = -4;
        UINT uFormat = auFormats[uFormatIndex];
        if (uKind == 6)
            uFormat = w[4] % 2 ? 0 : 99;
        if (uKind == 7)
            byFaces = 3;
        if (uKind == 8)
            byMips = 20;
        // The memory is as long as the record says, not as long as the image needs. For kind 3 the
        // missing byte is therefore the first byte of the no-access page.
        const size_t uHeld = nDataSize > 0 ? (size_t)nDataSize : 1;
        CGuardedBuffer& rPixels = _Guarded(uHeld);
        CImageData      Image;
        memset(&Image, 0, sizeof(Image));
        Image.nWidth     = nWidth;
        Image.nHeight    = nHeight;
        Image.nDataSize  = nDataSize;
        Image.nFormat    = uFormat;
        Image.nFaces     = byFaces;
        Image.nDepth     = 1;
        Image.nMipLevels = byMips;
        // The low bit of w[4] splits kind 9: odd gives an image without pixels, even gives no
        // image at all.
        Image.pPixels    = uKind == 9 && w[4] % 2 ? nullptr : _Tail(rPixels, uHeld);
        const bool bNoImage = uKind == 9 && w[4] % 2 == 0;
        // Three calls in four skip no level. The fourth skips 0 to 2, which can be more levels
        // than the image has.
        const BYTE bySkip = (BYTE)(w[5] % 4 == 0 ? w[5] % 3 : 0);
        _Note("d%d CreateTextureByMem(%u, format %u, %dx%d, faces %u, mips %u, %d bytes, skip %u%s, srgb %d, gen %d)",
              nDevice, uId, uFormat, nWidth, nHeight, byFaces, byMips, nDataSize, bySkip, bNoImage ? ", no image" : "",
              w[5] % 2, (w[5] >> 1) % 2);
        if (d.CreateTextureByMem(uId, w[5] % 2, 0, 0, 0, 0, 0, bySkip, 0, bNoImage ? nullptr : &Image, (w[5] >> 1) % 2))
            _TextureMade(rHost, uId);
    }

    void _CompileShader(const UINT* w, CRenderDeviceD3D11& d, int nDevice)
    {
        const char* pszSource  = Pick(s_apszSources, w[0]);
        const char* pszProfile = Pick(s_apszProfiles, w[1]);
        // "main" five times in six. Of the multiples of 6, the odd ones such as 6 give "nope" and
        // the even ones such as 12 give null.
        const char* pszEntry   = w[2] % 6 ? "main" : w[2] % 12 ? "nope" : nullptr;
        const UINT  uLength    = (UINT)strlen(pszSource);
        // The source exactly as long as told, no terminating zero after it.
        CGuardedBuffer& rSource = _Guarded(uLength);
        memcpy(_Tail(rSource, uLength ? uLength : 1), pszSource, uLength);
        const UINT auErrors[] = {256, 1, 0};
        const UINT uErrors = Pick(auErrors, w[3]);
        CGuardedBuffer& rErrors = _Guarded(uErrors);
        // The pair of nulls ends the list. Without it the compiler would read on past the array.
        const D3D_SHADER_MACRO aDefines[] = {{"HOST", "1"}, {nullptr, nullptr}};
        ID3D10Blob*             pBlob = nullptr;
        const void*             pCode = nullptr;
        UINT                    uSize = 0;
        ID3D11ShaderReflection* pReflection = nullptr;
        // Bits 1 and 2 leave pointers out while bit 4 adds one. A value of 5 means no blob, the
        // code and its size, and a reflection.
        const UINT uOuts = w[4] % 8; // which out pointers the host passes
        _Note("d%d CompileShader(source %u, %u bytes, %s, %s, outs %u, errors %u)", nDevice, w[0] % 6, uLength,
              pszEntry ? pszEntry : "no entry", pszProfile ? pszProfile : "no profile", uOuts, uErrors);
        // An empty source goes in as an empty string or as null, both with length 0. The other
        // sources are passed without a terminating zero, so the device has to go by the length.
        d.CompileShader(uLength ? (const char*)_Tail(rSource, uLength) : (w[5] % 2 ? nullptr : ""), uLength,
                        w[5] % 3 ? aDefines : nullptr, w[5] % 5 ? HostInclude : nullptr, pszEntry, pszProfile, 0,
                        uOuts & 1 ? nullptr : &pBlob, uOuts & 2 ? nullptr : &pCode, uOuts & 2 ? nullptr : &uSize,
                        uOuts & 4 ? &pReflection : nullptr, uErrors ? (char*)_Tail(rErrors, uErrors) : nullptr,
                        uErrors);
        // What came back belongs to the host, whatever the call returned, so it is kept to be
        // given back later.
        if (pBlob)
            m_Held.push_back(reinterpret_cast<IUnknown*>(pBlob));
        if (pReflection)
            m_Held.push_back(reinterpret_cast<IUnknown*>(pReflection));
    }

    void _ReflectConstants(const UINT* w, CRenderDeviceD3D11& d, int nDevice)
    {
        // Reflections made for the call through the device (what the host
        // holds is not all reflections).
        ID3D11ShaderReflection* apReflections[2] = {nullptr, nullptr};
        const std::vector<BYTE>* apCodes[] = {&m_ConstantPS, &m_ColorVS};
        // A failure leaves a null entry in the array, which then goes to the call as it is.
        for (UINT i = 0; i < 2; ++i)
            d.ReflectShader(apCodes[i]->data(), (INT)apCodes[i]->size(), &apReflections[i]);
        // The first stage runs from 0 to 2 and the second from -1 to 2, so the two can be the same
        // and the second can be invalid.
        const INT  anStages[2] = {(INT)(w[0] % 3) - 0, (INT)(w[0] / 3 % 4) - 1};
        // Runs from -1 to 2 and so stays within the two reflections made above.
        const INT  nReflections = (INT)(w[1] % 4) - 1 > 2 ? 2 : (INT)(w[1] % 4) - 1;
        const UINT auCapacity[] = {8, 1, 0, 64};
        const UINT uKeys = Pick(auCapacity, w[2]), uDescs = Pick(auCapacity, w[3]);
        CGuardedBuffer& rKeys   = _Guarded(uKeys * sizeof(ShaderParamKey));
        CGuardedBuffer& rDescs  = _Guarded(uDescs * sizeof(ShaderParamDesc));
        CGuardedBuffer& rCounts = _Guarded(3 * sizeof(UINT));
        UINT* puCounts = (UINT*)_Tail(rCounts, 3 * sizeof(UINT));
        const bool bNullCounts = w[4] % 7 == 0;
        _Note("d%d ReflectShaderConstants(%d reflections, stages %d %d, keys %u, descs %u%s)", nDevice, nReflections,
              anStages[0], anStages[1], uKeys, uDescs, bNullCounts ? ", null counts" : "");
        // The arrays hold just what their capacities say, so one entry too many faults. Only the
        // first count pointer is ever null, the other two stay valid.
        d.ReflectShaderConstants(w[4] % 9 == 1 ? nullptr : apReflections, anStages, nReflections,
                                 (ShaderParamKey*)_Tail(rKeys, uKeys ? uKeys * sizeof(ShaderParamKey) : 1), uKeys,
                                 (ShaderParamDesc*)_Tail(rDescs, uDescs ? uDescs * sizeof(ShaderParamDesc) : 1), uDescs,
                                 w[5] % 6 ? HostNameKey : nullptr, bNullCounts ? nullptr : &puCounts[0], &puCounts[1],
                                 &puCounts[2]);
        // Made for this call alone, so they go back at once, through the device's own release. An
        // entry that was not made is passed as null.
        for (ID3D11ShaderReflection* pReflection : apReflections)
            d.ReleaseShaderReflection(reinterpret_cast<IUnknown*>(pReflection));
    }

    RandomHostOptions                   m_Options;
    CTestWindow                         m_Window;
    CNGXReferenceCore                   m_Core;
    // May point at m_Core, so it has to go before it. The destructor resets it by hand, and the
    // order of these members gives the same order.
    std::unique_ptr<CNGXCoreOverride>   m_pOverride;
    // The first takes most calls. The second may stay without a device object for the whole run,
    // and its share of the calls then goes to the first.
    CHostDevice                         m_aDevices[2];
    std::vector<BYTE>                   m_PositionVS, m_ColorVS, m_QuadVS, m_ConstantPS, m_ColorPS;
    std::vector<IUnknown*>              m_Held; // blobs and reflections the device handed out
    std::vector<std::unique_ptr<CGuardedBuffer>> m_Guards; // the current call's host memory
    FILE*                               m_pCallLog  = nullptr;
    ULONG                               m_uBaseRefs = 0;
    long                                m_nBaseFakes = 0;
    RandomRun                           m_Run;
};

CRandomHost::CRandomHost(const RandomHostOptions& rOptions) : m_pImpl(new CImpl(rOptions))
{
}

CRandomHost::~CRandomHost()
{
    // Ends the device objects that are left and gives back what the host still holds.
    delete m_pImpl;
}

RandomRun CRandomHost::Run(const std::vector<HostCall>& rCalls)
{
    return m_pImpl->Run(rCalls);
}

} // namespace ko_test
