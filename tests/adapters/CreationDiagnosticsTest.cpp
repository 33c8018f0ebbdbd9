// What the device tells a developer about its Direct3D device: the debug
// layer asked for (and its fallback), the layer's messages copied per frame,
// and the references left on the device at UnInit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AdapterTestKit.h"
#include "RenderDeviceDX.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "harness/TestDevice.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using namespace ko_test;

namespace
{

const char s_szNoLayer[]     = "Direct3D debug layer unavailable (DXGI_ERROR_SDK_COMPONENT_MISSING): the device is "
                               "made without it\n";
const char s_szNoQueue[]     = "Direct3D debug layer unavailable (the device has no info queue): its messages are "
                               "not logged\n";
// The tests tell these three texts apart by address, so a case must name the array itself and not
// repeat the literal.
const char s_szLayerOn[]     = "Direct3D debug layer on: its messages are copied to the log after each frame\n";

} // namespace

// Runs five cases on one fake machine. Each case sets the environment, the layer's answer and the
// queue, makes a device, and compares the creation flags, the kept queue pointer and the logged
// line with its row.
TEST_F(CFakeMachineTest, TheDebugLayerIsAskedForOnlyWhenSetAndTheDeviceIsMadeWithoutItWhereItIsMissing)
{
    m_pFactory->AddAdapter(L"NVIDIA GeForce RTX 4060", 0x10DE, 0x2882, MiB(8192));
    // This reference is the test's own. It keeps the queue alive through all cases, also while the
    // fake device doesn't offer it, and is given back at the end.
    CFakeInfoQueue* pQueue = new CFakeInfoQueue;
    struct Case
    {
        const char*       pszName;
        const char*       pszSetting;
        HRESULT           hrLayer; // what a creation with the layer answers
        bool              bQueue;  // the device offers its info queue
        // The flags of each creation call, in order. {D3D11_CREATE_DEVICE_DEBUG, 0} means a first
        // try with the layer that failed and a second one without it.
        std::vector<UINT> Flags;
        const char*       pszLine; // WARN or INFO
    };
    const Case aCases[] = {
        {"not set", nullptr, S_OK, true, {0}, nullptr},
        {"set to 0", "0", S_OK, true, {0}, nullptr},
        {"layer present", "1", S_OK, true, {D3D11_CREATE_DEVICE_DEBUG}, s_szLayerOn},
        {"layer missing", "1", DXGI_ERROR_SDK_COMPONENT_MISSING, true, {D3D11_CREATE_DEVICE_DEBUG, 0}, s_szNoLayer},
        {"no info queue", "1", S_OK, false, {D3D11_CREATE_DEVICE_DEBUG}, s_szNoQueue},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszName);
        m_Platform.SetEnvironment("KO_DX11_DEBUG_LAYER", rCase.pszSetting);
        m_Platform.FailDebugLayer(rCase.hrLayer);
        // The platform outlives the cases, so the flags recorded for the previous case must go
        // before this case's are compared.
        m_Platform.m_CreateDeviceFlags.clear();
        m_pD3DDevice->OfferInfoQueue(rCase.bQueue ? pQueue : nullptr);

        CRenderDeviceD3D11* pDevice = CreateDevice();
        ASSERT_NE(pDevice, nullptr);
        const std::string sLog = ReadNewestDeviceLog();
        EXPECT_EQ(m_Platform.m_CreateDeviceFlags, rCase.Flags);
        // A queue is kept only where the layer came on. In the "layer missing" case the fake still
        // offers one, yet the pointer must stay null because the second creation had no debug
        // flag.
        EXPECT_EQ(pDevice->m_pInfoQueue != nullptr, rCase.pszLine == s_szLayerOn);
        // Each of the three texts is counted, so a case fails on a wrong extra line as well as on
        // a missing one. Where pszLine is null all three counts must be 0.
        for (const char* pszLine : {s_szNoLayer, s_szNoQueue, s_szLayerOn})
            EXPECT_EQ(CountLogLines(sLog, pszLine), pszLine == rCase.pszLine ? 1 : 0) << pszLine << sLog;
        if (rCase.pszLine)
        {
            // The level names are padded to five characters, since the log reader cuts exactly
            // five after '<'.
            EXPECT_TRUE(LogHasLine(sLog, rCase.pszLine == s_szLayerOn ? "INFO " : "WARN ", rCase.pszLine)) << sLog;
        }
        // The next case changes what the fake device offers, so this device goes first.
        DestroyDevice();
    }
    // The fake device stops offering the queue before the test gives up its own reference to it.
    m_pD3DDevice->OfferInfoQueue(nullptr);
    pQueue->Release();
}

