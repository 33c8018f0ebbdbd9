// Frame statistics: a scripted frame's figures as the host reads them through
// GetRenderDeviceStatsDX, their reset at the next frame, records of other
// sizes, and the log's summary line, off unless the setting asks.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "diagnostics/FrameStats.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::HWTex;
using ko_test::CTestDevice;
using namespace ko_graph_dx11; // the host's primitive types

namespace
{

#define KO_STATS_FIELDS(X)                                                                                    \
    X(uSize) X(uFrame) X(uDrawPrimitive) X(uDrawIndexedPrimitive) X(uDrawPrimitiveInstanced)                 \
    X(uDrawIndexedPrimitiveInstanced) X(uDrawViewportPrimitive) X(uDrawsRefused) X(uPrimitives)              \
    X(uTopologyChanges) X(uBlendStateBinds) X(uRasterStateBinds) X(uDepthStateBinds) X(uSamplerStateBinds)   \
    X(uBlendStatesCreated) X(uRasterStatesCreated) X(uDepthStatesCreated) X(uSamplerStatesCreated)           \
    X(uConstantMaps) X(uConstantBytes) X(uTexturesCreated) X(uTexturesReleased) X(uBuffersCreated)           \
    X(uBuffersReleased) X(uShadersCreated) X(uInputLayoutsCreated) X(uTextureLookups) X(uWaitMilliseconds)  \
    X(uSubmitChunks) X(uSubmitWaits) X(uSubmitWaitMicroseconds) X(uSubmitBusyMicroseconds)

void ExpectStats(const RenderDeviceStatsDX& rExpected, const RenderDeviceStatsDX& rActual)
{
#define KO_EXPECT_FIELD(field) EXPECT_EQ(rActual.field, rExpected.field) << #field;
    KO_STATS_FIELDS(KO_EXPECT_FIELD)
#undef KO_EXPECT_FIELD
}

RenderDeviceStatsDX LastFrame(CRenderDeviceD3D11* pDevice)
{
    RenderDeviceStatsDX Stats;
    memset(&Stats, 0xCD, sizeof(Stats));
    Stats.uSize = sizeof(Stats);
    EXPECT_TRUE(GetRenderDeviceStatsDX(pDevice, &Stats));
    return Stats;
}

RenderDeviceStatsDX Frame(UINT uFrame)
{
    RenderDeviceStatsDX Stats = {};
    Stats.uSize  = sizeof(Stats);
    Stats.uFrame = uFrame;
    return Stats;
}

// Ends the frame being drawn and begins the next. A device without a window
// is occluded: BeginFrame returns at once.
void NextFrame(CTestDevice& rDevice)
{
    EXPECT_TRUE(rDevice->BeginFrame(0));
}

void Commit(CRenderDeviceD3D11& rDevice)
{
    rDevice._CommitRenderStates();
    rDevice._CommitSamplerStates();
    rDevice._CommitShaderConstants();
}

HWTex FakeTexture(ID3D11Device* pDevice)
{
    HWTex Tex;
    Tex.type   = ko_graph_dx11::TEXKIND_DYNAMIC;
    Tex.format = DXGI_FORMAT_R8G8B8A8_UNORM;
    Tex.width  = 4;
    Tex.height = 4;
    D3D11_TEXTURE2D_DESC Desc = {};
    Desc.Width = Desc.Height = 4;
    Desc.MipLevels = Desc.ArraySize = Desc.SampleDesc.Count = 1;
    Desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    EXPECT_EQ(pDevice->CreateTexture2D(&Desc, nullptr, Tex.pTex.Put()), S_OK);
    return Tex;
}

// Sets the summary-line setting for the devices made while it lives.
class CStatsInterval
{
public:
    explicit CStatsInterval(const char* pszValue) { SetEnvironmentVariableA("KO_DX11_STATS_INTERVAL", pszValue); }
    ~CStatsInterval() { SetEnvironmentVariableA("KO_DX11_STATS_INTERVAL", nullptr); }
};

} // namespace

