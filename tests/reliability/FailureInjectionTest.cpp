// One scripted host session on a fake machine, run once for every creating
// or mapping call it makes, with that one call failing: the factory, the
// device, every Create* of the device and Map of the context, the compiler
// and reflection. Each run must survive, report the failure in the log under
// the failed call's name, and then complete the session on the same device
// object; nothing it made may outlive the teardown.
#include <gtest/gtest.h>

#include <d3d11shader.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/HostImage.h"
#include "harness/LogFiles.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::EFakeCall;

namespace
{

// The position passes through unchanged, so the vertices in Run are already in clip space. The
// float4 POSITION input is also the signature that the vertex declaration is built from.
const char* const s_pszVS = "float4 main(float4 vPos : POSITION) : SV_Position { return vPos; }\n";
// The colour comes from register b0, so this shader depends on the constant writes that Run makes
// inside Quietly.
const char* const s_pszPS =
    "cbuffer c : register(b0) { float4 vColor; };\n"
    "float4 main() : SV_Target { return vColor; }\n";

// Kinds that the clean run counts. A kind listed here that the session never calls simply yields
// no injection point.
const EFakeCall s_aeInjected[] = {
    EFakeCall::CreateBuffer,          EFakeCall::CreateTexture2D,        EFakeCall::CreateShaderResourceView,
    EFakeCall::CreateRenderTargetView, EFakeCall::CreateDepthStencilView, EFakeCall::CreateUnorderedAccessView,
    EFakeCall::CreateQuery,           EFakeCall::CreateInputLayout,      EFakeCall::CreateVertexShader,
    EFakeCall::CreatePixelShader,     EFakeCall::CreateBlendState,       EFakeCall::CreateRasterizerState,
    EFakeCall::CreateDepthStencilState, EFakeCall::CreateSamplerState,   EFakeCall::Map,
};

// The failure codes a driver really returns, taken in turn.
const HRESULT s_ahrCodes[] = {E_OUTOFMEMORY, E_INVALIDARG, DXGI_ERROR_DEVICE_REMOVED};

// Runs parallel to s_ahrCodes: both are indexed with i % 3, so the two lists must keep the same
// order and length. The log check searches for these names.
const char* const s_apszCodeNames[] = {"E_OUTOFMEMORY", "E_INVALIDARG", "DXGI_ERROR_DEVICE_REMOVED"};

// What the host does between creating the device and tearing it down. Each
// step's result is kept; every step succeeds on a machine that fails nothing.
class CHostSession
{
public:
    // Both pointers are borrowed; the session releases neither. The fake serves only to read call
    // counts in Quietly.
    CHostSession(CRenderDeviceD3D11* pDevice, ko_test::CFakeD3D11Device* pFake) : m_pDevice(pDevice), m_pFake(pFake) {}

