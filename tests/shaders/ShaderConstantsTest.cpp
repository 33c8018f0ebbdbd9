// Float4 constant registers: written into mapped constant buffers, committed
// by the draw, read back through what the shaders render. The rendering tests
// run on the path the device chose (the ring on Wine, today's whole-buffer
// path under KO_DX11_CONSTANT_RING=0); the ones about the whole buffers
// themselves keep that path on any device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ShaderTestKit.h"
#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::SHADER_STAGE_PIXEL;
using ko_graph_dx11::SHADER_STAGE_VERTEX;
using ko_test::EFakeCall;

namespace
{

// Passes its last register (511) on as the colour.
const char* const s_pszLastRegisterVS =
    "cbuffer VertexRegisters { float4 vPad[511]; float4 vLast; }\n"
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main()\n"
    "{\n"
    "    VOut o;\n"
    "    o.vPos   = float4(0.0, 0.0, 0.5, 1.0);\n"
    "    o.vColor = vLast;\n"
    "    return o;\n"
    "}\n";

// Returns register 3 (the cbuffer keeps the layout of the old register file).
const char* const s_pszRegister3PS =
    "cbuffer PixelRegisters { float4 vPad0, vPad1, vPad2; float4 vColour; }\n"
    "float4 main(float4 vPos : SV_Position, float4 vColor : COLOR0) : SV_Target { return vColour + vColor; }\n";

class ShaderConstants : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        ASSERT_TRUE(m_Target.Ok());
    }

    // Compiles and binds a shader pair under ID 1.
    void UseShaders(const char* pszVS, const char* pszPS)
    {
        ko_test::CCompiledShader VertexShader(*m_Device, pszVS, "vs_3_0");
        ko_test::CCompiledShader PixelShader(*m_Device, pszPS, "ps_3_0");
        ASSERT_TRUE(VertexShader.Ok()) << VertexShader.Errors();
        ASSERT_TRUE(PixelShader.Ok()) << PixelShader.Errors();
        m_Device->ReleaseVertexShader(1);
        m_Device->ReleasePixelShader(1);
        ASSERT_TRUE(m_Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 1));
        ASSERT_TRUE(m_Device->CreatePixelShader(PixelShader.Code(), PixelShader.Size(), 1));
        m_Device->SetVertexShader(1);
        m_Device->SetPixelShader(1);
    }

    // One point through the draw slot, which commits the constants first.
    DWORD Draw()
    {
        m_Target.Clear();
        m_Device->DrawPrimitive(ko_graph_dx11::PT_POINT_LIST, 0, 1);
        return m_Target.Pixel();
    }

    bool Ring() { return m_Device->m_ShaderConstants.m_Ring.m_pContext1 != nullptr; }

    // As on a device without offset binding.
    void UseWholeBuffers() { KO_RELEASE(m_Device->m_ShaderConstants.m_Ring.m_pContext1); }

    // Writes wait for the next draw: mapped, or in the ring's shadow.
    bool Pending(UINT uStage)
    {
        const ko_graph_dx11::CShaderConstantGroup& rGroup = m_Device->m_ShaderConstants;
        return Ring() ? rGroup.m_Ring.m_bWritten[uStage] : rGroup.m_pMapped[uStage] != nullptr;
    }

    // The buffer the stage's registers live in.
    ID3D11Buffer* StageBuffer(UINT uStage)
    {
        const ko_graph_dx11::CShaderConstantGroup& rGroup = m_Device->m_ShaderConstants;
        return Ring() ? rGroup.m_Ring.m_pBuffer : rGroup.m_pBuffer[uStage];
    }

    ID3D11Buffer* BoundAtSlot0(UINT uStage)
    {
        ID3D11Buffer* pBuffer = nullptr;
        if (uStage == SHADER_STAGE_VERTEX)
            ko_test::SharedD3DContext()->VSGetConstantBuffers(0, 1, &pBuffer);
        else
            ko_test::SharedD3DContext()->PSGetConstantBuffers(0, 1, &pBuffer);
        if (pBuffer)
            pBuffer->Release(); // only the address is compared
        return pBuffer;
    }

    ~ShaderConstants() override
    {
        m_Device->ReleaseVertexShader(1);
        m_Device->ReleasePixelShader(1);
    }

    ko_test::CTestDevice  m_Device;
    ko_test::CPixelTarget m_Target;
};

