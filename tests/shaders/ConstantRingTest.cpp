// The ring of constant-buffer windows: the calls each draw makes on a fake
// context that offers offset binding, the choice of path, reset and teardown,
// and registers read back through pixels across a wrap of the ring on Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShaderTestKit.h"
#include "diagnostics/ErrorTrace.h"
#include "dlss/NGXCore.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeNGXCore.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CConstantRing;
using ko_graph_dx11::SHADER_STAGE_PIXEL;
using ko_graph_dx11::SHADER_STAGE_VERTEX;
using ko_test::EFakeCall;

namespace
{

const UINT kRingRegisters = CConstantRing::RING_BYTES / 16;

ko_test::CFakeD3D11Device* MakeFake(BOOL bOffsetting, BOOL bNoOverwrite)
{
    ko_test::CFakeD3D11Device*       pFake   = new ko_test::CFakeD3D11Device;
    D3D11_FEATURE_DATA_D3D11_OPTIONS Options = {};
    Options.ConstantBufferOffsetting              = bOffsetting;
    Options.MapNoOverwriteOnDynamicConstantBuffer = bNoOverwrite;
    pFake->SetFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &Options, sizeof(Options));
    return pFake;
}

// A device object on a fake Direct3D device that offers the ring.
class CRingSetup
{
public:
    CRingSetup() : m_pFake(MakeFake(TRUE, TRUE)), m_Device(m_pFake) { m_pFake->Release(); }

    CConstantRing&                   Ring() { return m_Device->m_ShaderConstants.m_Ring; }
    ko_test::CFakeD3D11Context*      Context() { return m_pFake->Context(); }
    const ko_test::CFakeCallJournal& Journal() { return Context()->Journal(); }
    ko_test::CFakeBuffer*            RingBuffer() { return ko_test::CFakeBuffer::From(Ring().m_pBuffer); }
    // Register n of the ring's memory.
    const float* RingRegister(UINT uRegister) { return (const float*)(RingBuffer()->m_Memory.data() + uRegister * 16); }

    ko_test::CFakeD3D11Device* m_pFake; // the device object's reference keeps it
    ko_test::CTestDevice       m_Device;
};

// The calls of one draw: a map of the ring, its unmap, the windows bound.
std::vector<std::string> DrawCalls(ID3D11Buffer* pRing, D3D11_MAP eMap, UINT uVertexFirst, UINT uVertexCount,
                                   UINT uPixelFirst, UINT uPixelCount)
{
    std::vector<std::string> Calls = {ko_test::FakeCallText(EFakeCall::Map, pRing, 0, eMap, 0),
                                      ko_test::FakeCallText(EFakeCall::Unmap, pRing, 0)};
    if (uVertexCount)
        Calls.push_back(
            ko_test::FakeCallText(EFakeCall::VSSetConstantBuffers1, 0, 1, pRing, uVertexFirst, uVertexCount));
    if (uPixelCount)
        Calls.push_back(ko_test::FakeCallText(EFakeCall::PSSetConstantBuffers1, 0, 1, pRing, uPixelFirst, uPixelCount));
    return Calls;
}

const float s_afOrange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
const float s_afTeal[4]   = {0.0f, 0.5f, 0.5f, 1.0f};

} // namespace

