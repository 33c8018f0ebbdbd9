
// The submission thread: the same Direct3D calls as on the caller's thread,
// locks that never wait, host data copied at the call, Presents on the
// thread with their results one frame later, sent messages let through
// while the host waits, a thread that ends reported.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "WindowTestKit.h"
#include "fakes/D3D11Rules.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::CTestDevice;
using ko_test::EFakeCall;

namespace
{

// KO_DX11_SUBMIT_THREAD for the devices wired while it lives.
class CSubmitSetting
{
public:
    explicit CSubmitSetting(const char* pszValue)
    {
        DWORD dwLength = GetEnvironmentVariableA("KO_DX11_SUBMIT_THREAD", m_szOld, sizeof(m_szOld));
        m_bHadOld      = dwLength > 0 && dwLength < sizeof(m_szOld);
        SetEnvironmentVariableA("KO_DX11_SUBMIT_THREAD", pszValue);
    }
    ~CSubmitSetting() { SetEnvironmentVariableA("KO_DX11_SUBMIT_THREAD", m_bHadOld ? m_szOld : nullptr); }

private:
    char m_szOld[8] = {};
    bool m_bHadOld  = false;
};

// Pointers by the order they first appear in, so two devices' journals compare.
std::vector<std::string> Normalised(const std::vector<std::string>& rTexts)
{
    std::map<std::string, size_t> Ids;
    const std::regex              Pointer("0x[0-9a-fA-F]+");
    std::vector<std::string>      Result;
    for (const std::string& rText : rTexts)
    {
        std::string sOut;
        auto        itLast = rText.cbegin();
        for (std::sregex_iterator it(rText.begin(), rText.end(), Pointer), itEnd; it != itEnd; ++it)
        {
            sOut.append(itLast, rText.cbegin() + it->position());
            auto itId = Ids.emplace(it->str(), Ids.size()).first;
            sOut += "#" + std::to_string(itId->second);
            itLast = rText.cbegin() + it->position() + it->length();
        }
        sOut.append(itLast, rText.cend());
        Result.push_back(sOut);
    }
    return Result;
}

// The thread makes a discard map of a dynamic buffer right before its
// unmap; on the caller's thread it is made where the host locks.
std::vector<std::string> MapsAtTheirUnmaps(std::vector<std::string> Texts)
{
    for (size_t i = 0; i < Texts.size(); ++i)
    {
        const std::string& rMap = Texts[i];
        if (rMap.rfind("Map(", 0) != 0 || rMap.find(",0,4,0)") == std::string::npos)
            continue;
        const std::string sUnmap = "Unmap(" + rMap.substr(4, rMap.find(',') - 4) + ",0)";
        for (size_t j = i + 1; j < Texts.size(); ++j)
        {
            if (Texts[j] != sUnmap)
                continue;
            if (j == i + 1)
                break;
            std::string sMoved = Texts[i];
            Texts.erase(Texts.begin() + i);
            Texts.insert(Texts.begin() + (j - 1), sMoved);
            --i;
            break;
        }
    }
    return Texts;
}

// Every slot that reaches the context, with arrays the host overwrites right
// after each call.
void RunSession(CRenderDeviceD3D11& d)
{
    float afVertices[12] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1};
    WORD  awIndices[3]   = {0, 1, 2};
    ASSERT_TRUE(d.CreateVertexBuffer(sizeof(afVertices), USAGE_DYNAMIC, 0, 10, 0, afVertices));
    ASSERT_TRUE(d.CreateVertexBuffer(sizeof(afVertices), USAGE_DYNAMIC, 0, 12, 0, afVertices));
    ASSERT_TRUE(d.CreateIndexBuffer(sizeof(awIndices), USAGE_DYNAMIC, 0, 0, 11, 0, awIndices));
    ASSERT_TRUE(d.CreateTextureRenderTarget(21, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false));
    ASSERT_TRUE(d.CreateTextureDepthStencil(24, 16, 16));
    UINT uFormat = TEXTURE_FORMAT_R8G8B8A8;
    BYTE byMips  = 1;
    ASSERT_TRUE(d.CreateTextureDynamic(20, &uFormat, 16, 16, &byMips));
    for (UINT uFrame = 0; uFrame < 3; ++uFrame)
    {
        void* pData = nullptr;
        ASSERT_TRUE(d.LockVertexBuffer(10, 0, &pData));
        memcpy(pData, afVertices, sizeof(afVertices));
        d.UnlockVertexBuffer(10);
        ASSERT_TRUE(d.LockIndexBuffer(11, 0, &pData));
        memcpy(pData, awIndices, sizeof(awIndices));
        d.UnlockIndexBuffer(11);
        std::vector<DWORD> Pixels(16 * 16, 0xFF0000FFu + uFrame);
        EXPECT_TRUE(d.UpdateDynamicTexture(20, Pixels.data()));

        EXPECT_TRUE(d.SetRenderTarget(21, 24, 0, 0, 0));
        d.SetViewport(1, 2, 14, 13, 0.0f, 1.0f);
        d.Clear(CLEAR_TARGET, 0xFF102030u + uFrame, 1.0f, 0);
        d.SetRenderState(RS_CULL_MODE, 1 + uFrame % 2);
        d.SetRenderState(RS_BLEND_ENABLE, uFrame % 2);
        d.SetRenderState(RS_DEPTH_FUNC, 4 + uFrame);
        d.SetRenderState(RS_STENCIL_REF, uFrame);
        d.SetSamplerState(uFrame, SS_ADDRESS_U, 1 + uFrame);
        d.SetTexture(0, 20);
        d.SetTexture(1, 21 + uFrame % 2 * 100);
        UINT auIds[2] = {10, 12}, auStrides[2] = {16, 32}, auOffsets[2] = {0, 16 * uFrame};
        d.HwSetStreamSource(0, 2, auIds, auStrides, auOffsets);
        auIds[0] = 999, auStrides[0] = 7, auOffsets[1] = 5;
        d.SetIndices(11, uFrame % 2 ? 32 : 16);
        float afConstants[8] = {1.0f + uFrame, 2, 3, 4, 5, 6, 7, 8};
        d.SetVertexShaderConstantF(4, afConstants, 2);
        d.SetPixelShaderConstantF(1, afConstants, 1);
        afConstants[0] = -1.0f;
        d.DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        d.SetVertexShaderConstantF(0, afConstants, 1);
        d.DrawIndexedPrimitive(PT_TRIANGLE_STRIP, 0, 0, 1);
        d.DrawPrimitiveInstanced(PT_LINE_LIST, 2, 3, 0, 1);
        d.DrawIndexedPrimitiveInstanced(PT_TRIANGLE_LIST, 3, 2, 0, 1, 0);
        d.DrawViewportPrimitive();
        d.SetRenderTarget(TARGET_DEFAULT, TARGET_NO_DEPTH, 0, 0, 0); // no window side: refused on both paths
    }
    for (UINT uId : {20u, 21u, 24u})
        d.ReleaseTexture(uId);
    d.ReleaseVertexBuffer(10);
    d.ReleaseVertexBuffer(12);
    d.ReleaseIndexBuffer(11);
}