const float s_afBlack[4]  = {0.0f, 0.0f, 0.0f, 0.0f};
const float s_afOrange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
const float s_afTeal[4]   = {0.0f, 0.5f, 0.5f, 1.0f};

} // namespace

// Wine's device offers the ring; KO_DX11_CONSTANT_RING=0 keeps today's path
// (the shaders_whole_buffers run), so both paths go through these tests.
TEST_F(ShaderConstants, RunOnThePathTheSettingChose)
{
    const char* pszSetting = getenv("KO_DX11_CONSTANT_RING");
    EXPECT_EQ(Ring(), !(pszSetting && strcmp(pszSetting, "0") == 0));
}

TEST_F(ShaderConstants, PixelRegisterRendersItsColour)
{
    UseShaders(s_pszLastRegisterVS, s_pszRegister3PS);
    float afRegisters[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                               {1.0f, 0.5f, 0.0f, 1.0f}};
    m_Device->SetVertexShaderConstantF(511, s_afBlack, 1);
    m_Device->SetPixelShaderConstantF(0, &afRegisters[0][0], 4);
    EXPECT_TRUE(Pending(SHADER_STAGE_PIXEL));
    KO_CHECK_COLOR(Draw(), 0xFFFF8000u, 2);
    EXPECT_FALSE(Pending(SHADER_STAGE_PIXEL));
    ASSERT_NE(StageBuffer(SHADER_STAGE_PIXEL), nullptr);
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_PIXEL), StageBuffer(SHADER_STAGE_PIXEL));
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), StageBuffer(SHADER_STAGE_VERTEX));

    // A later write maps with discard again: every register read is written anew.
    afRegisters[3][0] = 0.0f;
    afRegisters[3][2] = 1.0f;
    m_Device->SetVertexShaderConstantF(511, s_afBlack, 1);
    m_Device->SetPixelShaderConstantF(0, &afRegisters[0][0], 4);
    KO_CHECK_COLOR(Draw(), 0xFF0080FFu, 2);

    // Without writes the buffers keep what the last draw read.
    KO_CHECK_COLOR(Draw(), 0xFF0080FFu, 2);
}

TEST_F(ShaderConstants, RangeEndsAtTheStagesCapacity)
{
    UseShaders(s_pszLastRegisterVS, s_pszRegister3PS);
    const float afLastFour[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                                    {1.0f, 0.5f, 0.0f, 1.0f}};
    const float afTeal4[4][4]    = {{0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f},
                                    {0.0f, 0.5f, 0.5f, 1.0f}};
    float afPixel[4][4] = {};

    m_Device->SetVertexShaderConstantF(508, &afLastFour[0][0], 4); // 508 + 4 = 512: accepted
    m_Device->SetPixelShaderConstantF(0, &afPixel[0][0], 4);
    KO_CHECK_COLOR(Draw(), 0xFFFF8000u, 2);

    // Dropped before anything is mapped: the buffer keeps its registers.
    m_Device->SetVertexShaderConstantF(509, &afTeal4[0][0], 4);
    m_Device->SetVertexShaderConstantF(0xFFFFFFFFu, &afTeal4[0][0], 2);
    m_Device->SetVertexShaderConstantF(512, &afTeal4[0][0], 1);
    m_Device->SetPixelShaderConstantF(256, &afTeal4[0][0], 1);
    m_Device->SetPixelShaderConstantF(0xFFFFFFFFu, &afTeal4[0][0], 2);
    m_Device->SetVertexShaderConstantF(0, nullptr, 4); // no data to copy
    EXPECT_FALSE(Pending(SHADER_STAGE_VERTEX));
    EXPECT_FALSE(Pending(SHADER_STAGE_PIXEL));
    KO_CHECK_COLOR(Draw(), 0xFFFF8000u, 2);

    // The last pixel register is writable. A count of 0 copies nothing: the
    // whole buffer is mapped for it all the same, the ring has nothing to send.
    m_Device->SetPixelShaderConstantF(255, s_afTeal, 1);
    EXPECT_TRUE(Pending(SHADER_STAGE_PIXEL));
    m_Device->SetVertexShaderConstantF(512, nullptr, 0);
    EXPECT_EQ(Pending(SHADER_STAGE_VERTEX), !Ring());
    m_Device->_CommitShaderConstants();
    EXPECT_FALSE(Pending(SHADER_STAGE_VERTEX));
    EXPECT_FALSE(Pending(SHADER_STAGE_PIXEL));
}