TEST(FrameStats, AScriptedFrameIsCountedAndTheNextFrameStartsFromZero)
{
    static const BYTE s_abyBytecode[16] = {'D', 'X', 'B', 'C'};
    const float afRegisters[16] = {};
    CTestDevice Device(CTestDevice::Fake);
    Device->m_Caps.uMaxAnisotropy = 16;
    ExpectStats(Frame(0), LastFrame(Device.Get())); // nothing ended yet
    NextFrame(Device);

    // Frame 1. Default states: one object per group, every sampler slot bound.
    Device->_SetDefaultStates();
    Commit(*Device);
    // A second blend state, then the first again: two binds, one creation.
    Device->SetRenderState(ko_graph_dx11::RS_BLEND_ENABLE, 1);
    Commit(*Device);
    Device->SetRenderState(ko_graph_dx11::RS_BLEND_ENABLE, 0);
    Commit(*Device);
    // Constants: two maps of the vertex buffer, one of the pixel buffer; a
    // write past the registers is dropped and not counted.
    Device->SetVertexShaderConstantF(0, afRegisters, 2);
    Device->SetVertexShaderConstantF(4, afRegisters, 1);
    Device->SetVertexShaderConstantF(600, afRegisters, 1);
    Commit(*Device);
    Device->SetVertexShaderConstantF(0, afRegisters, 1);
    Device->SetPixelShaderConstantF(0, afRegisters, 4);
    Commit(*Device);
    // Creations; a taken shader ID and absent releases count nothing.
    EXPECT_TRUE(Device->CreateVertexShader(s_abyBytecode, sizeof(s_abyBytecode), 17));
    EXPECT_TRUE(Device->CreatePixelShader(s_abyBytecode, sizeof(s_abyBytecode), 18));
    EXPECT_FALSE(Device->CreatePixelShader(s_abyBytecode, sizeof(s_abyBytecode), 18));
    EXPECT_TRUE(Device->CreateVertexDeclaration(s_abyBytecode, sizeof(s_abyBytecode), 0x402, 5));
    EXPECT_TRUE(Device->CreateVertexBuffer(4096, ko_graph_dx11::USAGE_DYNAMIC, 0, 7, 0, nullptr));
    EXPECT_TRUE(Device->CreateIndexBuffer(sizeof(s_abyBytecode), 0, 0, 0, 8, 0, s_abyBytecode));
    EXPECT_FALSE(Device->CreateIndexBuffer(sizeof(s_abyBytecode), 0, 0, 0, 8, 0, s_abyBytecode));
    Device->SetIndices(8, 16); // the indexed draws have indices to read
    // Draws of every kind: primitives of all instances, a topology change
    // whenever the type changes, refused types counted apart.
    Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 10);
    Device->DrawPrimitive(PT_TRIANGLE_LIST, 30, 10);
    Device->DrawIndexedPrimitive(PT_TRIANGLE_STRIP, 0, 0, 8);
    Device->DrawPrimitiveInstanced(PT_TRIANGLE_LIST, 6, 5, 0, 0);       // 2 per instance
    Device->DrawIndexedPrimitiveInstanced(PT_LINE_LIST, 4, 3, 0, 0, 0); // 2 per instance
    Device->DrawIndexedPrimitive(PT_POINT_LIST, 0, 0, 4);
    Device->DrawPrimitive(PT_COUNT, 0, 4);
    Device->DrawViewportPrimitive(); // a triangle strip of 2 through DrawPrimitive
    EXPECT_TRUE(Device->_StoreTexture(1, FakeTexture(Device->m_pD3DDevice)));
    EXPECT_TRUE(Device->_StoreTexture(2, FakeTexture(Device->m_pD3DDevice)));
    EXPECT_TRUE(Device->_StoreTexture(1, FakeTexture(Device->m_pD3DDevice))); // replaces
    // Two stages find their texture; an unbinding and an unknown ID do not count.
    Device->SetTexture(0, 1);
    Device->SetTexture(1, 2);
    Device->SetTexture(2, 0);
    Device->SetTexture(3, 99);
    Device->ReleaseTexture(2);
    Device->ReleaseTexture(99);
    Device->ReleaseVertexBuffer(3);
    Device->ReleaseIndexBuffer(3);
    // Still frame 1 until the next frame begins: the host sees frame 0.
    EXPECT_EQ(LastFrame(Device.Get()).uFrame, 0u);
    NextFrame(Device);

    RenderDeviceStatsDX Expected = Frame(1);
    Expected.uDrawPrimitive                 = 3;
    Expected.uDrawIndexedPrimitive          = 1;
    Expected.uDrawPrimitiveInstanced        = 1;
    Expected.uDrawIndexedPrimitiveInstanced = 1;
    Expected.uDrawViewportPrimitive         = 1;
    Expected.uDrawsRefused                  = 2;
    Expected.uPrimitives                    = 10 + 10 + 8 + 10 + 6 + 2;
    Expected.uTopologyChanges               = 5;
    Expected.uBlendStateBinds      = 3;
    Expected.uRasterStateBinds     = 1;
    Expected.uDepthStateBinds      = 1;
    Expected.uSamplerStateBinds    = 16;
    Expected.uBlendStatesCreated   = 2;
    Expected.uRasterStatesCreated  = 1;
    Expected.uDepthStatesCreated   = 1;
    Expected.uSamplerStatesCreated = 1;
    Expected.uConstantMaps         = 3;
    Expected.uConstantBytes        = (2 + 1 + 1 + 4) * 16;
    Expected.uBuffersCreated       = 2 + 2 + 1; // constants, vertex and index, the quad
    Expected.uShadersCreated       = 2;
    Expected.uInputLayoutsCreated  = 1;
    Expected.uTexturesCreated      = 3;
    Expected.uTexturesReleased     = 2;
    Expected.uTextureLookups       = 2;
    ExpectStats(Expected, LastFrame(Device.Get()));

    // Frame 2 gives back what is left; frame 3 does nothing.
    Device->ReleaseTexture(1);
    Device->ReleaseVertexBuffer(7);
    Device->ReleaseIndexBuffer(8);
    Device->_ReleaseShaderConstants();
    Commit(*Device);
    NextFrame(Device);
    Expected = Frame(2);
    Expected.uTexturesReleased = 1;
    Expected.uBuffersReleased  = 4;
    ExpectStats(Expected, LastFrame(Device.Get()));
    NextFrame(Device);
    ExpectStats(Frame(3), LastFrame(Device.Get()));

    Device->ReleaseVertexShader(17);
    Device->ReleasePixelShader(18);
    Device->ReleaseVertexDeclaration(5);
}