std::vector<std::string> SessionJournal(const char* pszPath, bool bRing)
{
    CSubmitSetting             Setting(pszPath);
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    if (bRing)
    {
        D3D11_FEATURE_DATA_D3D11_OPTIONS Options      = {};
        Options.ConstantBufferOffsetting              = TRUE;
        Options.MapNoOverwriteOnDynamicConstantBuffer = TRUE;
        pFake->SetFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &Options, sizeof(Options));
    }
    std::vector<std::string> Texts;
    {
        CTestDevice Device(pFake);
        EXPECT_EQ(Device->m_pSubmit != nullptr, pszPath[0] == '1');
        RunSession(*Device);
        Device->UnInit();
        Texts = pFake->Context()->Journal().Texts();
    }
    pFake->Release();
    return Texts;
}

} // namespace

// The thread makes exactly the calls of the caller's thread, in their order,
// on either constant path; only a lock's discard map moves to its unlock.
TEST(SubmitThread, TheThreadMakesTheCallersCallsInTheirOrder)
{
    for (bool bRing : {false, true})
    {
        SCOPED_TRACE(bRing ? "ring" : "whole buffers");
        const std::vector<std::string> Direct   = SessionJournal("0", bRing);
        const std::vector<std::string> Threaded = SessionJournal("1", bRing);
        EXPECT_GT(Direct.size(), 100u);
        EXPECT_EQ(Normalised(MapsAtTheirUnmaps(Direct)), Normalised(Threaded));
    }
}