    // Goes on after a failed step, as a careless host would: only null code pointers and failed
    // locks are skipped, so later calls use ids whose creation failed. The ids are fixed (1 to 3
    // for shaders and declaration, 10 and 11 for buffers, 20 to 25 for textures) and released at
    // the end, because a second session on the same device uses them again.
    void Run()
    {
        CRenderDeviceD3D11& d = *m_pDevice;
        // After an injected failure the second session calls this again on the same device object,
        // with no UnInit between the two.
        Step("Init", d.Init());

        ID3D10Blob*             pVSBlob = nullptr;
        ID3D10Blob*             pPSBlob = nullptr;
        const void*             pVSCode = nullptr;
        const void*             pPSCode = nullptr;
        UINT                    uVSSize = 0, uPSSize = 0;
        ID3D11ShaderReflection* pReflection = nullptr;
        char                    szErrors[512];
        Step("CompileShader vs", d.CompileShader(s_pszVS, (UINT)strlen(s_pszVS), nullptr, nullptr, "main", "vs_4_0",
                                                 0, &pVSBlob, &pVSCode, &uVSSize, nullptr, szErrors,
                                                 sizeof(szErrors)));
        Step("CompileShader ps", d.CompileShader(s_pszPS, (UINT)strlen(s_pszPS), nullptr, nullptr, "main", "ps_4_0",
                                                 0, &pPSBlob, &pPSCode, &uPSSize, &pReflection, szErrors,
                                                 sizeof(szErrors)));
        // Judged by the pointer and recorded apart from the compile, so a compile that succeeds
        // without its reflection still shows up as a failed step.
        Step("CompileShader ps reflection", pReflection != nullptr);
        if (pReflection)
            d.ReleaseShaderReflection(pReflection);
        // Cleared so that the pointer left from the compile cannot pass for a result of
        // ReflectShader below.
        pReflection = nullptr;
        if (pVSCode)
        {
            d.ReflectShader(pVSCode, (INT)uVSSize, &pReflection);
            Step("ReflectShader", pReflection != nullptr);
            if (pReflection)
                d.ReleaseShaderReflection(pReflection);
            Step("CreateVertexShader", d.CreateVertexShader(pVSCode, uVSSize, 1));
            // Direct3D checks an input layout against the signature in the vertex shader's code,
            // hence the same code and size as for the shader itself.
            Step("CreateVertexDeclaration", d.CreateVertexDeclaration(pVSCode, uVSSize, 0x1, 3));
        }
        if (pPSCode)
            Step("CreatePixelShader", d.CreatePixelShader(pPSCode, uPSSize, 2));
        // The blobs go only after the last use of the code pointers that were returned with them.
        if (pVSBlob)
            d.ReleaseShaderBlob(pVSBlob);
        if (pPSBlob)
            d.ReleaseShaderBlob(pPSBlob);

        // Three vertices of four floats each, x y z w with w = 1: 12 floats, 48 bytes, the
        // triangle covering the lower left half of the viewport.
        const float afVertices[12] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1};
        const WORD  awIndices[3]   = {0, 1, 2};
        Step("CreateVertexBuffer", d.CreateVertexBuffer(sizeof(afVertices), USAGE_DYNAMIC, 0, 10, 0, afVertices));
        Step("CreateIndexBuffer", d.CreateIndexBuffer(sizeof(awIndices), USAGE_DYNAMIC, 0, 0, 11, 0, awIndices));
        void* pData = nullptr;
        // The copy and the unlock depend on the lock's result: when Map fails there is no memory
        // to write to and nothing to unlock.
        if (Step("LockVertexBuffer", d.LockVertexBuffer(10, 0, &pData)))
        {
            memcpy(pData, afVertices, sizeof(afVertices));
            d.UnlockVertexBuffer(10);
        }
        pData = nullptr;
        if (Step("LockIndexBuffer", d.LockIndexBuffer(11, 0, &pData)))
        {
            memcpy(pData, awIndices, sizeof(awIndices));
            d.UnlockIndexBuffer(11);
        }