// A host built with a smaller record gets exactly its bytes; one built with a
// larger record gets zeros past the device's figures; uSize stays the host's.
TEST(FrameStats, TheRecordsSizeIsHonoured)
{
    CTestDevice Device(CTestDevice::Fake);
    Device->m_Caps.uMaxAnisotropy = 16;
    NextFrame(Device);
    Device->_SetDefaultStates();
    Commit(*Device);
    NextFrame(Device);
    const RenderDeviceStatsDX Full = LastFrame(Device.Get());
    ASSERT_EQ(Full.uSamplerStateBinds, 16u);

    const UINT uFull = sizeof(RenderDeviceStatsDX);
    const UINT auSizes[] = {4, 6, 12, offsetof(RenderDeviceStatsDX, uSamplerStateBinds) + 4, uFull - 1, uFull,
                            uFull + 16};
    for (UINT uSize : auSizes)
    {
        SCOPED_TRACE(testing::Message() << "uSize " << uSize);
        BYTE abyRecord[sizeof(RenderDeviceStatsDX) + 32];
        memset(abyRecord, 0xCD, sizeof(abyRecord));
        memcpy(abyRecord, &uSize, sizeof(uSize));
        ASSERT_TRUE(GetRenderDeviceStatsDX(Device.Get(), reinterpret_cast<RenderDeviceStatsDX*>(abyRecord)));
        UINT uSizeAfter = 0;
        memcpy(&uSizeAfter, abyRecord, sizeof(uSizeAfter));
        EXPECT_EQ(uSizeAfter, uSize);
        const BYTE* pbyFull = reinterpret_cast<const BYTE*>(&Full);
        for (UINT i = 4; i < sizeof(abyRecord); ++i)
        {
            const UINT uWant = i < uSize ? (i < uFull ? pbyFull[i] : 0u) : 0xCDu;
            ASSERT_EQ(abyRecord[i], uWant) << "byte " << i;
        }
    }

    // Nothing is written for a record too small to hold its size, nor
    // without a record or a device.
    for (UINT uSize : {0u, 3u})
    {
        RenderDeviceStatsDX Stats;
        memset(&Stats, 0xCD, sizeof(Stats));
        Stats.uSize = uSize;
        EXPECT_FALSE(GetRenderDeviceStatsDX(Device.Get(), &Stats));
        EXPECT_EQ(Stats.uFrame, 0xCDCDCDCDu);
    }
    EXPECT_FALSE(GetRenderDeviceStatsDX(Device.Get(), nullptr));
    RenderDeviceStatsDX Stats = Frame(0);
    EXPECT_FALSE(GetRenderDeviceStatsDX(nullptr, &Stats));
}