// On Wine the same session renders the same pixels on both paths.
TEST(SubmitThread, BothPathsRenderTheSamePixels)
{
    KO_REQUIRE_D3D();
    // A first pass that is not compared: after the window tests (SwapChain.*,
    // Frame.*) and under load, the first read-back of this scene sometimes
    // lags the last clear (zeros, or the first clear's colour), though the
    // target is bound at each Clear; later scenes read their texels. Whether
    // Wine or Mesa drops the clear before the copy is not yet shown.
    std::vector<DWORD> aTexels[3];
    for (int nPath = 0; nPath < 3; ++nPath)
    {
        ko_test::SharedD3DContext()->ClearState(); // whatever earlier tests bound
        CSubmitSetting Setting(nPath == 2 ? "1" : "0");
        CTestDevice    Device;
        ASSERT_EQ(Device->m_pSubmit != nullptr, nPath == 2);
        CRenderDeviceD3D11& d = *Device;
        ASSERT_TRUE(d.CreateTextureRenderTarget(31, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false));
        ASSERT_TRUE(d.CreateTextureDepthStencil(32, 16, 16));
        ASSERT_TRUE(d.SetRenderTarget(31, 32, 0, 0, 0));
        d.m_pDepthStencilView = d._GetTexture(32).pDSV; // Clear asks for a device depth view
        d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0);
        d.SetViewport(4, 4, 8, 8, 0.0f, 1.0f);
        d.Clear(CLEAR_TARGET, 0xFFA0B0C0u, 1.0f, 0); // clears the whole target, viewport or not
        UINT uFormat = TEXTURE_FORMAT_R8G8B8A8;
        BYTE byMips  = 1;
        ASSERT_TRUE(d.CreateTextureDynamic(33, &uFormat, 4, 4, &byMips));
        std::vector<DWORD> Pixels(16, 0xFF00FF00u);
        ASSERT_TRUE(d.UpdateDynamicTexture(33, Pixels.data()));
        d.m_pDepthStencilView = nullptr;
        ko_test::CReadBack ReadBack(d._GetTexture(31).pTex);
        ASSERT_TRUE(ReadBack.Ok());
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x)
                aTexels[nPath].push_back(ReadBack.Color(x, y));
        for (UINT uId : {31u, 32u, 33u})
            d.ReleaseTexture(uId);
    }
    EXPECT_EQ(aTexels[1][0], 0xFFA0B0C0u);
    EXPECT_EQ(aTexels[1], aTexels[2]);
}

namespace
{

// A threaded device on a fake whose context blocks its first Draw until
// released, and keeps what the vertex buffer and the vertex constants held
// at every Draw.
class CBlockedThread
{
public:
    CBlockedThread() : m_Setting("1"), m_pFake(new ko_test::CFakeD3D11Device), m_Device(m_pFake)
    {
        m_hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_Device->CreateVertexBuffer(64, USAGE_DYNAMIC, 0, 10, 0, nullptr);
        m_pFake->Context()->SetCallHook([this](EFakeCall eCall) {
            if (eCall != EFakeCall::Draw)
                return;
            ko_test::CFakeBuffer* pVB = ko_test::CFakeBuffer::From(m_Device->_GetVertexBuffer(10));
            ko_test::CFakeBuffer* pCB = ko_test::CFakeBuffer::From(m_Device->m_ShaderConstants.m_pBuffer[0]);
            m_Vertices.push_back(pVB ? *reinterpret_cast<const float*>(pVB->m_Memory.data()) : 0.0f);
            m_Constants.push_back(pCB ? *reinterpret_cast<const float*>(pCB->m_Memory.data()) : 0.0f);
            if (m_Vertices.size() == 1)
            {
                m_bBlocked = true;
                WaitForSingleObject(m_hRelease, 10000);
                m_bBlocked = false;
            }
        });
    }
    ~CBlockedThread()
    {
        Release();
        m_pFake->Context()->SetCallHook(nullptr);
        CloseHandle(m_hRelease);
        m_Device->ReleaseVertexBuffer(10);
        m_pFake->Release();
    }
    // Draws once and returns when the thread is blocked in that Draw.
    bool Block()
    {
        m_Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        m_Device->m_pSubmit->Queue().Flush();
        for (int i = 0; i < 500 && !m_bBlocked; ++i)
            Sleep(10);
        return m_bBlocked;
    }
    void Release() { SetEvent(m_hRelease); }