// One row per draw: the registers written before it, the calls it makes.
TEST(ConstantRingCalls, EachDrawAfterWritesMapsOnceUnmapsAndBindsItsWindows)
{
    CRingSetup Setup;
    ASSERT_NE(Setup.Ring().m_pContext1, nullptr);
    float afRegisters[8][4];
    for (UINT i = 0; i < 8; ++i)
        for (UINT c = 0; c < 4; ++c)
            afRegisters[i][c] = (float)(i * 4 + c);

    struct Row
    {
        const char* pszWhat;
        UINT        uVertexStart, uVertexCount, uPixelStart, uPixelCount;
        D3D11_MAP   eMap; // 0: no call at all
        UINT        uVertexFirst, uVertexWindow, uPixelFirst, uPixelWindow;
    };
    const D3D11_MAP NoOverwrite = D3D11_MAP_WRITE_NO_OVERWRITE, Discard = D3D11_MAP_WRITE_DISCARD;
    const Row aRows[] = {
        {"first draw: a new ring starts with a discard", 0, 8, 0, 2, Discard, 0, 16, 16, 16},
        {"no writes: nothing", 0, 0, 0, 0, (D3D11_MAP)0, 0, 0, 0, 0},
        {"one stage written: only its window", 4, 1, 0, 0, NoOverwrite, 32, 16, 0, 0},
        {"last pixel register: a 256-register window", 0, 0, 255, 1, NoOverwrite, 0, 0, 48, 256},
        {"register 20: the vertex window grows to 32", 20, 1, 0, 0, NoOverwrite, 304, 32, 0, 0},
        {"again no writes: nothing", 0, 0, 0, 0, (D3D11_MAP)0, 0, 0, 0, 0},
        {"both stages", 0, 1, 1, 1, NoOverwrite, 336, 32, 368, 256},
    };
    for (const Row& rRow : aRows)
    {
        SCOPED_TRACE(rRow.pszWhat);
        Setup.Context()->Journal().Clear();
        if (rRow.uVertexCount)
            Setup.m_Device->SetVertexShaderConstantF(rRow.uVertexStart, &afRegisters[0][0], rRow.uVertexCount);
        if (rRow.uPixelCount)
            Setup.m_Device->SetPixelShaderConstantF(rRow.uPixelStart, &afRegisters[0][0], rRow.uPixelCount);
        KO_EXPECT_JOURNAL(Setup.Journal(), {}); // writes touch only the shadow
        Setup.m_Device->_CommitShaderConstants();
        if (!rRow.eMap)
            KO_EXPECT_JOURNAL(Setup.Journal(), {});
        else
            KO_EXPECT_JOURNAL(Setup.Journal(), DrawCalls(Setup.Ring().m_pBuffer, rRow.eMap, rRow.uVertexFirst,
                                                         rRow.uVertexWindow, rRow.uPixelFirst, rRow.uPixelWindow));
    }
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 1u);
    // The frame's figures: one buffer, a map per draw with windows, the bytes the host wrote.
    EXPECT_EQ(Setup.m_Device->m_Stats.m_Frame.uBuffersCreated, 1u);
    EXPECT_EQ(Setup.m_Device->m_Stats.m_Frame.uConstantMaps, 5u);
    EXPECT_EQ(Setup.m_Device->m_Stats.m_Frame.uConstantBytes, (8u + 2u + 1u + 1u + 1u + 2u) * 16u);
    ASSERT_NE(Setup.RingBuffer(), nullptr);
    const D3D11_BUFFER_DESC& rDesc = Setup.RingBuffer()->Desc();
    EXPECT_EQ(rDesc.ByteWidth, (UINT)CConstantRing::RING_BYTES);
    EXPECT_EQ(rDesc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(rDesc.BindFlags, (UINT)D3D11_BIND_CONSTANT_BUFFER);
    EXPECT_EQ(rDesc.CPUAccessFlags, (UINT)D3D11_CPU_ACCESS_WRITE);

    // Registers keep their values: the window at 32 holds registers 0-7 of the
    // first draw, with register 4 rewritten by the third.
    EXPECT_EQ(memcmp(Setup.RingRegister(32 + 3), afRegisters[3], 16), 0);
    EXPECT_EQ(memcmp(Setup.RingRegister(32 + 4), afRegisters[0], 16), 0);
    EXPECT_EQ(memcmp(Setup.RingRegister(32 + 7), afRegisters[7], 16), 0);
    // The last window: vertex register 20 and pixel registers 1 and 255.
    EXPECT_EQ(memcmp(Setup.RingRegister(336 + 20), afRegisters[0], 16), 0);
    EXPECT_EQ(memcmp(Setup.RingRegister(368 + 1), afRegisters[0], 16), 0);
    EXPECT_EQ(memcmp(Setup.RingRegister(368 + 255), afRegisters[0], 16), 0);
}