        UINT uFormat = TEXTURE_FORMAT_R8G8B8A8;
        BYTE byMips  = 1;
        Step("CreateTextureDynamic", d.CreateTextureDynamic(20, &uFormat, 16, 16, &byMips));
        Step("CreateTextureRenderTarget", d.CreateTextureRenderTarget(21, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, true));
        Step("CreateTextureINTZ", d.CreateTextureINTZ(22, 16, 16));
        Step("CreateTextureRandom", d.CreateTextureRandom(23, 16, 4));
        Step("CreateTextureDepthStencil", d.CreateTextureDepthStencil(24, 16, 16));
        DWORD      adwTexels[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
        CImageData Image        = ko_test::ArgbImage(adwTexels, 2, 2);
        Step("CreateTextureByMem", d.CreateTextureByMem(25, false, 0, 0, 0, 0, 0, 0, 0, &Image, false));
        // One DWORD for each texel of the 16x16 texture 20, 256 in all; the size must follow the
        // one given to CreateTextureDynamic.
        std::vector<DWORD> Dynamic(16 * 16, 0xFF0000FFu);
        Step("UpdateDynamicTexture", d.UpdateDynamicTexture(20, Dynamic.data()));

        // Colour target 21 and depth surface 24 are both 16x16, the same size as the viewport and
        // the image read back below.
        Step("SetRenderTarget", d.SetRenderTarget(21, 24, 0, 0, 0));
        d.SetViewport(0, 0, 16, 16, 0.0f, 1.0f);
        d.SetRenderState(RS_CULL_MODE, 1);
        d.SetRenderState(RS_BLEND_ENABLE, 1);
        d.SetRenderState(RS_DEPTH_FUNC, 8);
        d.SetSamplerState(0, SS_ADDRESS_U, 1);
        d.SetTexture(0, 20);
        d.SetTexture(1, 23);
        d.SetTexture(2, 25);
        d.SetVertexShader(1);
        d.SetPixelShader(2);
        d.SetVertexDeclaration(3);
        // The stride of 16 bytes is one vertex of four floats in afVertices.
        const UINT uVB = 10, uStride = 16, uOffset = 0;
        d.HwSetStreamSource(0, 1, &uVB, &uStride, &uOffset);
        d.SetIndices(11, 16);
        // The constant writes report nothing by design: a failed buffer or
        // map drops the write and the next one tries again.
        const float afColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        // On the submission thread their maps run with the draw's commit.
        d.Clear(1, 0xFF000000u, 1.0f, 0);
        // The first draw belongs inside the bracket because it may carry out the maps of the
        // constant writes. Only CreateBuffer and Map are excused: a state object that this draw
        // fails to create must still be reported.
        Quietly({EFakeCall::CreateBuffer, EFakeCall::Map}, [&] {
            d.SetVertexShaderConstantF(0, afColor, 1);
            d.SetPixelShaderConstantF(0, afColor, 1);
            d.DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        });
        d.DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 1);
        d.DrawViewportPrimitive();
        std::vector<DWORD> Pixels(16 * 16);
        CImageData         Target = ko_test::ArgbImage(Pixels.data(), 16, 16);
        // Only the result counts here; the pixels are not compared. The vector supplies the 16x16
        // texels behind Target and has to outlive the call.
        Step("SaveRenderTargetToImage", d.SaveRenderTargetToImage(&Target, 0, false));

        // The session unbinds nothing first, so textures, buffers and shaders are released while
        // still set, and ids whose creation failed are released as well.
        for (UINT uId = 20; uId <= 25; ++uId)
            d.ReleaseTexture(uId);
        d.ReleaseVertexBuffer(10);
        d.ReleaseIndexBuffer(11);
        d.ReleaseVertexShader(1);
        d.ReleasePixelShader(2);
        d.ReleaseVertexDeclaration(3);
    }

    // Passes the result through, so a step can be recorded and used as a condition in one
    // expression, as the two locks do.
    bool Step(const char* pszStep, bool bOk)
    {
        if (!bOk)
            m_Failed.push_back(pszStep);
        return bOk;
    }

    // Names of the failed steps in the order they ran. The clean run and the repeated session
    // require it to be empty; the session with the injected failure is not judged by it.
    std::vector<std::string> m_Failed;
    // Calls (counted from 1) whose failure the device reports by its result
    // only, by design.
    struct QuietCalls
    {
        EFakeCall eCall;
        UINT      uFirst, uLast;
    };
    std::vector<QuietCalls> m_Quiet;
    // Both ends of a range are included, and uNth counts from 1 as the ranges do.
    bool IsQuiet(EFakeCall eCall, UINT uNth) const
    {
        for (const QuietCalls& r : m_Quiet)
            if (r.eCall == eCall && uNth >= r.uFirst && uNth <= r.uLast)
                return true;
        return false;
    }
    // Reads the fake's counters before and after Do and stores the calls between as a range for
    // each kind. With 3 calls before and 5 after, calls 4 and 5 are quiet; with none made the
    // range is 4 to 3, which matches nothing.
    void Quietly(std::initializer_list<EFakeCall> Calls, const std::function<void()>& Do)
    {
        std::vector<UINT> Before;
        for (EFakeCall eCall : Calls)
            Before.push_back(m_pFake->Calls(eCall));
        Do();
        size_t i = 0;
        for (EFakeCall eCall : Calls)
            m_Quiet.push_back({eCall, Before[i++] + 1, m_pFake->Calls(eCall)});
    }

private:
    CRenderDeviceD3D11*        m_pDevice;
    ko_test::CFakeD3D11Device* m_pFake;
};