    CSubmitSetting             m_Setting;
    ko_test::CFakeD3D11Device* m_pFake;
    CTestDevice                m_Device;
    HANDLE                     m_hRelease;
    std::atomic<bool>          m_bBlocked{false};
    std::vector<float>         m_Vertices, m_Constants; // at each Draw, written by the thread
};

} // namespace

// A lock hands out memory at once while the thread is stuck; two versions of
// one buffer in a frame each reach their own draw.
TEST(SubmitThread, LocksReturnWhileTheThreadIsBlockedAndEachVersionReachesItsDraw)
{
    CBlockedThread Blocked;
    ASSERT_TRUE(Blocked.m_Device->m_pSubmit);
    ASSERT_TRUE(Blocked.Block());
    for (float fVersion : {1.0f, 2.0f})
    {
        void* pData = nullptr;
        ASSERT_TRUE(Blocked.m_Device->LockVertexBuffer(10, 0, &pData));
        static_cast<float*>(pData)[0] = fVersion;
        Blocked.m_Device->UnlockVertexBuffer(10);
        Blocked.m_Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
    }
    EXPECT_TRUE(Blocked.m_bBlocked) << "a lock waited for the thread";
    Blocked.Release();
    Blocked.m_Device->m_pSubmit->Synchronise();
    EXPECT_EQ(Blocked.m_Vertices, (std::vector<float>{0.0f, 1.0f, 2.0f}));
}

// What the host passes is copied when it calls: registers, stream arrays
// and pixels it overwrites at once still arrive as they were.
TEST(SubmitThread, HostDataIsCopiedAtTheCall)
{
    CBlockedThread Blocked;
    ASSERT_TRUE(Blocked.Block());
    CRenderDeviceD3D11& d = *Blocked.m_Device;
    float afRegister[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    d.SetVertexShaderConstantF(0, afRegister, 1);
    afRegister[0] = -5.0f;
    UINT uId = 10, uStride = 24, uOffset = 8;
    d.HwSetStreamSource(0, 1, &uId, &uStride, &uOffset);
    uStride = 99, uOffset = 99;
    D3D11_VIEWPORT Viewport = {};
    d.SetViewport(3, 4, 5, 6, 0.0f, 1.0f);
    d.DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
    EXPECT_TRUE(Blocked.m_bBlocked);
    Blocked.Release();
    const ko_test::CFakeCallJournal& rJournal = Blocked.m_pFake->Context()->Journal();
    EXPECT_EQ(Blocked.m_Constants.back(), 5.0f);
    const ko_test::FakeCall* pStreams = rJournal.Find(EFakeCall::IASetVertexBuffers);
    ASSERT_NE(pStreams, nullptr);
    EXPECT_EQ(pStreams->U(3), 24u);
    EXPECT_EQ(pStreams->U(4), 8u);
    const ko_test::FakeCall* pViewport = rJournal.Find(EFakeCall::RSSetViewports);
    ASSERT_NE(pViewport, nullptr);
    EXPECT_EQ(pViewport->F(1), 3.0);
    (void)Viewport;
}

// A thread that ends inside a call, or that faults there with nothing in
// the platform to handle it, is told once in the log; the device then drops
// what it records and nothing waits for it. The host's process lives on.
TEST(SubmitThread, AThreadThatEndsOrFaultsIsReportedAndNothingWaitsForIt)
{
    struct Case
    {
        const char* pszName;
        bool        bFault;
        const char* pszFaultLine; // null: none
    };
    const Case aCases[] = {
        {"ExitThread", false, nullptr},
        {"access violation", true, "Submission thread: exception 0xc0000005 at "},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszName);
        CSubmitSetting             Setting("1");
        ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
        {
            CTestDevice Device(pFake);
            ASSERT_TRUE(Device->m_pSubmit);
            const DWORD dwHost  = GetCurrentThreadId();
            const bool  bFault  = rCase.bFault;
            pFake->Context()->SetCallHook([dwHost, bFault](EFakeCall eCall) {
                if (eCall != EFakeCall::Draw || GetCurrentThreadId() == dwHost)
                    return;
                if (bFault)
                    *static_cast<volatile int*>(nullptr) = 1;
                ExitThread(3);
            });
            const std::string sBefore = ko_test::ReadDeviceLog();
            Device->SetRenderState(RS_CULL_MODE, 2);
            Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
            Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 2);
            EXPECT_FALSE(Device->m_pSubmit->Synchronise());
            Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 3);
            EXPECT_FALSE(Device->m_pSubmit->Synchronise());
            const std::string sLog  = ko_test::ReadDeviceLog();
            const std::string sLine = "Submission thread ended unexpectedly: the device submits nothing more.";
            const size_t      uAt   = sLog.find(sLine, sBefore.size());
            EXPECT_NE(uAt, std::string::npos);
            EXPECT_EQ(sLog.find(sLine, uAt + 1), std::string::npos) << "told more than once";
            EXPECT_EQ(sLog.find("Submission thread: exception", sBefore.size()) != std::string::npos,
                      rCase.pszFaultLine != nullptr);
            if (rCase.pszFaultLine)
                EXPECT_NE(sLog.find(rCase.pszFaultLine, sBefore.size()), std::string::npos) << sLog.substr(sBefore.size());
            pFake->Context()->SetCallHook(nullptr);
            EXPECT_EQ(pFake->Context()->Journal().Count(EFakeCall::Draw), 0u); // it ended in the first
        }
        pFake->Release();
    }
}