// Vertex windows of 512 registers after one pixel window of 16: the draw whose
// window no longer fits is the one that discards, starts again at 0 and sends
// the pixel registers again (the discard took the window still bound).
TEST(ConstantRingCalls, TheRingWrapsWithADiscardExactlyWhenAWindowNoLongerFits)
{
    CRingSetup Setup;
    float      afZero[4][4] = {};
    Setup.m_Device->SetPixelShaderConstantF(0, &afZero[0][0], 4);

    const UINT uFirstDraw  = 512 + 16;
    const UINT uFits       = (kRingRegisters - uFirstDraw) / 512; // draws after the first that fit
    const UINT uWrapDraw   = 1 + uFits;
    UINT       uDiscards   = 0;
    UINT       uWrappedAt  = 0;
    Setup.Context()->Journal().SetRecording(false);
    for (UINT uDraw = 0; uDraw <= uWrapDraw + 1; ++uDraw)
    {
        float afColour[4] = {(float)uDraw, 0.0f, 0.0f, 1.0f};
        Setup.m_Device->SetVertexShaderConstantF(511, afColour, 1);
        Setup.Context()->Journal().SetRecording(uDraw >= uWrapDraw - 1);
        Setup.Context()->Journal().Clear();
        Setup.m_Device->_CommitShaderConstants();
        ASSERT_EQ(Setup.Journal().Count(EFakeCall::Map), 1u) << "draw " << uDraw;
        if (uDraw >= uWrapDraw - 1)
        {
            const ko_test::FakeCall* pMap = Setup.Journal().Find(EFakeCall::Map);
            ASSERT_NE(pMap, nullptr);
            if (pMap->U(2) == D3D11_MAP_WRITE_DISCARD)
            {
                ++uDiscards;
                uWrappedAt = uDraw;
            }
        }
        // Every window ends inside the ring.
        EXPECT_LE(Setup.Ring().m_uHead, (UINT)CConstantRing::RING_BYTES) << "draw " << uDraw;
    }
    EXPECT_EQ(uDiscards, 1u);
    EXPECT_EQ(uWrappedAt, uWrapDraw);
    // The draw after the wrap: only the vertex window, right behind the wrap's two.
    KO_EXPECT_JOURNAL(Setup.Journal(), DrawCalls(Setup.Ring().m_pBuffer, D3D11_MAP_WRITE_NO_OVERWRITE, 528, 512, 0, 0));
    EXPECT_EQ(Setup.Ring().m_uHead, (528u + 512u) * 16u);
}

TEST(ConstantRingCalls, TheWrapDrawSendsEveryStageFromTheStart)
{
    CRingSetup Setup;
    float      afZero[4][4] = {};
    Setup.m_Device->SetPixelShaderConstantF(0, &afZero[0][0], 4);
    const UINT uWrapDraw = 1 + (kRingRegisters - 528) / 512;
    for (UINT uDraw = 0; uDraw < uWrapDraw; ++uDraw)
    {
        Setup.m_Device->SetVertexShaderConstantF(511, s_afOrange, 1);
        Setup.m_Device->_CommitShaderConstants();
    }
    Setup.Context()->Journal().Clear();
    Setup.m_Device->SetVertexShaderConstantF(511, s_afTeal, 1);
    Setup.m_Device->_CommitShaderConstants();
    KO_EXPECT_JOURNAL(Setup.Journal(), DrawCalls(Setup.Ring().m_pBuffer, D3D11_MAP_WRITE_DISCARD, 0, 512, 512, 16));
    EXPECT_EQ(memcmp(Setup.RingRegister(511), s_afTeal, 16), 0);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 1u);
}