// A core that leaves its own buffer at slot 0 of both stages, and the device
// forgetting its bindings as an evaluation does: the next draw, without
// writes, still reads the host's registers (on the path the run chose).
TEST_F(ShaderConstants, ADrawWithoutWritesAfterTheBindingsWereForgottenReadsTheRegisters)
{
    UseShaders(s_pszLastRegisterVS, s_pszRegister3PS);
    float afRegisters[4][4] = {};
    memcpy(afRegisters[3], s_afOrange, 16);
    m_Device->SetVertexShaderConstantF(511, s_afBlack, 1);
    m_Device->SetPixelShaderConstantF(0, &afRegisters[0][0], 4);
    KO_CHECK_COLOR(Draw(), 0xFFFF8000u, 2);

    std::vector<float> Teal(512 * 4);
    for (size_t i = 0; i < Teal.size(); ++i)
        Teal[i] = s_afTeal[i % 4];
    ID3D11Buffer* pForeign = ko_test::MakeBuffer(D3D11_BIND_CONSTANT_BUFFER, Teal.data(), 8192);
    ASSERT_NE(pForeign, nullptr);
    ko_test::SharedD3DContext()->VSSetConstantBuffers(0, 1, &pForeign);
    ko_test::SharedD3DContext()->PSSetConstantBuffers(0, 1, &pForeign);
    m_Device->_ResetBindings();
    KO_CHECK_COLOR(Draw(), 0xFFFF8000u, 2);
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_PIXEL), StageBuffer(SHADER_STAGE_PIXEL));
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), StageBuffer(SHADER_STAGE_VERTEX));
    pForeign->Release();
}

TEST_F(ShaderConstants, BindsOnlyWhenTheBufferChanged)
{
    UseWholeBuffers();
    UseShaders(s_pszLastRegisterVS, s_pszRegister3PS);
    ID3D11Buffer* pOther = ko_test::MakeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 8192);
    ASSERT_NE(pOther, nullptr);

    // No writes yet: a commit binds nothing.
    m_Device->_CommitShaderConstants();
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), nullptr);
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX], nullptr);

    m_Device->SetVertexShaderConstantF(511, s_afOrange, 1);
    m_Device->_CommitShaderConstants();
    ID3D11Buffer* pBuffer = m_Device->m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX];
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), pBuffer);
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pBound[SHADER_STAGE_VERTEX], pBuffer);

    // Someone else's buffer at slot 0 shows whether a commit binds again.
    ko_test::SharedD3DContext()->VSSetConstantBuffers(0, 1, &pOther);
    m_Device->_CommitShaderConstants(); // no writes: no map, unmap or bind
    m_Device->_CommitShaderConstants();
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pMapped[SHADER_STAGE_VERTEX], nullptr);
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), pOther);

    m_Device->SetVertexShaderConstantF(511, s_afTeal, 1); // same buffer: unmapped, not rebound
    m_Device->_CommitShaderConstants();
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), pOther);
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX], pBuffer);

    // After the buffers are given back (device reset) the next commit binds the new one.
    m_Device->SetVertexShaderConstantF(0, s_afTeal, 1);
    m_Device->_ReleaseShaderConstants();
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX], nullptr);
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pBound[SHADER_STAGE_VERTEX], nullptr);
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pMapped[SHADER_STAGE_VERTEX], nullptr);
    float afRegisters[4][4] = {};
    m_Device->SetPixelShaderConstantF(0, &afRegisters[0][0], 4);
    m_Device->SetVertexShaderConstantF(511, s_afTeal, 1);
    KO_CHECK_COLOR(Draw(), 0xFF008080u, 2);
    EXPECT_EQ(BoundAtSlot0(SHADER_STAGE_VERTEX), m_Device->m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX]);

    ko_test::SharedD3DContext()->VSSetConstantBuffers(0, 0, nullptr);
    pOther->Release();
}