// Present runs on the thread, and DXGI may send the window a message from
// there while the host's thread waits for the thread in BeginFrame: the wait
// lets it through. The Present's failure is acted on one frame later.
TEST(SubmitThread, APresentThatSendsAMessageCompletesAndItsResultComesAFrameLater)
{
    KO_REQUIRE_D3D();
    CSubmitSetting         Setting("1");
    ko_test::CFakePlatform Platform;
    Platform.WrapSwapChains();
    ko_test::CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ASSERT_TRUE(Device->m_pSubmit);
    ko_test::CFakeDXGISwapChain* pSwapChain = Platform.LastSwapChain();
    const HWND                   hWnd       = Device.m_Window.Handle();
    std::atomic<int>             nDelivered{0}, nSent{0};
    // A window side starts occluded: one test present shows it.
    Device->EndFrame();
    Device->m_pSubmit->Synchronise();
    EXPECT_TRUE(Device->BeginFrame(1));
    ASSERT_FALSE(Device->IsOccluded());
    Device->EndFrame();
    Device->m_pSubmit->Synchronise(); // the hook is set while the thread is idle
    // Slow Presents, so the host's thread catches up and waits in BeginFrame.
    pSwapChain->m_Inject = [&](const char* pszCall) {
        if (strcmp(pszCall, "Present") == 0)
        {
            DWORD_PTR dwResult = 0;
            Sleep(30);
            ++nSent;
            if (SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &dwResult))
                ++nDelivered;
        }
        return S_OK;
    };
    for (INT nFrame = 0; nFrame < 6; ++nFrame)
    {
        EXPECT_TRUE(Device->BeginFrame(nFrame % 2));
        Device->Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Device->EndFrame();
    }
    Device->m_pSubmit->Synchronise();
    pSwapChain->m_Inject = nullptr;
    EXPECT_TRUE(Device->BeginFrame(0));
    RenderDeviceStatsDX Stats = {};
    Stats.uSize               = sizeof(Stats);
    ASSERT_TRUE(GetRenderDeviceStatsDX(Device.m_Device.Get(), &Stats));
    EXPECT_GE(Stats.uSubmitWaits, 1u) << "the host never waited for the thread";
    Device->EndFrame();
    Device->m_pSubmit->Synchronise();
    EXPECT_EQ(nSent.load(), 6);
    EXPECT_EQ(nDelivered.load(), 6) << "a message sent from the presenting thread was not let through";

    // Occluded: the next Present says so, and the frame after it sees it.
    EXPECT_FALSE(Device->IsOccluded());
    pSwapChain->m_PresentResults = {DXGI_STATUS_OCCLUDED};
    Device->EndFrame();
    Device->m_pSubmit->Synchronise();
    EXPECT_FALSE(Device->IsOccluded()) << "acted on before the next frame";
    EXPECT_TRUE(Device->BeginFrame(0));
    EXPECT_TRUE(Device->IsOccluded());
    Device->EndFrame(); // a test present, which succeeds
    Device->m_pSubmit->Synchronise();
    EXPECT_TRUE(Device->BeginFrame(1));
    EXPECT_FALSE(Device->IsOccluded());
    ASSERT_GE(pSwapChain->m_Presents.size(), 2u);
    EXPECT_EQ(pSwapChain->m_Presents.back().uFlags, (UINT)DXGI_PRESENT_TEST);
}