// Wine's Direct3D has no SDK layers: one line, and the device as usual.
TEST(CreationDiagnostics, TheDebugLayerFallsBackOnWine)
{
    KO_REQUIRE_D3D();
    CFakePlatform Platform;
    // The setting must be in place before the factory call, because the layer is chosen while the
    // device is made.
    Platform.SetEnvironment("KO_DX11_DEBUG_LAYER", "1");
    CRenderDeviceDX* pInterface = CreateRenderDeviceDX();
    ASSERT_NE(pInterface, nullptr);
    CRenderDeviceD3D11* pDevice = static_cast<CRenderDeviceD3D11*>(pInterface);
    const std::string   sLog    = ReadNewestDeviceLog();
    EXPECT_NE(pDevice->m_pD3DDevice, nullptr);
    // Only the first creation call is checked; a second one without the flag may follow it.
    EXPECT_EQ(Platform.m_CreateDeviceFlags.at(0), (UINT)D3D11_CREATE_DEVICE_DEBUG);
    // Either fallback will do, a missing layer or a missing info queue, but the sum of 1 demands
    // exactly one line: not both, and not silence.
    EXPECT_EQ(CountLogLines(sLog, s_szNoLayer) + CountLogLines(sLog, s_szNoQueue), 1) << sLog;
    pDevice->UnInit();
    DestroyRenderDeviceDX(pInterface);
}

// After each frame: each message with its severity and ID, at most three of
// one ID a frame, the rest counted; the queue is emptied each time.
TEST(CreationDiagnostics, TheInfoQueueIsCopiedToTheLogRateLimitedPerFrame)
{
    CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_DEBUG_LAYER", "1");
    CFakeD3D11Device* pFake  = new CFakeD3D11Device;
    CFakeInfoQueue*   pQueue = new CFakeInfoQueue;
    // The queue has to be offered before the test device is built on the fake, as the next check
    // expects the device to hold it already.
    pFake->OfferInfoQueue(pQueue);
    {
        // The inner block ends the device's life before the queue's references are counted below.
        CTestDevice Device(pFake);
        ASSERT_EQ(Device->m_pInfoQueue, static_cast<ID3D11InfoQueue*>(pQueue));
        Device->m_pD3DSwapChain = new CFakeDXGISwapChain(nullptr); // presents nothing
        // Clears made during setup are taken as the baseline, so only those of the frames are
        // counted.
        const UINT uClears = pQueue->m_nClears;
        // The second frame shows that the limit starts afresh: if the count for ID 344 carried
        // over, none of its lines would be logged again.
        for (int nFrame = 0; nFrame < 2; ++nFrame)
        {
            SCOPED_TRACE(nFrame ? "second frame" : "first frame");
            // The log only grows, so cutting off this earlier text leaves just what the frame
            // added.
            const std::string sBefore = ReadNewestDeviceLog();
            // Five messages of ID 344 against a limit of three leave two for the summary line. The
            // two other IDs come once each and stay below the limit, so seven messages give five
            // lines and "2 more messages".
            for (int i = 0; i < 5; ++i)
                pQueue->AddMessage(D3D11_MESSAGE_CATEGORY_STATE_SETTING, D3D11_MESSAGE_SEVERITY_ERROR,
                                   (D3D11_MESSAGE_ID)344, "The resource is still bound.");
            pQueue->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_WARNING,
                               (D3D11_MESSAGE_ID)1000, "A warning.");
            pQueue->AddMessage(D3D11_MESSAGE_CATEGORY_MISCELLANEOUS, D3D11_MESSAGE_SEVERITY_INFO,
                               (D3D11_MESSAGE_ID)7, "Some information.");
            Device->EndFrame();
            const std::string sLog  = ReadNewestDeviceLog();
            const std::string sGain = sLog.substr(sBefore.size());
            EXPECT_EQ(CountLogLines(sGain, "Direct3D ERROR #344: The resource is still bound.\n"), 3) << sGain;
            EXPECT_TRUE(LogHasLine(sGain, "ERROR", "Direct3D ERROR #344: The resource is still bound.\n")) << sGain;
            EXPECT_TRUE(LogHasLine(sGain, "WARN ", "Direct3D WARNING #1000: A warning.\n")) << sGain;
            EXPECT_TRUE(LogHasLine(sGain, "INFO ", "Direct3D INFO #7: Some information.\n")) << sGain;
            EXPECT_TRUE(LogHasLine(sGain, "WARN ", "Direct3D: 2 more messages of this frame not logged\n")) << sGain;
            EXPECT_TRUE(pQueue->m_Messages.empty());
            // One clear per frame: the baseline plus 1 after the first frame, plus 2 after the
            // second.
            EXPECT_EQ(pQueue->m_nClears, uClears + nFrame + 1);
        }
    }
    EXPECT_EQ(pQueue->Refs(), 2u); // the test's and the fake device's: the device gave its own back
    pFake->Release();
    pQueue->Release();
}