// A fake machine: one adapter, a fake Direct3D device, the real compiler.
class CFakeMachine
{
public:
    // The machine keeps the reference that each new gives it and drops it in the destructor. The
    // platform is told to hand out these same objects.
    CFakeMachine() : m_pFactory(new ko_test::CFakeDXGIFactory), m_pD3DDevice(new ko_test::CFakeD3D11Device)
    {
        m_pFactory->AddAdapter(L"NVIDIA GeForce RTX 3080", 0x10DE, 0x2206, ko_test::MiB(10240));
        m_Platform.SetFactory(m_pFactory);
        m_Platform.SetCreatedDevice(S_OK, D3D_FEATURE_LEVEL_11_0, m_pD3DDevice, m_pD3DDevice->Context());
        m_Platform.SetDesktopMode(1920, 1080, 60);
        m_Platform.SetRemoteSession(false);
        // The formats the session's textures and views rely on. The R24G8 typeless, D24S8 and
        // R24X8 formats are the storage, the depth view and the shader view of one readable depth
        // texture.
        const DXGI_FORMAT aeFormats[] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R24G8_TYPELESS,
                                         DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                                         DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT};
        for (DXGI_FORMAT eFormat : aeFormats)
            m_pD3DDevice->SetFormatSupport(eFormat, 0xFFFFFFFF);
    }
    // This body runs before the members are destroyed, so m_Platform still exists while the two
    // fakes are released.
    ~CFakeMachine()
    {
        m_pD3DDevice->Release();
        m_pFactory->Release();
    }

    ko_test::CFakePlatform     m_Platform;
    ko_test::CFakeDXGIFactory* m_pFactory;
    ko_test::CFakeD3D11Device* m_pD3DDevice;
};

// UnInit has to come first, since the pointer is dead after DestroyRenderDeviceDX. Call it while
// the fake machine still lives.
void Teardown(CRenderDeviceD3D11* pDevice)
{
    pDevice->UnInit();
    DestroyRenderDeviceDX(pDevice);
}

// One injection point: the uNth call of one kind.
struct InjectionPoint
{
    std::string sCall; // the name the log must carry
    UINT        uNth;
    // Reported by a false or an untouched place only, by design: the
    // constant writes, the compiler and reflection. (The read-back's
    // staging texture names its failed creation like every other.)
    bool        bQuiet;
    // The machine is a parameter because each point is collected on one machine and replayed on
    // another. The lambdas must capture values only, never anything of the machine of the clean
    // run.
    std::function<void(CFakeMachine&, HRESULT)> Arm;
    std::function<void(CFakeMachine&)>          Disarm;
};

} // namespace

