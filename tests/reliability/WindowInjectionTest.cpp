// The window side of a host session on Wine's real device, run once for
// every swap chain, compiler, reflection and device creating call it makes
// with that call failing (the device reached through the forwarding fake;
// the context's Map fails on the fakes only, in FailureInjectionTest): a
// window device, DLSS on the reference core, a texture from a host image
// drawn over the viewport quad, a read-back, a resize and reset, frames
// presented, teardown. Each run must survive and report the failure; then
// the same device object runs the whole session again and its pixels are
// right. DLSS runs on the reference core, whose shaders the compiler makes.
#include <gtest/gtest.h>

#include <d3d11shader.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "dlss/NGXCore.h"
#include "dlss/NGXReferenceCore.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "fakes/ForwardingD3D11Device.h"
#include "harness/TestShaders.h"
#include "harness/HostImage.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/RecordingNotify.h"
#include "harness/TestDevice.h"
#include "harness/TestWindow.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;

namespace
{

const UINT  s_uDepthId = 0x7001;
const DWORD s_dwImage  = 0xFF20C040; // the host image's one texel

const HRESULT     s_ahrCodes[]      = {E_OUTOFMEMORY, E_INVALIDARG, DXGI_ERROR_DEVICE_REMOVED};
const char* const s_apszCodeNames[] = {"E_OUTOFMEMORY", "E_INVALIDARG", "DXGI_ERROR_DEVICE_REMOVED"};

// Counts the swap chain calls by name and fails the chosen one.
struct CSwapChainInjector
{
    std::map<std::string, UINT> m_Calls;
    std::string                 m_sFail;
    UINT                        m_uFailAt = 0;
    HRESULT                     m_hr      = S_OK;

    HRESULT operator()(const char* pszCall)
    {
        const UINT uCall = ++m_Calls[pszCall];
        return pszCall == m_sFail && uCall == m_uFailAt ? m_hr : S_OK;
    }
};

// Reads the device's current target back through the host's own slot.
bool ReadTarget(CRenderDeviceD3D11& d, UINT uWidth, UINT uHeight, std::vector<DWORD>& rPixels)
{
    rPixels.assign((size_t)uWidth * uHeight, 0);
    CImageData Image;
    memset(&Image, 0, sizeof(Image));
    Image.nWidth    = (INT)uWidth;
    Image.nHeight   = (INT)uHeight;
    Image.nDataSize = (INT)(rPixels.size() * 4);
    Image.pPixels   = rPixels.data();
    return d.SaveRenderTargetToImage(&Image, 0, false);
}

class CWindowSession
{
public:
    CWindowSession(CRenderDeviceD3D11& rDevice, ko_test::CTestWindow& rWindow) : m_rDevice(rDevice), m_rWindow(rWindow) {}