TEST_F(ShaderConstants, FailedMapDropsTheWrite)
{
    UseWholeBuffers();
    // A buffer the CPU cannot map stands in for the stage's buffer.
    ID3D11Buffer* pUnmappable = ko_test::MakeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 4096);
    ASSERT_NE(pUnmappable, nullptr);
    m_Device->m_ShaderConstants.m_pBuffer[SHADER_STAGE_PIXEL] = pUnmappable; // the group owns it now

    m_Device->SetPixelShaderConstantF(0, s_afOrange, 1);
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pMapped[SHADER_STAGE_PIXEL], nullptr);
    m_Device->SetPixelShaderConstantF(1, s_afOrange, 1); // tries again, fails again
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pMapped[SHADER_STAGE_PIXEL], nullptr);
    m_Device->_CommitShaderConstants(); // nothing to unmap; the stage's buffer is bound all the same
    EXPECT_EQ(m_Device->m_ShaderConstants.m_pBound[SHADER_STAGE_PIXEL], pUnmappable);

    m_Device->_ReleaseShaderConstants();
    m_Device->SetPixelShaderConstantF(0, s_afOrange, 1);
    EXPECT_NE(m_Device->m_ShaderConstants.m_pMapped[SHADER_STAGE_PIXEL], nullptr);
}

TEST(ShaderConstantsWithoutDevice, WritesAreDropped)
{
    ko_graph_dx11::CRenderDeviceD3D11 Device;
    const float afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Device.SetVertexShaderConstantF(0, afColour, 1);
    Device.SetPixelShaderConstantF(0, afColour, 1);
    Device._CommitShaderConstants();
    EXPECT_EQ(Device.m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX], nullptr);
    EXPECT_EQ(Device.m_ShaderConstants.m_pBuffer[SHADER_STAGE_PIXEL], nullptr);
    EXPECT_EQ(Device.m_ShaderConstants.m_uCapacity[SHADER_STAGE_VERTEX], 512u);
    EXPECT_EQ(Device.m_ShaderConstants.m_uCapacity[SHADER_STAGE_PIXEL], 256u);
}

namespace
{

// A device object wired to the fake Direct3D device, whose context journals
// the maps, unmaps and bindings.
class CFakeConstantsSetup
{
public:
    CFakeConstantsSetup() : m_Device(ko_test::CTestDevice::Fake), m_pFake(m_Device.FakeDevice()) {}

    const ko_test::CFakeCallJournal& Journal() { return m_pFake->Context()->Journal(); }
    UINT                             Calls(EFakeCall eCall) { return Journal().Count(eCall); }
    ID3D11Buffer*                    Buffer(UINT uStage) { return m_Device->m_ShaderConstants.m_pBuffer[uStage]; }
    ko_test::CFakeBuffer*            FakeBuffer(UINT uStage) { return ko_test::CFakeBuffer::From(Buffer(uStage)); }

    ko_test::CTestDevice       m_Device;
    ko_test::CFakeD3D11Device* m_pFake;
};

std::string Call(EFakeCall eCall, ID3D11Buffer* pBuffer)
{
    return eCall == EFakeCall::Map     ? ko_test::FakeCallText(eCall, pBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0)
           : eCall == EFakeCall::Unmap ? ko_test::FakeCallText(eCall, pBuffer, 0)
                                       : ko_test::FakeCallText(eCall, 0, 1, pBuffer);
}

} // namespace