// Works in two phases: a clean session turns every counted call into an injection point, then each
// point is armed on a fresh machine, run, checked against the log, disarmed and followed by a
// complete second session.
TEST(FailureInjection, EveryCreatingAndMappingCallFailsOnceAndTheSessionCompletes)
{
    // A clean run counts the calls.
    std::vector<InjectionPoint> Points;
    {
        CFakeMachine Machine;
        CRenderDeviceD3D11* pDevice = static_cast<CRenderDeviceD3D11*>(CreateRenderDeviceDX());
        ASSERT_NE(pDevice, nullptr);
        // Reset after the device is created, so Direct3D calls made during creation do not become
        // points. The platform's compile and reflect counters are not reset, hence the differences
        // taken from the values saved below.
        Machine.m_pD3DDevice->ResetCounts();
        const UINT uCompileBefore = Machine.m_Platform.m_nCompile, uReflectBefore = Machine.m_Platform.m_nReflect;
        CHostSession Session(pDevice, Machine.m_pD3DDevice);
        Session.Run();
        // A session that fails without any injection would make the counts, and so the whole list
        // of points, meaningless.
        ASSERT_TRUE(Session.m_Failed.empty()) << ko_test::Joined(Session.m_Failed);
        Teardown(pDevice);

        // The factory and the device must stay the first two points: the loop below recognises
        // them by i < 2.
        Points.push_back({"CreateDXGIFactory", 1, false, [](CFakeMachine& m, HRESULT hr) { m.m_Platform.FailCreateFactory(hr); },
                          [](CFakeMachine& m) { m.m_Platform.SetFactory(m.m_pFactory); }});
        Points.push_back({"D3D11CreateDevice", 1, false,
                          [](CFakeMachine& m, HRESULT hr) {
                              m.m_Platform.SetCreatedDevice(hr, D3D_FEATURE_LEVEL_11_0, nullptr, nullptr);
                          },
                          [](CFakeMachine& m) {
                              m.m_Platform.SetCreatedDevice(S_OK, D3D_FEATURE_LEVEL_11_0, m.m_pD3DDevice,
                                                            m.m_pD3DDevice->Context());
                          }});
        // Three calls of one kind give points 1, 2 and 3. The counts are read after Teardown, so
        // any such call it makes is included.
        for (EFakeCall eCall : s_aeInjected)
            for (UINT uNth = 1; uNth <= Machine.m_pD3DDevice->Calls(eCall); ++uNth)
            {
                const bool bQuiet = Session.IsQuiet(eCall, uNth);
                Points.push_back({ko_test::FakeCallName(eCall), uNth, bQuiet,
                                  [eCall, uNth](CFakeMachine& m, HRESULT hr) { m.m_pD3DDevice->FailCall(eCall, hr, uNth); },
                                  [eCall](CFakeMachine& m) { m.m_pD3DDevice->StopFailing(eCall); }});
            }
        // Numbered from the start of the session. Disarming passes call number 0, which no point
        // uses because they count from 1.
        for (UINT uNth = 1; uNth <= Machine.m_Platform.m_nCompile - uCompileBefore; ++uNth)
            Points.push_back({"D3DX11CompileFromMemory", uNth, true,
                              [uNth](CFakeMachine& m, HRESULT hr) { m.m_Platform.FailCompile(hr, uNth); },
                              [](CFakeMachine& m) { m.m_Platform.FailCompile(S_OK, 0); }});
        for (UINT uNth = 1; uNth <= Machine.m_Platform.m_nReflect - uReflectBefore; ++uNth)
            Points.push_back({"D3DReflect", uNth, true,
                              [uNth](CFakeMachine& m, HRESULT hr) { m.m_Platform.FailReflect(hr, uNth); },
                              [](CFakeMachine& m) { m.m_Platform.FailReflect(S_OK, 0); }});
    }
    // Guards against counters that stop counting: the loop would then pass with almost nothing
    // injected.
    ASSERT_GT(Points.size(), 30u);

    std::map<std::string, UINT> Kinds;
    for (const InjectionPoint& rPoint : Points)
        ++Kinds[rPoint.sCall];
    std::string sKinds;
    for (const auto& rKind : Kinds)
        sKinds += " " + rKind.first + " x" + std::to_string(rKind.second);
    printf("[ injection ] points:%s\n", sKinds.c_str());
    UINT uSurvived = 0;
    for (size_t i = 0; i < Points.size(); ++i)
    {
        const InjectionPoint& rPoint = Points[i];
        // Points 0, 1 and 2 get the three codes in order and point 3 starts over, so a point added
        // to the list changes the code that later ones meet.
        const HRESULT         hr     = s_ahrCodes[i % 3];
        SCOPED_TRACE(rPoint.sCall + " #" + std::to_string(rPoint.uNth));
        // Taken before the machine exists, so the comparison after the block covers the machine's
        // own fakes too.
        const long nFakesBefore = ko_test::FakeObjectsAlive();
        const int  nPartsBefore = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        {
            CFakeMachine Machine;
            const std::string sLogBefore = ko_test::ReadDeviceLog();
            const bool bBeforeDevice = i < 2; // the factory and the device: the session never starts
            // Armed before the device is created, because the first two points must fail inside
            // CreateRenderDeviceDX.
            rPoint.Arm(Machine, hr);

            CRenderDeviceD3D11* pDevice = static_cast<CRenderDeviceD3D11*>(CreateRenderDeviceDX());
            if (pDevice)
                CHostSession(pDevice, Machine.m_pD3DDevice).Run();
            const std::string sLog = ko_test::ReadDeviceLog();
            // With 500 bytes before and 620 after, the last 120 are checked. If the log has not
            // grown, the whole of it is searched instead.
            const std::string sGained = sLog.size() > sLogBefore.size() ? sLog.substr(sLogBefore.size()) : sLog;
            // A call failing with a code is traced with the code's name and
            // the operation; a call whose failure reads as no object, with
            // the call's name.
            EXPECT_TRUE(rPoint.bQuiet || sGained.find(std::string("DXErr: ") + s_apszCodeNames[i % 3]) != std::string::npos ||
                        sGained.find(rPoint.sCall) != std::string::npos)
                << "the log does not report the failed call; it gained:\n" << sGained;
            rPoint.Disarm(Machine);
            if (bBeforeDevice)
            {
                EXPECT_EQ(pDevice, nullptr);
                // Once disarmed, the same machine must be able to create the device that the
                // failure prevented.
                pDevice = static_cast<CRenderDeviceD3D11*>(CreateRenderDeviceDX());
                ASSERT_NE(pDevice, nullptr);
            }
            else
                ASSERT_NE(pDevice, nullptr);

            // The same device object runs the whole session again, failing nothing.
            Machine.m_pD3DDevice->Context()->Journal().Clear();
            CHostSession Again(pDevice, Machine.m_pD3DDevice);
            Again.Run();
            EXPECT_TRUE(Again.m_Failed.empty()) << ko_test::Joined(Again.m_Failed);
            // DrawPrimitive and DrawViewportPrimitive each end in one Draw. The journal was
            // cleared just before this session, so draws of the failed one do not count.
            EXPECT_EQ(Machine.m_pD3DDevice->Context()->Journal().Count(EFakeCall::Draw), 2u);
            EXPECT_EQ(Machine.m_pD3DDevice->Context()->Journal().Count(EFakeCall::DrawIndexed), 1u);
            // A refused state keeps its empty entry for the device's life;
            // every other state is bound, and no empty entry ever is.
            const ko_test::CFakeD3D11Context* pContext = Machine.m_pD3DDevice->Context();
            const bool bState = rPoint.sCall.find("State") != std::string::npos;
            // A null state is accepted only for the kind whose creation was refused: at a
            // CreateBlendState point the blend state may be missing, but the other three must be
            // bound.
            EXPECT_TRUE(pContext->m_pBlendState || (bState && rPoint.sCall == "CreateBlendState"));
            EXPECT_TRUE(pContext->m_pRasterizerState || (bState && rPoint.sCall == "CreateRasterizerState"));
            EXPECT_TRUE(pContext->m_pDepthStencilState || (bState && rPoint.sCall == "CreateDepthStencilState"));
            EXPECT_TRUE(pContext->m_apPSSamplers[0] || (bState && rPoint.sCall == "CreateSamplerState"));
            // A negative index means nothing is bound and must be tested first, since the index is
            // then used to reach into the cache's entries.
            EXPECT_TRUE(pDevice->m_BlendGroup.m_nBound < 0 ||
                        pDevice->m_BlendGroup.m_Cache.m_pEntries[pDevice->m_BlendGroup.m_nBound].pObject);
            EXPECT_TRUE(pDevice->m_RasterGroup.m_nBound < 0 ||
                        pDevice->m_RasterGroup.m_Cache.m_pEntries[pDevice->m_RasterGroup.m_nBound].pObject);
            EXPECT_TRUE(pDevice->m_DepthGroup.m_nBound < 0 ||
                        pDevice->m_DepthGroup.m_Cache.m_pEntries[pDevice->m_DepthGroup.m_nBound].pObject);
            EXPECT_TRUE(pDevice->m_SamplerGroup.m_nBound[0] < 0 ||
                        pDevice->m_SamplerGroup.m_Cache.m_pEntries[pDevice->m_SamplerGroup.m_nBound[0]].pObject);
            // Inside the block, so the device lets go of the fakes before the machine drops its
            // own references.
            Teardown(pDevice);
        }
        EXPECT_EQ(ko_test::FakeObjectsAlive(), nFakesBefore) << "objects outlived the teardown";
        // A point counts as survived when no assertion has added a result since nPartsBefore. The
        // tally is only printed; the expectations above decide the test.
        if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == nPartsBefore)
            ++uSurvived;
    }
    printf("[ injection ] %u of %u injection points survived\n", uSurvived, (UINT)Points.size());
}