TEST(FrameStats, TheSummaryLineIsOffByDefaultAndWrittenEveryNFramesWhenAsked)
{
    const std::string strLine = "Statistics of frame";
    {
        CStatsInterval Unset(nullptr);
        CTestDevice Device(CTestDevice::Fake);
        EXPECT_EQ(Device->m_Stats.m_uLogInterval, 0u);
        const std::string strBefore = ko_test::ReadDeviceLog();
        for (UINT i = 0; i < 5; ++i)
            NextFrame(Device);
        EXPECT_EQ(ko_test::CountOccurrences(ko_test::ReadDeviceLog(), strLine),
                  ko_test::CountOccurrences(strBefore, strLine));
    }

    CStatsInterval Every2("2");
    CTestDevice Device(CTestDevice::Fake);
    Device->m_Caps.uMaxAnisotropy = 16;
    const std::string strBefore = ko_test::ReadDeviceLog();
    NextFrame(Device); // frame 1
    NextFrame(Device); // frame 2
    Device->_SetDefaultStates();
    Commit(*Device);
    NextFrame(Device); // frame 3: frame 2 ends, its line is due
    NextFrame(Device);
    NextFrame(Device); // frame 5: frame 4's line
    const std::string strLog = ko_test::ReadDeviceLog();
    // At the information level.
    const size_t uAt = strLog.rfind("Statistics of frame 2:");
    ASSERT_NE(uAt, std::string::npos) << strLog;
    const size_t uLineStart = strLog.rfind('\n', uAt) + 1; // npos + 1 is 0
    EXPECT_NE(strLog.substr(uLineStart, uAt - uLineStart).find("<INFO :"), std::string::npos) << strLog;
    EXPECT_TRUE(ko_test::LogGained(strBefore,
        ">: Statistics of frame 2: 0 draws (0 plain, 0 indexed, 0 instanced, 0 indexed instanced; 0 viewport quads, "
        "0 refused), 0 primitives, 0 topology changes; state binds 1/1/1/16, created 1/1/1/1 "
        "(blend/rasterizer/depth-stencil/sampler); 0 constant maps, 0 constant bytes; created 0 textures, "
        "0 buffers, 0 shaders, 0 input layouts; released 0 textures, 0 buffers; 0 texture lookups; waited 0 ms\n"))
        << strLog;
    EXPECT_TRUE(ko_test::LogGained(strBefore, "Statistics of frame 4: 0 draws")) << strLog;
    EXPECT_EQ(ko_test::CountOccurrences(strLog, strLine), ko_test::CountOccurrences(strBefore, strLine) + 2) << strLog;
}

// A host reaches the figures through the DLL's export, as it reaches the factory.
TEST(FrameStats, TheExportAnswersThroughTheDll)
{
    KO_REQUIRE_D3D();
    HMODULE hDll = LoadLibraryA("device_dx11_mt.dll");
    ASSERT_TRUE(hDll != nullptr);
    auto pfnCreate  = reinterpret_cast<PFN_CreateRenderDeviceDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "CreateRenderDeviceDX")));
    auto pfnDestroy = reinterpret_cast<PFN_DestroyRenderDeviceDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "DestroyRenderDeviceDX")));
    auto pfnStats   = reinterpret_cast<PFN_GetRenderDeviceStatsDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "GetRenderDeviceStatsDX")));
    ASSERT_TRUE(pfnCreate && pfnDestroy && pfnStats);
    CRenderDeviceDX* pDevice = pfnCreate();
    ASSERT_TRUE(pDevice != nullptr);
    RenderDeviceStatsDX Stats;
    memset(&Stats, 0xCD, sizeof(Stats));
    Stats.uSize = sizeof(Stats);
    EXPECT_TRUE(pfnStats(pDevice, &Stats));
    ExpectStats(Frame(0), Stats);
    pDevice->UnInit();
    pfnDestroy(pDevice);
    FreeLibrary(hDll);
}