    void Run()
    {
        CRenderDeviceD3D11& d = m_rDevice;
        m_rWindow.Resize(64, 64);
        if (!Step("CreateDevice", d.CreateDevice(m_rWindow.Handle(), false, false, false)))
            return; // nothing of the window side to work on

        ID3D10Blob*             pVSBlob = nullptr;
        ID3D10Blob*             pPSBlob = nullptr;
        const void*             pVSCode = nullptr;
        const void*             pPSCode = nullptr;
        UINT                    uVSSize = 0, uPSSize = 0;
        ID3D11ShaderReflection* pReflection = nullptr;
        char                    szErrors[512];
        Step("CompileShader vs",
             d.CompileShader(ko_test::g_pszQuadVS, (UINT)strlen(ko_test::g_pszQuadVS), nullptr, nullptr, "main", "vs_4_0", 0, &pVSBlob,
                             &pVSCode, &uVSSize, &pReflection, szErrors, sizeof(szErrors)));
        Step("reflection", pReflection != nullptr);
        if (pReflection)
            d.ReleaseShaderReflection(pReflection);
        Step("CompileShader ps",
             d.CompileShader(ko_test::g_pszSamplePS, (UINT)strlen(ko_test::g_pszSamplePS), nullptr, nullptr, "main", "ps_4_0", 0,
                             &pPSBlob, &pPSCode, &uPSSize, nullptr, szErrors, sizeof(szErrors)));
        if (pVSCode)
        {
            Step("CreateVertexShader", d.CreateVertexShader(pVSCode, uVSSize, 1));
            Step("CreateVertexDeclaration", d.CreateVertexDeclaration(pVSCode, uVSSize, 0x2 | 0x400, 1));
        }
        if (pPSCode)
            Step("CreatePixelShader", d.CreatePixelShader(pPSCode, uPSSize, 1));
        if (pVSBlob)
            d.ReleaseShaderBlob(pVSBlob);
        if (pPSBlob)
            d.ReleaseShaderBlob(pPSBlob);

        DWORD      dwTexel = s_dwImage;
        CImageData Image   = ko_test::ArgbImage(&dwTexel, 1, 1);
        Step("CreateTextureByMem", d.CreateTextureByMem(2, false, 0, 0, 0, 0, 0, 0, 0, &Image, false));

        // DLSS on the reference core: a 16x16 colour target upscaled into a
        // 32x32 output every frame.
        Step("CreateTextureRenderTarget colour", d.CreateTextureRenderTarget(3, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false));
        Step("CreateTextureRenderTarget output", d.CreateTextureRenderTarget(4, TEXTURE_FORMAT_R8G8B8A8, 32, 32, false, false));
        Step("IsDLSSAvailable", d.IsDLSSAvailable());
        Step("CreateDLSSFeature", d.CreateDLSSFeature(16, 16, 32, 32, 0));

        for (UINT uFrame = 0; uFrame < 2; ++uFrame)
        {
            if (uFrame == 1)
            {
                m_rWindow.Resize(48, 32);
                Step("ResetDevice", d.ResetDevice());
            }
            const UINT uWidth = uFrame ? 48 : 64, uHeight = uFrame ? 32 : 64;
            d.BeginFrame(0);
            d.SetRenderTarget(3, TARGET_NO_DEPTH, 0, 0, 0);
            d.Clear(CLEAR_TARGET, 0xFF3060A0u, 1.0f, 0);
            if (Step("EvaluateDLSS", d.EvaluateDLSS(0, 3, 4, 0, 0, 0, uFrame == 0, 0.0f, 0.0f, 0.0f, 16, 16, 1.0f)))
            {
                ko_test::CReadBack Output(d._GetTexture(4).pTex);
                m_dwUpscaled[uFrame] = Output.Ok() ? Output.Color(16, 16) : 0;
            }
            d.SetRenderTarget(TARGET_DEFAULT, TARGET_NO_DEPTH, 0, 0, 0);
            d.SetViewport(0, 0, uWidth, uHeight, 0.0f, 1.0f);
            d.Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            ko_test::DrawTexturedViewportQuad(d, 1, 2);
            std::vector<DWORD> Pixels;
            bool bRead = Step("SaveRenderTargetToImage", ReadTarget(d, uWidth, uHeight, Pixels));
            m_Pixels[uFrame] = bRead ? Pixels : std::vector<DWORD>();
            d.EndFrame();
        }

        d.ReleaseDLSSFeature();
        d.ReleaseDLSS();
        for (UINT uId = 2; uId <= 4; ++uId)
            d.ReleaseTexture(uId);
        d.ReleaseVertexShader(1);
        d.ReleasePixelShader(1);
        d.ReleaseVertexDeclaration(1);
        d.ReleaseTexture(s_uDepthId);
        Step("DestroyDevice", d.DestroyDevice());
    }

    bool Step(const char* pszStep, bool bOk)
    {
        if (!bOk)
            m_Failed.push_back(pszStep);
        return bOk;
    }

    std::vector<std::string> m_Failed;
    std::vector<DWORD>       m_Pixels[2];
    DWORD                    m_dwUpscaled[2] = {}; // a texel of the DLSS output

private:
    CRenderDeviceD3D11&   m_rDevice;
    ko_test::CTestWindow& m_rWindow;
};

// A render device on the shared device behind the forwarding fake with its
// adapter chosen, the host's depth texture made on request, swap chains
// wrapped.
struct CWindowMachine
{
    CWindowMachine()
        : m_Window(64, 64, true), m_pForwarding(new ko_test::CForwardingD3D11Device(ko_test::SharedD3DDevice())),
          m_Device(m_pForwarding), m_Notify(m_Device.Get(), s_uDepthId)
    {
        m_Platform.WrapSwapChains();
        m_Platform.m_SwapChainInject = [this](const char* pszCall) { return m_Injector(pszCall); };
        m_Device->m_pDriverList = new CDriverList;
        m_Device->m_pDriverList->Enumerate();
        m_Device->_SelectDriver();
        m_Device->SetNotify(&m_Notify);
    }
    ~CWindowMachine() { m_pForwarding->Release(); } // the render device holds its own reference