TEST(ConstantRingCalls, ResetAndTeardownSendTheRegistersAgainAndGiveEverythingBack)
{
    CRingSetup Setup;
    Setup.m_Device->SetVertexShaderConstantF(3, s_afOrange, 1);
    Setup.m_Device->SetPixelShaderConstantF(0, s_afTeal, 1);
    Setup.m_Device->_CommitShaderConstants(); // windows at 0 and 16
    ID3D11Buffer* pFirstRing = Setup.Ring().m_pBuffer;
    ASSERT_NE(pFirstRing, nullptr);
    pFirstRing->AddRef();

    // The context was cleared behind the device: a draw without writes binds
    // the registers again, in fresh windows.
    Setup.Context()->ClearState();
    Setup.m_Device->_ResetBindings();
    Setup.Context()->Journal().Clear();
    Setup.m_Device->_CommitShaderConstants();
    KO_EXPECT_JOURNAL(Setup.Journal(), DrawCalls(pFirstRing, D3D11_MAP_WRITE_NO_OVERWRITE, 32, 16, 48, 16));
    EXPECT_EQ(memcmp(Setup.RingRegister(32 + 3), s_afOrange, 16), 0);
    EXPECT_EQ(memcmp(Setup.RingRegister(48), s_afTeal, 16), 0);

    // Before a device reset the ring goes; the next draw makes a new one,
    // discards it and sends the registers from the shadow.
    Setup.m_Device->_ReleaseShaderConstants();
    EXPECT_EQ(Setup.Ring().m_pBuffer, nullptr);
    EXPECT_EQ(ko_test::RefCount(pFirstRing), 1u);
    pFirstRing->Release();
    Setup.Context()->Journal().Clear();
    Setup.m_Device->_CommitShaderConstants();
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
    KO_EXPECT_JOURNAL(Setup.Journal(), DrawCalls(Setup.Ring().m_pBuffer, D3D11_MAP_WRITE_DISCARD, 0, 16, 16, 16));
    EXPECT_EQ(memcmp(Setup.RingRegister(3), s_afOrange, 16), 0);

    // UnInit gives back the ring and the context's second interface; nothing
    // is left mapped, so the context sees only its clearing.
    ID3D11Buffer* pRing = Setup.Ring().m_pBuffer;
    pRing->AddRef();
    Setup.m_pFake->AddRef();
    const ULONG uContextRefs = Setup.Context()->Refs();
    Setup.Context()->Journal().Clear();
    Setup.m_Device->UnInit();
    KO_EXPECT_JOURNAL(Setup.Journal(), {"ClearState()"});
    EXPECT_EQ(Setup.Ring().m_pContext1, nullptr);
    EXPECT_EQ(Setup.Context()->Refs(), uContextRefs - 2); // the context and its ID3D11DeviceContext1
    EXPECT_EQ(ko_test::RefCount(pRing), 1u);
    pRing->Release();

    // Afterwards writes and draws find no context and do nothing.
    Setup.m_Device->SetVertexShaderConstantF(0, s_afTeal, 1);
    Setup.m_Device->_CommitShaderConstants();
    EXPECT_EQ(Setup.Journal().Entries().size(), 1u);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
    Setup.m_pFake->Release();
}

// In the draw's commits the windows come after the states and samplers and
// before the topology; a second draw without writes makes no constant call.
TEST(ConstantRingCalls, TheDrawSlotCommitsTheWindowsInTheirPlace)
{
    CRingSetup Setup;
    Setup.m_Device->m_Caps.uMaxAnisotropy = 16;
    Setup.m_Device->_SetDefaultStates();
    Setup.m_Device->_CommitDrawState(D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);
    Setup.m_Device->SetRenderState(ko_graph_dx11::RS_BLEND_ENABLE, 1);
    Setup.m_Device->SetSamplerState(1, ko_graph_dx11::SS_ADDRESS_U, D3D11_TEXTURE_ADDRESS_WRAP);
    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);
    Setup.m_Device->SetPixelShaderConstantF(0, s_afTeal, 1);
    Setup.Context()->Journal().Clear();

    Setup.m_Device->DrawPrimitive(ko_graph_dx11::PT_TRIANGLE_LIST, 0, 1);
    Setup.m_Device->DrawPrimitive(ko_graph_dx11::PT_TRIANGLE_LIST, 3, 1);
    std::vector<std::string> Names;
    for (const ko_test::FakeCall& rCall : Setup.Journal().Entries())
        Names.push_back(ko_test::FakeCallName(rCall.eCall));
    EXPECT_EQ(Names, (std::vector<std::string>{"OMSetBlendState", "PSSetSamplers", "Map", "Unmap",
                                               "VSSetConstantBuffers1", "PSSetConstantBuffers1",
                                               "IASetPrimitiveTopology", "Draw", "Draw"}));
}