// What a host leaves on the Direct3D device is told at UnInit, in one line.
TEST(CreationDiagnostics, UnInitTellsTheReferencesTheHostLeft)
{
    KO_REQUIRE_D3D();
    // The same steps run twice, and the only difference is whether texture 1 is released before
    // UnInit. That decides the counts in the line and its level.
    for (bool bKeepTexture : {false, true})
    {
        SCOPED_TRACE(bKeepTexture ? "a texture kept" : "everything released");
        CRenderDeviceD3D11* pDevice = static_cast<CRenderDeviceD3D11*>(CreateRenderDeviceDX());
        ASSERT_NE(pDevice, nullptr);
        ASSERT_TRUE(pDevice->CreateTextureRenderTarget(1, 1, 8, 8, false, false));
        if (!bKeepTexture)
            pDevice->ReleaseTexture(1);
        pDevice->UnInit();
        // UnInit writes the line under test, so the log is read after it and before the late
        // release.
        const std::string sLog = ReadNewestDeviceLog();
        // When the texture was released earlier, this is a second release of the same ID after
        // UnInit, which the device must bear.
        pDevice->ReleaseTexture(1); // what the host kept, given back late
        DestroyRenderDeviceDX(pDevice);

        const std::string sStart = "UnInit: ";
        ASSERT_EQ(CountOccurrences(sLog, sStart), 1u) << sLog;
        const size_t      uAt  = sLog.find(sStart);
        // The line is cut before its newline, which is why "\n" is put back for the exact search
        // below.
        const std::string sLine = sLog.substr(uAt, sLog.find('\n', uAt) - uAt);
        // strtoul stops at the first character that isn't a digit, so "UnInit: 0 references" gives
        // 0.
        const unsigned    uRefs = (unsigned)strtoul(sLine.c_str() + sStart.size(), nullptr, 10);
        if (bKeepTexture)
        {
            // The texture and its views each hold the device.
            EXPECT_GE(uRefs, 1u) << sLine;
            // The table count is exact, while the number of references above has only a lower
            // bound because it depends on how many objects hold the device. Anything left makes
            // the line a warning.
            EXPECT_NE(sLine.find("still in the tables: 1 textures, 0 vertex buffers"), std::string::npos) << sLine;
            EXPECT_TRUE(LogHasLine(sLog, "WARN ", sLine + "\n")) << sLog;
        }
        else
        {
            // With nothing left the whole line is compared, so every table has to report 0, and
            // the level drops to INFO.
            EXPECT_EQ(sLine, "UnInit: 0 references held on the Direct3D device by others; still in the tables: 0 "
                             "textures, 0 vertex buffers, 0 index buffers, 0 vertex shaders, 0 pixel shaders, 0 "
                             "vertex declarations");
            EXPECT_TRUE(LogHasLine(sLog, "INFO ", sLine + "\n")) << sLog;
        }
    }
}