    ko_graph_dx11::CNGXReferenceCore m_Core;
    ko_graph_dx11::CNGXCoreOverride  m_CoreOverride{&m_Core};
    ko_test::CFakePlatform     m_Platform;
    CSwapChainInjector         m_Injector;
    ko_test::CTestWindow       m_Window;
    ko_test::CForwardingD3D11Device* m_pForwarding; // one reference
    ko_test::CTestDevice       m_Device;
    ko_test::CRecordingNotify  m_Notify;
};

struct WindowPoint
{
    std::string        sCall;
    UINT               uNth;
    bool               bQuiet; // the compiler and reflection report by their results only
    ko_test::EFakeCall eDeviceCall; // a creation on the device; Count: none
};

// The device's creating calls the window session may make.
const ko_test::EFakeCall s_aeDeviceCalls[] = {
    ko_test::EFakeCall::CreateBuffer,           ko_test::EFakeCall::CreateTexture2D,
    ko_test::EFakeCall::CreateShaderResourceView, ko_test::EFakeCall::CreateRenderTargetView,
    ko_test::EFakeCall::CreateDepthStencilView, ko_test::EFakeCall::CreateUnorderedAccessView,
    ko_test::EFakeCall::CreateQuery,            ko_test::EFakeCall::CreateInputLayout,
    ko_test::EFakeCall::CreateVertexShader,     ko_test::EFakeCall::CreatePixelShader,
    ko_test::EFakeCall::CreateBlendState,       ko_test::EFakeCall::CreateRasterizerState,
    ko_test::EFakeCall::CreateDepthStencilState, ko_test::EFakeCall::CreateSamplerState,
};

} // namespace