TEST(ConstantRingCalls, AFailedCreationOrMapLeavesTheRegistersPendingForTheNextDraw)
{
    CRingSetup Setup;
    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);

    Setup.m_pFake->FailCall(EFakeCall::CreateBuffer, E_OUTOFMEMORY, 1);
    Setup.m_Device->_CommitShaderConstants();
    EXPECT_EQ(Setup.Ring().m_pBuffer, nullptr);
    KO_EXPECT_JOURNAL(Setup.Journal(), {});

    Setup.m_pFake->FailCall(EFakeCall::Map, E_OUTOFMEMORY, 1);
    Setup.m_Device->_CommitShaderConstants(); // no new writes: still pending
    ASSERT_NE(Setup.Ring().m_pBuffer, nullptr);
    KO_EXPECT_JOURNAL(Setup.Journal(), {ko_test::FakeCallText(EFakeCall::Map, Setup.Ring().m_pBuffer, 0,
                                                              D3D11_MAP_WRITE_DISCARD, 0)});
    EXPECT_EQ(Setup.Ring().m_uHead, (UINT)CConstantRing::RING_BYTES);

    Setup.Context()->Journal().Clear();
    Setup.m_Device->_CommitShaderConstants();
    KO_EXPECT_JOURNAL(Setup.Journal(), DrawCalls(Setup.Ring().m_pBuffer, D3D11_MAP_WRITE_DISCARD, 0, 16, 0, 0));
    EXPECT_EQ(memcmp(Setup.RingRegister(0), s_afOrange, 16), 0);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
}

namespace
{

// KO_DX11_CONSTANT_RING as a case sets it (null: unset); the process's own
// value comes back at the end.
class CRingSetting
{
public:
    CRingSetting()
    {
        DWORD dwLength = GetEnvironmentVariableA("KO_DX11_CONSTANT_RING", m_szSaved, sizeof(m_szSaved));
        m_bSaved       = dwLength > 0 && dwLength < sizeof(m_szSaved);
    }
    ~CRingSetting() { SetEnvironmentVariableA("KO_DX11_CONSTANT_RING", m_bSaved ? m_szSaved : nullptr); }
    void Set(const char* pszValue) { SetEnvironmentVariableA("KO_DX11_CONSTANT_RING", pszValue); }

private:
    char m_szSaved[16] = {};
    bool m_bSaved      = false;
};

} // namespace

TEST(ConstantRingChoice, TheRingNeedsBothOptionsAndNoSettingAgainstIt)
{
    struct Case
    {
        BOOL        bOffsetting, bNoOverwrite;
        const char* pszSetting;
        bool        bRing;
    };
    const Case aCases[] = {
        {TRUE, TRUE, nullptr, true},  {TRUE, FALSE, nullptr, false}, {FALSE, TRUE, nullptr, false},
        {TRUE, TRUE, "0", false},     {TRUE, TRUE, "1", true},       {TRUE, TRUE, "", true},
        {TRUE, TRUE, "00", true},     {FALSE, FALSE, "1", false},
    };
    CRingSetting Setting;
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "offsetting " << rCase.bOffsetting << ", no-overwrite "
                                        << rCase.bNoOverwrite << ", setting "
                                        << (rCase.pszSetting ? rCase.pszSetting : "(none)"));
        Setting.Set(rCase.pszSetting);
        ko_test::CFakeD3D11Device* pFake = MakeFake(rCase.bOffsetting, rCase.bNoOverwrite);
        {
            ko_test::CTestDevice Device(pFake);
            EXPECT_EQ(Device->m_ShaderConstants.m_Ring.m_pContext1 != nullptr, rCase.bRing);

            // Either path delivers the write: the ring binds a window, today's
            // path its whole buffer.
            Device->SetVertexShaderConstantF(0, s_afOrange, 1);
            Device->_CommitShaderConstants();
            EXPECT_EQ(pFake->Context()->Journal().Count(EFakeCall::VSSetConstantBuffers1), rCase.bRing ? 1u : 0u);
            EXPECT_EQ(pFake->Context()->Journal().Count(EFakeCall::VSSetConstantBuffers), rCase.bRing ? 0u : 1u);
        }
        pFake->Release();
    }
    Setting.Set(nullptr);

    // A runtime that does not know the options query (Direct3D 11.0) fails it.
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    const BYTE                 byTrue = 1;
    pFake->SetFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &byTrue, 1);
    {
        ko_test::CTestDevice Device(pFake);
        EXPECT_EQ(Device->m_ShaderConstants.m_Ring.m_pContext1, nullptr);
    }
    pFake->Release();
}