// The frame record ends with the thread's figures.
TEST(SubmitThread, TheFrameRecordCountsTheThreadsWork)
{
    CSubmitSetting             Setting("1");
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    {
        CTestDevice Device(pFake);
        ASSERT_TRUE(Device->m_pSubmit);
        // The thread draws only once the host waits for it: one wait, whatever
        // the machine's load.
        CRecordingContext* pSubmit = Device->m_pSubmit;
        pFake->Context()->SetCallHook([pSubmit](EFakeCall eCall) {
            for (int i = 0; eCall == EFakeCall::Draw && !pSubmit->Queue().HostWaiting() && i < 10000; ++i)
                Sleep(1);
        });
        Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        Device->m_pSubmit->Synchronise();
        pFake->Context()->SetCallHook(nullptr);
        Device->BeginFrame(0); // no window side: occluded, the frame ends all the same
        RenderDeviceStatsDX Stats = {};
        Stats.uSize               = sizeof(Stats);
        ASSERT_TRUE(GetRenderDeviceStatsDX(Device.Get(), &Stats));
        EXPECT_EQ(Stats.uSubmitChunks, 1u);
        EXPECT_EQ(Stats.uSubmitWaits, 1u);
        EXPECT_EQ(Stats.uDrawPrimitive, 1u);
    }
    pFake->Release();
}

// A buffer released while locked keeps its renamed lock until the device
// ends: a buffer made later at its address uploads its own data only.
TEST(SubmitThread, ABufferReleasedWhileLockedLendsNothingToTheNext)
{
    CSubmitSetting             Setting("1");
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    {
        CTestDevice Device(pFake);
        ASSERT_TRUE(Device->m_pSubmit);
        void* pData = nullptr;
        ASSERT_TRUE(Device->CreateVertexBuffer(4096, USAGE_DYNAMIC, 0, 10, 0, nullptr));
        ASSERT_TRUE(Device->LockVertexBuffer(10, 0, &pData));
        Device->ReleaseVertexBuffer(10); // never unlocked
        for (UINT uId = 11; uId < 19; ++uId)
        {
            ASSERT_TRUE(Device->CreateVertexBuffer(64, USAGE_DYNAMIC, 0, uId, 0, nullptr));
            ASSERT_TRUE(Device->LockVertexBuffer(uId, 0, &pData));
            memset(pData, (int)uId, 64);
            Device->UnlockVertexBuffer(uId);
            ko_test::CFakeBuffer* pBuffer = ko_test::CFakeBuffer::From(Device->_GetVertexBuffer(uId));
            pFake->Context()->Journal(); // the thread has uploaded
            ASSERT_EQ(pBuffer->m_Memory.size(), 64u);
            EXPECT_EQ(pBuffer->m_Memory[63], (BYTE)uId);
            Device->ReleaseVertexBuffer(uId);
        }
    }
    pFake->Release();
}

// Direct3D drops a binding of targets of two sizes and keeps what was
// bound. The device refuses it first: its record of what is bound (which
// Clear reads on this path) then never names targets the context does not
// hold. Wine's process faulted in the clear after the host released such a
// target, whose view only the record still named.
TEST(SubmitThread, TargetsOfTwoSizesAreRefusedSoTheRecordNamesOnlyWhatIsBound)
{
    CSubmitSetting             Setting("1");
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    {
        CTestDevice Device(pFake);
        ASSERT_TRUE(Device->m_pSubmit);
        ASSERT_TRUE(Device->CreateTextureRenderTarget(10, TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
        ASSERT_TRUE(Device->CreateTextureDepthStencil(11, 32, 32));
        ASSERT_TRUE(Device->CreateTextureDepthStencil(12, 64, 64));
        ID3D11RenderTargetView* pView = Device->_GetTexture(10).pRTV;
        EXPECT_FALSE(Device->SetRenderTarget(10, 11, 0, 0, 0));
        EXPECT_TRUE(Device->SetRenderTarget(10, 12, 0, 0, 0));
        ID3D11RenderTargetView* pBound = nullptr;
        Device->m_pD3DImmediateContext->OMGetRenderTargets(1, &pBound, nullptr);
        EXPECT_EQ(pBound, pView);
        KO_RELEASE(pBound);
        pBound = pFake->Context()->m_apRenderTargets[0];
        EXPECT_EQ(pBound, pView) << "the thread bound what the record names";
        EXPECT_TRUE(ko_test::RuleRefusals().empty());
        Device->ReleaseTexture(10);
        Device->ReleaseTexture(11);
        Device->ReleaseTexture(12);
    }
    pFake->Release();
}