TEST(WindowFailureInjection, EverySwapChainCompilerReflectionAndDeviceCallFailsOnceAndTheSessionCompletes)
{
    KO_REQUIRE_D3D();
    std::vector<WindowPoint> Points;
    {
        CWindowMachine Machine;
        CWindowSession Session(*Machine.m_Device, Machine.m_Window);
        Session.Run();
        ASSERT_TRUE(Session.m_Failed.empty()) << ko_test::Joined(Session.m_Failed);
        for (const auto& rCall : Machine.m_Injector.m_Calls)
            for (UINT uNth = 1; uNth <= rCall.second; ++uNth)
                Points.push_back({rCall.first, uNth, false, ko_test::EFakeCall::Count});
        for (UINT uNth = 1; uNth <= Machine.m_Platform.m_nCompile; ++uNth)
            Points.push_back({"D3DX11CompileFromMemory", uNth, true, ko_test::EFakeCall::Count});
        for (UINT uNth = 1; uNth <= Machine.m_Platform.m_nReflect; ++uNth)
            Points.push_back({"D3DReflect", uNth, true, ko_test::EFakeCall::Count});
        for (ko_test::EFakeCall eCall : s_aeDeviceCalls)
            for (UINT uNth = 1; uNth <= Machine.m_pForwarding->Calls(eCall); ++uNth)
                Points.push_back({ko_test::FakeCallName(eCall), uNth, false, eCall});
        // The frame queries, the back buffer's view and the depth texture
        // are among them.
        EXPECT_GE(Machine.m_pForwarding->Calls(ko_test::EFakeCall::CreateQuery), 2u);
        EXPECT_GE(Machine.m_pForwarding->Calls(ko_test::EFakeCall::CreateRenderTargetView), 2u);
        EXPECT_GE(Machine.m_pForwarding->Calls(ko_test::EFakeCall::CreateDepthStencilView), 1u);
    }
    ASSERT_GE(Points.size(), 8u);

    std::string sPoints;
    for (const WindowPoint& rPoint : Points)
        sPoints += " " + rPoint.sCall + "#" + std::to_string(rPoint.uNth);
    printf("[ injection ] window-side points:%s\n", sPoints.c_str());
    UINT                                          uSurvived = 0;
    std::map<std::string, std::pair<UINT, UINT>> Tally; // by call: survived, tried
    for (size_t i = 0; i < Points.size(); ++i)
    {
        const WindowPoint& rPoint = Points[i];
        SCOPED_TRACE(rPoint.sCall + " #" + std::to_string(rPoint.uNth));
        const ULONG uRefsBefore = ko_test::SharedD3DDeviceRefs();
        const int   nPartsBefore = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        {
            CWindowMachine Machine;
            const HRESULT hr = s_ahrCodes[i % 3];
            if (rPoint.eDeviceCall != ko_test::EFakeCall::Count)
                Machine.m_pForwarding->FailCall(rPoint.eDeviceCall, hr, rPoint.uNth);
            else if (rPoint.sCall == "D3DX11CompileFromMemory")
                Machine.m_Platform.FailCompile(hr, rPoint.uNth);
            else if (rPoint.sCall == "D3DReflect")
                Machine.m_Platform.FailReflect(hr, rPoint.uNth);
            else
            {
                Machine.m_Injector.m_sFail   = rPoint.sCall;
                Machine.m_Injector.m_uFailAt = rPoint.uNth;
                Machine.m_Injector.m_hr      = hr;
            }
            const std::string sLogBefore = ko_test::ReadDeviceLog();
            CWindowSession    Session(*Machine.m_Device, Machine.m_Window);
            Session.Run();
            const std::string sLog    = ko_test::ReadDeviceLog();
            const std::string sGained = sLog.size() > sLogBefore.size() ? sLog.substr(sLogBefore.size()) : sLog;
            EXPECT_TRUE(rPoint.bQuiet || sGained.find(std::string("DXErr: ") + s_apszCodeNames[i % 3]) != std::string::npos ||
                        sGained.find(rPoint.sCall) != std::string::npos)
                << "the log does not report the failed call; it gained:\n" << sGained;
            EXPECT_FALSE(rPoint.bQuiet && Session.m_Failed.empty()) << "no step saw the failure";

            // Injection over: the same device object, the whole session again.
            Machine.m_Injector.m_sFail.clear();
            if (rPoint.eDeviceCall != ko_test::EFakeCall::Count)
                Machine.m_pForwarding->StopFailing(rPoint.eDeviceCall);
            Machine.m_Platform.FailCompile(S_OK, 0);
            Machine.m_Platform.FailReflect(S_OK, 0);
            Machine.m_Device->DestroyDevice(); // whatever the failed run left of the window side
            CWindowSession Again(*Machine.m_Device, Machine.m_Window);
            Again.Run();
            EXPECT_TRUE(Again.m_Failed.empty()) << ko_test::Joined(Again.m_Failed);
            const UINT auWidth[2] = {64, 48}, auHeight[2] = {64, 32};
            for (UINT uFrame = 0; uFrame < 2; ++uFrame)
            {
                ASSERT_EQ(Again.m_Pixels[uFrame].size(), (size_t)auWidth[uFrame] * auHeight[uFrame]);
                UINT uWrong = 0;
                for (DWORD dwPixel : Again.m_Pixels[uFrame])
                    uWrong += ko_test::ColorsMatch(dwPixel, s_dwImage, 1) ? 0 : 1;
                EXPECT_EQ(uWrong, 0u) << "frame " << uFrame << ", first texel 0x" << std::hex << Again.m_Pixels[uFrame][0];
                KO_CHECK_COLOR(Again.m_dwUpscaled[uFrame], 0xFF3060A0u, 1);
            }
        }
        EXPECT_EQ(ko_test::SharedD3DDeviceRefs(), uRefsBefore) << "references on the device outlived the teardown";
        if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == nPartsBefore)
        {
            ++uSurvived;
            ++Tally[rPoint.sCall].first;
        }
        ++Tally[rPoint.sCall].second;
    }
    for (const auto& rCall : Tally)
        printf("[ injection ] %s: %u of %u\n", rCall.first.c_str(), rCall.second.first, rCall.second.second);
    printf("[ injection ] %u of %u window-side injection points survived\n", uSurvived, (UINT)Points.size());
}