namespace
{

// What slot 0 of a stage holds by the journal: the last bind there since the
// last ClearState (null: nothing), and the window's first register.
struct SlotZero
{
    const void* pBuffer = nullptr;
    UINT        uFirst  = 0;
};

SlotZero BoundAtSlotZero(const ko_test::CFakeCallJournal& rJournal, UINT uStage)
{
    const EFakeCall eWhole = uStage ? EFakeCall::PSSetConstantBuffers : EFakeCall::VSSetConstantBuffers;
    const EFakeCall eOffset = uStage ? EFakeCall::PSSetConstantBuffers1 : EFakeCall::VSSetConstantBuffers1;
    SlotZero Slot;
    for (const ko_test::FakeCall& rCall : rJournal.Entries())
    {
        if (rCall.eCall == EFakeCall::ClearState)
            Slot = SlotZero();
        else if ((rCall.eCall == eWhole || rCall.eCall == eOffset) && rCall.U(0) == 0)
        {
            Slot.pBuffer = rCall.P(2);
            Slot.uFirst  = rCall.eCall == eOffset ? (UINT)rCall.U(3) : 0;
        }
    }
    return Slot;
}

} // namespace

// Both paths, after each way the device forgets what it bound, with and
// without writes before the next draw: that draw puts the stages' registers
// back at slot 0, whatever the context held meanwhile (an NGX core that
// leaves its own constant buffer there, a cleared context). A reset gives the
// buffers back: the whole-buffer path has nothing to bind until a write, the
// ring sends the registers it keeps.
TEST(ConstantPaths, AfterTheBindingsAreForgottenTheNextDrawBindsTheRegistersAgain)
{
    enum EForget
    {
        EVALUATION,
        CLEARED_CONTEXT,
        RESET,
    };
    struct Row
    {
        bool        bRing;
        EForget     eForget;
        bool        bWrites;
        const char* pszWhat;
    };
    const Row aRows[] = {
        {false, EVALUATION, false, "whole buffers, DLSS evaluation, no writes"},
        {false, EVALUATION, true, "whole buffers, DLSS evaluation, vertex writes"},
        {false, CLEARED_CONTEXT, false, "whole buffers, cleared context, no writes"},
        {false, CLEARED_CONTEXT, true, "whole buffers, cleared context, vertex writes"},
        {false, RESET, false, "whole buffers, reset, no writes"},
        {false, RESET, true, "whole buffers, reset, vertex writes"},
        {true, EVALUATION, false, "ring, DLSS evaluation, no writes"},
        {true, EVALUATION, true, "ring, DLSS evaluation, vertex writes"},
        {true, CLEARED_CONTEXT, false, "ring, cleared context, no writes"},
        {true, CLEARED_CONTEXT, true, "ring, cleared context, vertex writes"},
        {true, RESET, false, "ring, reset, no writes"},
        {true, RESET, true, "ring, reset, vertex writes"},
    };
    CRingSetting Setting;
    Setting.Set(nullptr);
    for (const Row& rRow : aRows)
    {
        SCOPED_TRACE(rRow.pszWhat);
        ko_test::CFakeD3D11Device* pFake = MakeFake(rRow.bRing, rRow.bRing);
        ko_test::CFakeNGXCore      Core;
        ID3D11Buffer*              pForeign = nullptr;
        D3D11_BUFFER_DESC          Desc     = {256, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        ASSERT_EQ(pFake->CreateBuffer(&Desc, nullptr, &pForeign), S_OK);
        Core.m_OnEvaluate = [pForeign](ID3D11DeviceContext* pContext) {
            pContext->VSSetConstantBuffers(0, 1, &pForeign);
            pContext->PSSetConstantBuffers(0, 1, &pForeign);
        };
        ko_graph_dx11::CNGXCoreOverride Override(&Core);
        {
            ko_test::CTestDevice                     Device(pFake);
            ko_graph_dx11::CShaderConstantGroup&     rGroup = Device->m_ShaderConstants;
            ASSERT_EQ(rGroup.m_Ring.m_pContext1 != nullptr, rRow.bRing);
            for (UINT uResId = 1; uResId <= 2; ++uResId)
                ASSERT_TRUE(Device->CreateTextureRenderTarget(uResId, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 4, 4,
                                                              false, false));
            ASSERT_TRUE(Device->IsDLSSAvailable());
            ASSERT_TRUE(Device->CreateDLSSFeature(2, 2, 4, 4, 0));

            Device->SetVertexShaderConstantF(0, s_afOrange, 1);
            Device->SetPixelShaderConstantF(0, s_afOrange, 1);
            Device->_CommitShaderConstants();
            switch (rRow.eForget)
            {
            case EVALUATION:
                ASSERT_TRUE(Device->EvaluateDLSS(0, 1, 2, 0, 0, 0, false, 0.0f, 0.0f, 0.0f, 2, 2, 1.0f));
                break;
            case CLEARED_CONTEXT:
                pFake->Context()->ClearState();
                Device->_ResetBindings();
                break;
            case RESET:
                Device->OnLostDevice(); // the reset's first step gives back the frame objects
                break;
            }
            pFake->Context()->Journal().Clear(); // only the draw's own binds count
            if (rRow.bWrites)
                Device->SetVertexShaderConstantF(0, s_afTeal, 1);
            Device->_CommitShaderConstants();

            const bool bNothingToBind = !rRow.bRing && rRow.eForget == RESET;
            for (UINT uStage = 0; uStage < ko_graph_dx11::SHADER_STAGE_COUNT; ++uStage)
            {
                SCOPED_TRACE(uStage ? "pixel stage" : "vertex stage");
                const SlotZero Slot = BoundAtSlotZero(pFake->Context()->Journal(), uStage);
                if (bNothingToBind && !(rRow.bWrites && uStage == SHADER_STAGE_VERTEX))
                {
                    EXPECT_EQ(Slot.pBuffer, nullptr) << "no buffer, no bind";
                    continue;
                }
                ID3D11Buffer* pExpected = rRow.bRing ? rGroup.m_Ring.m_pBuffer : rGroup.m_pBuffer[uStage];
                ASSERT_NE(pExpected, nullptr);
                ASSERT_EQ(Slot.pBuffer, pExpected) << "the draw binds the stage's registers";
                const float* pfRegister0 =
                    (const float*)(ko_test::CFakeBuffer::From(pExpected)->m_Memory.data() + Slot.uFirst * 16);
                const bool bTeal = rRow.bWrites && uStage == SHADER_STAGE_VERTEX;
                EXPECT_EQ(memcmp(pfRegister0, bTeal ? s_afTeal : s_afOrange, 16), 0);
            }
            Device->ReleaseDLSSFeature();
            Device->ReleaseDLSS();
            Device->ReleaseTexture(1);
            Device->ReleaseTexture(2);
        }
        pForeign->Release();
        pFake->Release();
    }
}

// --- real rendering ------------------------------------------------------------

namespace
{

// A point placed by register 0, coloured by register 511: every draw needs a
// 512-register window, so a few hundred draws go round the ring.
const char* const s_pszPlacedPointVS =
    "cbuffer VertexRegisters { float4 vPosition; float4 vPad[510]; float4 vLast; }\n"
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main()\n"
    "{\n"
    "    VOut o;\n"
    "    o.vPos   = vPosition;\n"
    "    o.vColor = vLast;\n"
    "    return o;\n"
    "}\n";

// Adds pixel register 3 to the colour.
const char* const s_pszAddRegister3PS =
    "cbuffer PixelRegisters { float4 vPad0, vPad1, vPad2; float4 vAdd; }\n"
    "float4 main(float4 vPos : SV_Position, float4 vColor : COLOR0) : SV_Target { return vColor + vAdd; }\n";

// Point n is red n % 256 and green 64 * (n / 256); blue comes from the pixel stage.
DWORD ExpectedColour(UINT uPoint)
{
    return 0xFF000000u | ((uPoint & 255u) << 16) | ((uPoint >> 8) * 64u << 8) | 0x80u;
}

// The shared device on the ring, the shaders above under ID 1, a 64x64 target.
class ConstantRing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        ASSERT_TRUE(m_Target.Ok());
        ASSERT_NE(m_Device->m_ShaderConstants.m_Ring.m_pContext1, nullptr)
            << "Wine's device offers offset binding and no-overwrite maps of constant buffers";
        ko_test::CCompiledShader VertexShader(*m_Device, s_pszPlacedPointVS, "vs_3_0");
        ko_test::CCompiledShader PixelShader(*m_Device, s_pszAddRegister3PS, "ps_3_0");
        ASSERT_TRUE(VertexShader.Ok()) << VertexShader.Errors();
        ASSERT_TRUE(PixelShader.Ok()) << PixelShader.Errors();
        ASSERT_TRUE(m_Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 1));
        ASSERT_TRUE(m_Device->CreatePixelShader(PixelShader.Code(), PixelShader.Size(), 1));
        UseShaders();
    }
    ~ConstantRing() override
    {
        m_Device->ReleaseVertexShader(1);
        m_Device->ReleasePixelShader(1);
    }

    void UseShaders()
    {
        m_Device->SetVertexShader(1);
        m_Device->SetPixelShader(1);
    }

    ko_test::CTestDevice  m_Device;
    ko_test::CPixelTarget m_Target;
};

} // namespace