TEST(ShaderConstantCalls, OneMapPerDrawOneUnmapPerDrawOneBindPerBuffer)
{
    CFakeConstantsSetup Setup;
    const UINT V = SHADER_STAGE_VERTEX, P = SHADER_STAGE_PIXEL;

    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);
    ASSERT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 1u);
    ASSERT_NE(Setup.FakeBuffer(V), nullptr);
    const D3D11_BUFFER_DESC& rDesc = Setup.FakeBuffer(V)->Desc();
    EXPECT_EQ(rDesc.ByteWidth, 8192u);
    EXPECT_EQ(rDesc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(rDesc.BindFlags, (UINT)D3D11_BIND_CONSTANT_BUFFER);
    EXPECT_EQ(rDesc.CPUAccessFlags, (UINT)D3D11_CPU_ACCESS_WRITE);
    EXPECT_EQ(rDesc.MiscFlags, 0u);
    EXPECT_FALSE(Setup.FakeBuffer(V)->m_bInitialData);
    Setup.m_Device->SetVertexShaderConstantF(7, s_afTeal, 1);
    Setup.m_Device->SetPixelShaderConstantF(255, s_afTeal, 1);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
    ASSERT_NE(Setup.FakeBuffer(P), nullptr);
    EXPECT_EQ(Setup.FakeBuffer(P)->Desc().ByteWidth, 4096u);
    EXPECT_EQ(memcmp(Setup.FakeBuffer(V)->m_Memory.data() + 7 * 16, s_afTeal, 16), 0);
    EXPECT_EQ(memcmp(Setup.FakeBuffer(P)->m_Memory.data() + 255 * 16, s_afTeal, 16), 0);

    // Each stage is unmapped before it is bound.
    Setup.m_Device->_CommitShaderConstants();
    KO_EXPECT_JOURNAL(Setup.Journal(), {Call(EFakeCall::Map, Setup.Buffer(V)), Call(EFakeCall::Map, Setup.Buffer(P)),
                                        Call(EFakeCall::Unmap, Setup.Buffer(V)),
                                        Call(EFakeCall::VSSetConstantBuffers, Setup.Buffer(V)),
                                        Call(EFakeCall::Unmap, Setup.Buffer(P)),
                                        Call(EFakeCall::PSSetConstantBuffers, Setup.Buffer(P))});

    // Draws without writes: nothing at all.
    Setup.m_pFake->Context()->Journal().Clear();
    Setup.m_Device->_CommitShaderConstants();
    Setup.m_Device->_CommitShaderConstants();
    KO_EXPECT_JOURNAL(Setup.Journal(), {});

    // Writes to one stage: one map and one unmap, no bind.
    Setup.m_Device->SetPixelShaderConstantF(0, s_afOrange, 1);
    Setup.m_Device->SetPixelShaderConstantF(1, s_afOrange, 1);
    Setup.m_Device->_CommitShaderConstants();
    KO_EXPECT_JOURNAL(Setup.Journal(), {Call(EFakeCall::Map, Setup.Buffer(P)), Call(EFakeCall::Unmap, Setup.Buffer(P))});
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
}

TEST(ShaderConstantCalls, FailedCreationOrMapIsRetriedByTheNextWrite)
{
    CFakeConstantsSetup Setup;

    Setup.m_pFake->FailCall(EFakeCall::CreateBuffer, E_OUTOFMEMORY);
    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);
    EXPECT_EQ(Setup.Buffer(SHADER_STAGE_VERTEX), nullptr);
    EXPECT_EQ(Setup.Calls(EFakeCall::Map), 0u);
    Setup.m_pFake->StopFailing(EFakeCall::CreateBuffer);

    Setup.m_pFake->FailCall(EFakeCall::Map, E_OUTOFMEMORY);
    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
    EXPECT_EQ(Setup.Calls(EFakeCall::Map), 1u);
    EXPECT_EQ(Setup.m_Device->m_ShaderConstants.m_pMapped[SHADER_STAGE_VERTEX], nullptr);
    Setup.m_Device->_CommitShaderConstants(); // nothing mapped: nothing to unmap; the buffer made is bound
    EXPECT_EQ(Setup.Calls(EFakeCall::Unmap), 0u);
    EXPECT_EQ(Setup.Calls(EFakeCall::VSSetConstantBuffers), 1u);

    Setup.m_pFake->StopFailing(EFakeCall::Map);
    Setup.m_Device->SetVertexShaderConstantF(2, s_afTeal, 1);
    EXPECT_EQ(Setup.Calls(EFakeCall::Map), 2u);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
    ASSERT_NE(Setup.FakeBuffer(SHADER_STAGE_VERTEX), nullptr);
    EXPECT_EQ(memcmp(Setup.FakeBuffer(SHADER_STAGE_VERTEX)->m_Memory.data() + 2 * 16, s_afTeal, 16), 0);
    Setup.m_Device->_CommitShaderConstants();
    EXPECT_EQ(Setup.Calls(EFakeCall::Unmap), 1u);
    EXPECT_EQ(Setup.Calls(EFakeCall::VSSetConstantBuffers), 1u); // still the buffer bound
}

TEST(ShaderConstantCalls, AfterTheContextIsClearedTheNextCommitBindsAgain)
{
    CFakeConstantsSetup Setup;

    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);
    Setup.m_Device->SetPixelShaderConstantF(0, s_afOrange, 1);
    Setup.m_Device->_CommitShaderConstants();
    ASSERT_EQ(Setup.Calls(EFakeCall::VSSetConstantBuffers) + Setup.Calls(EFakeCall::PSSetConstantBuffers), 2u);

    Setup.m_pFake->Context()->ClearState();
    Setup.m_Device->_ResetBindings();
    Setup.m_Device->SetVertexShaderConstantF(0, s_afTeal, 1);
    Setup.m_Device->SetPixelShaderConstantF(0, s_afTeal, 1);
    Setup.m_Device->_CommitShaderConstants();
    EXPECT_EQ(Setup.Calls(EFakeCall::VSSetConstantBuffers), 2u);
    EXPECT_EQ(Setup.Calls(EFakeCall::PSSetConstantBuffers), 2u);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u); // the same buffers, bound again
}

TEST(ShaderConstantCalls, UnInitUnmapsAndGivesBackTheBuffersBeforeTheContext)
{
    CFakeConstantsSetup Setup;
    const UINT V = SHADER_STAGE_VERTEX, P = SHADER_STAGE_PIXEL;

    Setup.m_Device->SetVertexShaderConstantF(0, s_afOrange, 1);
    Setup.m_Device->_CommitShaderConstants();
    Setup.m_Device->SetPixelShaderConstantF(0, s_afOrange, 1); // still mapped at UnInit
    ID3D11Buffer* pVertex = Setup.Buffer(V);
    ID3D11Buffer* pPixel  = Setup.Buffer(P);
    pVertex->AddRef();
    pPixel->AddRef();
    Setup.m_pFake->Context()->Journal().Clear();

    Setup.m_Device->UnInit();
    KO_EXPECT_JOURNAL(Setup.Journal(), {Call(EFakeCall::Unmap, pPixel), "ClearState()"});
    EXPECT_EQ(ko_test::RefCount(pVertex), 1u); // only the test's references are left
    EXPECT_EQ(ko_test::RefCount(pPixel), 1u);
    pVertex->Release();
    pPixel->Release();
    for (UINT uStage = 0; uStage < ko_graph_dx11::SHADER_STAGE_COUNT; ++uStage)
    {
        EXPECT_EQ(Setup.m_Device->m_ShaderConstants.m_pBuffer[uStage], nullptr);
        EXPECT_EQ(Setup.m_Device->m_ShaderConstants.m_pMapped[uStage], nullptr);
        EXPECT_EQ(Setup.m_Device->m_ShaderConstants.m_pBound[uStage], nullptr);
    }

    // A write after UnInit finds no context: nothing is made or mapped.
    Setup.m_Device->SetPixelShaderConstantF(0, s_afTeal, 1);
    EXPECT_EQ(Setup.Calls(EFakeCall::Map), 0u);
    EXPECT_EQ(Setup.m_pFake->Calls(EFakeCall::CreateBuffer), 2u);
}