// Points drawn one after another into their own texels, each with its own
// registers, and read back once at the end: a window overwritten while the
// GPU still had to read it, or a window lost to the wrap's discard, shows as
// a wrong texel.
TEST_F(ConstantRing, EveryDrawReadsItsOwnRegistersAcrossAWrap)
{
    D3D11_VIEWPORT Viewport = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
    ko_test::SharedD3DContext()->RSSetViewports(1, &Viewport);

    // The pixel registers are written once, before the first draw only.
    const float afPixel[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 128.0f / 255.0f, 0.0f}};
    m_Device->SetPixelShaderConstantF(0, &afPixel[0][0], 4);

    const UINT uWrapDraw = 1 + (kRingRegisters - 528) / 512;
    const UINT uPoints   = uWrapDraw + 20; // the ring wraps once
    ASSERT_LE(uPoints, 4u * 256u);
    for (UINT uPoint = 0; uPoint < uPoints; ++uPoint)
    {
        const UINT  uX = uPoint % 64, uY = uPoint / 64;
        const float afPosition[4] = {(uX + 0.5f) / 32.0f - 1.0f, 1.0f - (uY + 0.5f) / 32.0f, 0.5f, 1.0f};
        const float afColour[4]   = {(uPoint & 255u) / 255.0f, (uPoint >> 8) * 64u / 255.0f, 0.0f, 1.0f};
        m_Device->SetVertexShaderConstantF(0, afPosition, 1);
        m_Device->SetVertexShaderConstantF(511, afColour, 1);
        m_Device->_CommitShaderConstants();
        ko_test::DrawPoint();
    }
    // The ring wrapped once, at the expected draw.
    EXPECT_EQ(m_Device->m_ShaderConstants.m_Ring.m_uHead, (528u + (uPoints - 1 - uWrapDraw) * 512u) * 16u);

    ko_test::CReadBack ReadBack(m_Target.Texture());
    ASSERT_TRUE(ReadBack.Ok());
    for (UINT uPoint = 0; uPoint < uPoints; ++uPoint)
    {
        SCOPED_TRACE(testing::Message() << "point " << uPoint << (uPoint == uWrapDraw ? " (the wrap)" : ""));
        if (!KO_CHECK_COLOR(ReadBack.Color(uPoint % 64, uPoint / 64), ExpectedColour(uPoint), 1))
            break;
    }
    KO_CHECK_COLOR(ReadBack.Color(uPoints % 64, uPoints / 64), 0x00000000u, 0); // nothing beyond
}

// A context cleared behind the device (as a DLSS evaluation does) and a ring
// given back (as before a reset): the next draw without writes still reads
// the registers.
TEST_F(ConstantRing, RegistersSurviveAClearedContextAndAReleasedRing)
{
    const float afPosition[4] = {0.0f, 0.0f, 0.5f, 1.0f}; // the one-pixel viewport's centre
    const float afPixel[4][4] = {};
    m_Device->SetVertexShaderConstantF(0, afPosition, 1);
    m_Device->SetVertexShaderConstantF(511, s_afOrange, 1);
    m_Device->SetPixelShaderConstantF(0, &afPixel[0][0], 4);
    m_Device->_CommitShaderConstants();
    ko_test::DrawPoint();
    KO_CHECK_COLOR(m_Target.Pixel(), 0xFFFF8000u, 2);

    // ClearState also took the target, viewport, topology and shaders.
    ko_test::SharedD3DContext()->ClearState();
    m_Device->_ResetBindings();
    ko_test::CPixelTarget Rebound;
    ASSERT_TRUE(Rebound.Ok());
    auto DrawWithoutWrites = [&]() {
        UseShaders();
        m_Device->_CommitShaderConstants();
        Rebound.Clear();
        ko_test::DrawPoint();
        return Rebound.Pixel();
    };
    KO_CHECK_COLOR(DrawWithoutWrites(), 0xFFFF8000u, 2);

    m_Device->_ReleaseShaderConstants();
    KO_CHECK_COLOR(DrawWithoutWrites(), 0xFFFF8000u, 2);
}
