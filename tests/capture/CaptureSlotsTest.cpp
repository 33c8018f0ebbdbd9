// Every slot of the interface and the exports the trace covers, driven once
// through a captured device on Wine's real Direct3D, and read back from the
// trace: arguments, the host bytes the call read, results and out values.
#include <gtest/gtest.h>

#include <d3d11shader.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CaptureTestKit.h"
#include "capture/CaptureDevice.h"
#include "harness/RecordingNotify.h"
#include "harness/TestDevice.h"
#include "harness/TestShaders.h"
#include "harness/TestWindow.h"
#include "RenderDeviceDXNames.h"

using namespace ko_test;
using namespace ko_graph_dx11::trace;
using ko_graph_dx11::CCaptureDevice;

namespace
{

const char s_szInclude[] = "#define SCALE 1.0\n";
const char s_szIncludeName[] = "scale.h";

// Answers for the one include the vertex shader names and refuses any other name. The text handed
// out is static, so it outlives the compile and nothing has to free it; its length leaves out the
// terminating zero.
bool TestLoader(const char* pszName, const void** ppData, UINT* puBytes)
{
    if (strcmp(pszName, s_szIncludeName) != 0)
        return false;
    *ppData  = s_szInclude;
    *puBytes = (UINT)strlen(s_szInclude);
    return true;
}

// Xors each byte into the key and then multiplies, so the order of the letters counts; the product
// wraps at 64 bits by design of unsigned arithmetic. The cast to unsigned char keeps bytes above
// 127 from being sign-extended into the upper half. The same name gives the same key in every run,
// and an empty name gives the start value.
unsigned long long TestNameToKey(const char* pszName)
{
    unsigned long long uKey = 1469598103934665603ull;
    for (const char* p = pszName; *p; ++p)
        uKey = (uKey ^ (unsigned char)*p) * 1099511628211ull;
    return uKey;
}

// One row: the call, made on the captured device, and the values its
// record must hold (built after the call, from what it answered).
struct SlotRow
{
    // Tells a plain call from one recorded as a begin and an end, and from an export. It also says
    // how uSlot is to be read, as a slot of the interface or as an export's number.
    uint8_t                                  byKind;
    unsigned                                 uSlot;
    // Makes the call first and builds the expected values afterwards, because results, out values
    // and sizes are known only then.
    std::function<std::vector<ExpectedValue>()> Call;
};

// Sets KO_DX11_CAPTURE for the factory only.
CRenderDeviceDX* CreateCaptured(const char* pszTrace)
{
    // The variable is cleared again right after the factory has run, so the second device, made
    // further down for the replay, is not asked to capture into the trace it is replaying.
    SetEnvironmentVariableA("KO_DX11_CAPTURE", pszTrace);
    CRenderDeviceDX* pDevice = CreateRenderDeviceDX();
    SetEnvironmentVariableA("KO_DX11_CAPTURE", nullptr);
    return pDevice;
}

} // namespace

TEST(CaptureSlots, EverySlotAndExportIsRecordedWithItsValues)
{
    KO_REQUIRE_D3D();
    CRenderDeviceDX* p = CreateCaptured("slots.trace");
    ASSERT_NE(p, nullptr);
    // If the factory handed out a bare device, the rows would still run but nothing would be
    // recorded, so the test stops here with a clear reason.
    ASSERT_NE(dynamic_cast<CCaptureDevice*>(p), nullptr) << "the factory put no capture in front of the device";
    CTestWindow      Window(64, 64);
    ASSERT_TRUE(Window.Ok());
    CRecordingNotify Notify(p, 77);
    HWND             hWnd = Window.Handle();

    // Host memory the calls read, and places they write.
    const float afConstants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The three byte patterns differ, so a record holding the wrong buffer does not match. The
    // sizes are those of the buffers made below: 48 for vertex buffer 200, 32 for buffer 202 and
    // 12 for index buffer 210.
    uint8_t     abyVertices[48];
    for (int i = 0; i < 48; ++i)
        abyVertices[i] = (uint8_t)(i * 3);
    uint8_t abyWritten[32], abyIndices[12];
    for (int i = 0; i < 32; ++i)
        abyWritten[i] = (uint8_t)(0xA0 + i);
    for (int i = 0; i < 12; ++i)
        abyIndices[i] = (uint8_t)(i % 3);
    const UINT auIds[1] = {200}, auStrides[1] = {16}, auOffsets[1] = {0};
    char       szDesc[256] = "", szMode[64] = "";
    UINT       uMemory = 0;
    DisplayModeInfo aModes[4] = {};
    // The include makes the compiler call TestLoader, and vScale gives the shader a constant for
    // the reflection rows to find.
    const std::string VS = std::string("#include \"scale.h\"\nfloat4 vScale;\n") +
                           "float4 main(float4 vPos : POSITION) : SV_Position { return vPos * vScale * SCALE; }\n";
    // The pair of nulls ends the list. The record holds the number of macros before it, here 1,
    // and then each name and value.
    const D3D_SHADER_MACRO aMacros[2] = {{"EXTRA", "1"}, {nullptr, nullptr}};
    ID3D10Blob*             pVSBlob = nullptr, *pPSBlob = nullptr;
    const void*             pVSCode = nullptr, *pPSCode = nullptr;
    UINT                    uVSSize = 0, uPSSize = 0;
    ID3D11ShaderReflection* pVSReflection = nullptr, *pReflection2 = nullptr;
    char                    szErrors[256] = "";
    ShaderParamKey          aKeys[8]  = {};
    ShaderParamDesc         aDescs[8] = {};
    UINT                    uKeys = 0, uDescs = 0, uFloats = 0;
    uint8_t                 abyImage[16];
    for (int i = 0; i < 16; ++i)
        abyImage[i] = (uint8_t)(0x10 + i);
    // 2 by 2 pixels of 4 bytes make the 16 bytes of abyImage.
    CImageData Image = {};
    Image.nWidth = Image.nHeight = 2;
    Image.nDataSize              = 16;
    Image.nFormat                = ko_graph_dx11::IMAGE_FORMAT_ARGB;
    Image.nFaces = Image.nDepth = Image.nMipLevels = 1;
    Image.pPixels                                  = abyImage;
    UINT                 uDynFormat = ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8;
    BYTE                 byMips     = 1;
    std::vector<uint8_t> DynPixels(4 * 4 * 4, 0x5A);
    std::vector<uint8_t> ReadPixels(64 * 64 * 4, 0);
    CImageData           ReadImage = {};
    ReadImage.nWidth = ReadImage.nHeight = 64;
    ReadImage.nDataSize                  = (INT)ReadPixels.size();
    ReadImage.nFormat                    = ko_graph_dx11::IMAGE_FORMAT_ARGB;
    ReadImage.nFaces = ReadImage.nDepth = ReadImage.nMipLevels = 1;
    ReadImage.pPixels                                          = ReadPixels.data();
    // The records of the image calls start with the struct as the host passed it. A copy taken up
    // front keeps that expectation independent of what a call may write into the struct.
    CImageData ReadImageBefore                                 = ReadImage;
    RenderDeviceStatsDX Stats = {};
    // The size is filled in before the call: the export's record starts with it, ahead of the
    // result and the filled struct.
    Stats.uSize               = sizeof(Stats);
    UINT uRenderW = 0, uRenderH = 0;
    const CImageData ImageBefore = Image;

    // Building the table calls nothing. The lambdas hold the locals by reference and run later, in
    // this order, so a row may use what an earlier one produced: the shader rows need the compiled
    // code, the locks need their buffers, and the releases come last. Moving a row changes both
    // the trace and what the rows after it find.
    const std::vector<SlotRow> Rows = {
        {REC_CALL, 1, [&] { return std::vector<ExpectedValue>{U(p->ReturnOne())}; }},
        {REC_CALL, 2, [&] { return std::vector<ExpectedValue>{W(p->GetHWnd())}; }},
        {REC_CALL, 3, [&] { return std::vector<ExpectedValue>{B(p->Init())}; }},
        {REC_CALL, 57, [&] { p->SetNotify(&Notify); return std::vector<ExpectedValue>{B(true)}; }},
        {REC_CALL_BEGIN, 5, [&] {
             // The two 64s are not arguments. They are the size of the test window, recorded after
             // the arguments and before the result. The notify is set in the row before, so the
             // calls it receives during creation are nested in this record.
             bool b = p->CreateDevice(hWnd, false, false, false);
             return std::vector<ExpectedValue>{W(hWnd), B(false), B(false), B(false), U(64), U(64), B(b)};
         }},
        {REC_CALL, 50, [&] {
             // Pointers to out values are recorded as given or not given, never as addresses. What
             // was written through them follows the result: the two texts and the memory size.
             bool b = p->GetAdapterInfo(szDesc, 256, 1, 2, szMode, 64, &uMemory);
             return std::vector<ExpectedValue>{B(true), I(256), Q(1), Q(2), B(true), I(64), B(true), B(b),
                                               S(szDesc), S(szMode), U(uMemory)};
         }},
        {REC_CALL, 53, [&] { return std::vector<ExpectedValue>{B(p->IsOccluded())}; }},
        {REC_CALL, 54, [&] {
             UINT u = p->GetDisplayMode(aModes, 4);
             // The answer can be larger than the array, so the bytes expected are capped at its 4
             // entries: an answer of 6 would still give 4 modes, and an answer of 2 gives 2.
             return std::vector<ExpectedValue>{B(true), U(4), U(u), D(aModes, (u < 4 ? u : 4) * sizeof(DisplayModeInfo))};
         }},
        {REC_CALL, 55, [&] { return std::vector<ExpectedValue>{U(p->GetVideoMemorySize())}; }},
        {REC_CALL, 56, [&] { return std::vector<ExpectedValue>{B(p->IsPreferredAdapter())}; }},
        {REC_CALL, 9, [&] { p->SetRenderState(7, 1); return std::vector<ExpectedValue>{U(7), U(1)}; }},
        {REC_CALL, 10, [&] { p->SetSamplerState(0, 1, 2); return std::vector<ExpectedValue>{U(0), U(1), U(2)}; }},
        {REC_CALL, 17, [&] {
             p->SetViewport(0, 0, 64, 64, 0.0f, 1.0f);
             return std::vector<ExpectedValue>{I(0), I(0), U(64), U(64), F(0.0f), F(1.0f)};
         }},
        {REC_CALL, 18, [&] {
             p->SetVertexShaderConstantF(0, afConstants, 2);
             // A constant register is four floats, so 2 registers are 2 * 4 * 4 = 32 bytes. The
             // next row passes 1 register from the fifth float on, which is 16 bytes.
             return std::vector<ExpectedValue>{U(0), D(afConstants, 32), U(2)};
         }},
        {REC_CALL, 19, [&] {
             p->SetPixelShaderConstantF(1, afConstants + 4, 1);
             return std::vector<ExpectedValue>{U(1), D(afConstants + 4, 16), U(1)};
         }},
        {REC_CALL, 20, [&] {
             bool b = p->CreateVertexBuffer(48, 0, 5, 200, 6, abyVertices);
             return std::vector<ExpectedValue>{I(48), U(0), Q(5), U(200), Q(6), D(abyVertices, 48), B(b)};
         }},
        // A host buffer the device refuses (static, no data): recorded as refused.
        {REC_CALL, 20, [&] {
             bool b = p->CreateVertexBuffer(48, 0, 0, 201, 0, nullptr);
             EXPECT_FALSE(b);
             return std::vector<ExpectedValue>{I(48), U(0), Q(0), U(201), Q(0), N(), B(false)};
         }},
        {REC_CALL, 20, [&] {
             // The same null data as in the row above, but with dynamic usage: this is the buffer
             // that is locked and filled further down.
             bool b = p->CreateVertexBuffer(32, ko_graph_dx11::USAGE_DYNAMIC, 0, 202, 0, nullptr);
             return std::vector<ExpectedValue>{I(32), U(ko_graph_dx11::USAGE_DYNAMIC), Q(0), U(202), Q(0), N(), B(b)};
         }},
        {REC_CALL, 21, [&] {
             bool b = p->CreateIndexBuffer(12, ko_graph_dx11::USAGE_DYNAMIC, 1, 2, 210, 3, nullptr);
             return std::vector<ExpectedValue>{I(12), U(ko_graph_dx11::USAGE_DYNAMIC), Q(1), Q(2), U(210), Q(3), N(),
                                               B(b)};
         }},
        {REC_CALL, 26, [&] {
             void* pLocked = nullptr;
             bool  b       = p->LockVertexBuffer(202, 9, &pLocked);
             if (b)
                 memcpy(pLocked, abyWritten, sizeof(abyWritten));
             // The lock's record says whether a place for the pointer was given and whether the
             // lock succeeded. The host has written nothing at that moment, so the bytes are
             // expected with the unlock in the next row, all 32 of the buffer.
             return std::vector<ExpectedValue>{U(202), Q(9), B(true), B(b)};
         }},
        {REC_CALL, 27, [&] { p->UnlockVertexBuffer(202); return std::vector<ExpectedValue>{U(202), D(abyWritten, 32)}; }},
        {REC_CALL, 28, [&] {
             void* pLocked = nullptr;
             bool  b       = p->LockIndexBuffer(210, 0, &pLocked);
             // The index buffer follows the same pattern: its 12 bytes are filled here and belong
             // to the record of the unlock.
             if (b)
                 memcpy(pLocked, abyIndices, sizeof(abyIndices));
             return std::vector<ExpectedValue>{U(210), Q(0), B(true), B(b)};
         }},
        {REC_CALL, 29, [&] { p->UnlockIndexBuffer(210); return std::vector<ExpectedValue>{U(210), D(abyIndices, 12)}; }},
        {REC_CALL, 24, [&] {
             p->HwSetStreamSource(0, 1, auIds, auStrides, auOffsets);
             // One stream, so each of the three arrays is recorded as a single UINT of 4 bytes.
             return std::vector<ExpectedValue>{U(0), I(1), D(auIds, 4), D(auStrides, 4), D(auOffsets, 4)};
         }},
        {REC_CALL, 25, [&] { p->SetIndices(210, 16); return std::vector<ExpectedValue>{U(210), U(16)}; }},
        {REC_CALL_BEGIN, 62, [&] {
             bool b = p->CompileShader(VS.c_str(), (UINT)VS.size(), aMacros, TestLoader, "main", "vs_4_0", 0, &pVSBlob,
                                       &pVSCode, &uVSSize, &pVSReflection, szErrors, sizeof(szErrors));
             EXPECT_TRUE(b) << szErrors;
             // Up to U(256) these are the arguments: source, size, the macro, the loader's
             // presence, entry point, profile, flags, five out pointers as given or not, and the
             // size of the error text. The result, the blob, the code, its size, the reflection
             // and a null for the error text follow. That makes 21 values, a count the check of
             // the nested callback relies on.
             return std::vector<ExpectedValue>{D(VS.data(), VS.size()), U((UINT)VS.size()), U(1), S("EXTRA"), S("1"),
                                               B(true), S("main"), S("vs_4_0"), U(0), B(true), B(true), B(true),
                                               B(true), B(true), U(256), B(b), H("vs blob"), D(pVSCode, uVSSize),
                                               U(uVSSize), H("vs reflection"), N()};
         }},
        {REC_CALL_BEGIN, 62, [&] {
             bool b = p->CompileShader(g_pszSamplePS, (UINT)strlen(g_pszSamplePS), nullptr, nullptr, "main", "ps_4_0", 0,
                                       &pPSBlob, &pPSCode, &uPSSize, nullptr, nullptr, 0);
             // Without a macro list the count is 0xFFFFFFFF, which keeps it apart from a list with
             // no entries. The outputs not asked for, reflection and error text, are recorded as
             // null, so this row has 19 values.
             return std::vector<ExpectedValue>{D(g_pszSamplePS, strlen(g_pszSamplePS)), U((UINT)strlen(g_pszSamplePS)),
                                               U(0xFFFFFFFFu), B(false), S("main"), S("ps_4_0"), U(0), B(true), B(true),
                                               B(true), B(false), B(false), U(0), B(b), H("ps blob"),
                                               D(pPSCode, uPSSize), U(uPSSize), N(), N()};
         }},
        {REC_CALL, 30, [&] {
             bool b = p->CreateVertexShader(pVSCode, uVSSize, 300);
             // The code's address and size come from the first compile row and are read when this
             // row runs. The blob that owns the code must not be released before the last row that
             // uses it.
             return std::vector<ExpectedValue>{D(pVSCode, uVSSize), U(uVSSize), U(300), B(b)};
         }},
        {REC_CALL, 31, [&] {
             bool b = p->CreatePixelShader(pPSCode, uPSSize, 301);
             return std::vector<ExpectedValue>{D(pPSCode, uPSSize), U(uPSSize), U(301), B(b)};
         }},
        {REC_CALL, 47, [&] {
             bool b = p->CreateVertexDeclaration(pVSCode, uVSSize, 0x2, 300);
             return std::vector<ExpectedValue>{D(pVSCode, uVSSize), U(uVSSize), U(0x2), U(300), B(b)};
         }},
        {REC_CALL, 58, [&] {
             p->ReflectShader(pVSCode, (INT)uVSSize, &pReflection2);
             // A second reflection of the same code, kept under a handle name of its own. It is
             // released separately from the one the compile returned.
             EXPECT_NE(pReflection2, nullptr);
             return std::vector<ExpectedValue>{D(pVSCode, uVSSize), I((INT)uVSSize), B(true), H("reflection 2")};
         }},
        {REC_CALL_BEGIN, 63, [&] {
             // One reflection for one stage. The record's second value, the list of reflections,
             // is matched by type alone, since its bytes are not known here.
             const INT anStages[1] = {1};
             bool      b = p->ReflectShaderConstants(&pVSReflection, anStages, 1, aKeys, 8, aDescs, 8, TestNameToKey,
                                                     &uKeys, &uDescs, &uFloats);
             EXPECT_TRUE(b);
             // Rebuilds the keys in the form the trace gives them: 16 bytes per key, with the
             // 8-byte key first and then two 4-byte numbers. For key 1 its second number lies at
             // 16 + 8 + 4 = 28.
             std::vector<uint8_t> KeyBytes(uKeys * 16);
             for (UINT k = 0; k < uKeys; ++k)
             {
                 memcpy(&KeyBytes[k * 16], &aKeys[k].key, 8);
                 for (int s = 0; s < 2; ++s)
                 {
                     // A pointer into aDescs would differ from run to run, so its index stands in
                     // its place: a pointer to aDescs[3] becomes 3, and a null becomes -1.
                     int32_t n = aKeys[k].params[s] ? (int32_t)(aKeys[k].params[s] - aDescs) : -1;
                     memcpy(&KeyBytes[k * 16 + 8 + 4 * s], &n, 4);
                 }
             }
             return std::vector<ExpectedValue>{I(1), DAny(), D(anStages, 4), B(true), U(8), B(true), U(8), B(true),
                                               B(true), B(true), B(true), B(b), U(uKeys), U(uDescs), U(uFloats),
                                               D(KeyBytes.data(), KeyBytes.size()),
                                               D(aDescs, uDescs * sizeof(ShaderParamDesc))};
         }},
        {REC_CALL, 34, [&] { p->SetVertexShader(300); return std::vector<ExpectedValue>{U(300)}; }},
        {REC_CALL, 35, [&] { p->SetPixelShader(301); return std::vector<ExpectedValue>{U(301)}; }},
        {REC_CALL, 49, [&] { p->SetVertexDeclaration(300); return std::vector<ExpectedValue>{U(300)}; }},
        {REC_CALL, 36, [&] {
             bool b = p->CreateTextureByMem(400, false, 1, 2, 3, 4, 5, 0, 6, &Image, false);
             return std::vector<ExpectedValue>{U(400), B(false), Q(1), Q(2), Q(3), Q(4), Q(5), U(0), Q(6),
                                               D(&ImageBefore, sizeof(CImageData)), D(abyImage, 16), B(false), B(b)};
         }},
        {REC_CALL, 37, [&] {
             // Format and mip count go in and come out through the same pointers. The values going
             // in are saved first, because the record holds them before the result and the values
             // coming out after it.
             const UINT uFormatIn = uDynFormat;
             const BYTE byMipsIn  = byMips;
             bool       b         = p->CreateTextureDynamic(401, &uDynFormat, 4, 4, &byMips);
             return std::vector<ExpectedValue>{U(401), D(&uFormatIn, 4), U(4), U(4), D(&byMipsIn, 1), B(b),
                                               U(uDynFormat), U(byMips)};
         }},
        {REC_CALL, 45, [&] {
             bool b = p->UpdateDynamicTexture(401, DynPixels.data());
             // The call is given no size. The record must hold the whole 4 by 4 texture at 4 bytes
             // a pixel, 64 bytes.
             return std::vector<ExpectedValue>{U(401), D(DynPixels.data(), DynPixels.size()), B(b)};
         }},
        {REC_CALL, 38, [&] {
             bool b = p->CreateTextureRenderTarget(402, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false);
             return std::vector<ExpectedValue>{U(402), U(ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8), U(64), U(64),
                                               B(false), B(false), B(b)};
         }},
        {REC_CALL, 39, [&] {
             bool b = p->CreateTextureINTZ(403, 64, 64);
             return std::vector<ExpectedValue>{U(403), U(64), U(64), B(b)};
         }},
        {REC_CALL, 40, [&] {
             bool b = p->CreateTextureRandom(404, 4, 8);
             return std::vector<ExpectedValue>{U(404), I(4), I(8), B(b)};
         }},
        {REC_CALL, 41, [&] {
             bool b = p->CreateTextureDepthStencil(405, 64, 64);
             return std::vector<ExpectedValue>{U(405), U(64), U(64), B(b)};
         }},
        {REC_CALL, 42, [&] { p->SetTexture(0, 400); return std::vector<ExpectedValue>{U(0), U(400)}; }},
        {REC_CALL, 51, [&] {
             // Opens the first frame. The render target, clear, draw and read-back rows that
             // follow run inside it, until the EndFrame row.
             bool b = p->BeginFrame(0);
             return std::vector<ExpectedValue>{I(0), B(b)};
         }},
        {REC_CALL, 44, [&] {
             // Uses render target 402 and depth texture 405 made above, both 64 by 64.
             bool b = p->SetRenderTarget(402, 405, 0, 0, 0);
             return std::vector<ExpectedValue>{U(402), U(405), U(0), U(0), U(0), B(b)};
         }},
        {REC_CALL, 11, [&] {
             p->Clear(1, 0xFF00FF00u, 1.0f, 3);
             return std::vector<ExpectedValue>{U(1), U(0xFF00FF00u), F(1.0f), U(3)};
         }},
        {REC_CALL, 12, [&] { p->DrawPrimitive(4, 0, 1); return std::vector<ExpectedValue>{U(4), U(0), U(1)}; }},
        {REC_CALL, 13, [&] {
             p->DrawIndexedPrimitive(4, 7, 0, 1);
             return std::vector<ExpectedValue>{U(4), U(7), U(0), U(1)};
         }},
        {REC_CALL, 14, [&] {
             p->DrawPrimitiveInstanced(4, 3, 2, 0, 1);
             return std::vector<ExpectedValue>{U(4), U(3), U(2), U(0), U(1)};
         }},
        {REC_CALL, 15, [&] {
             p->DrawIndexedPrimitiveInstanced(4, 3, 2, 0, -1, 0);
             // The start vertex is signed: -1 must come back as an I32, while the counts around it
             // are U32.
             return std::vector<ExpectedValue>{U(4), U(3), U(2), U(0), I(-1), U(0)};
         }},
        {REC_CALL, 16, [&] { p->DrawViewportPrimitive(); return std::vector<ExpectedValue>{}; }},
        {REC_CALL, 8, [&] {
             bool b = p->SaveRenderTargetToImage(&ReadImage, 0, false);
             EXPECT_TRUE(b);
             // The list is built after the call, so ReadPixels already holds the picture: 64 * 64
             // * 4 = 16384 bytes. The struct is compared with its copy from before the call.
             return std::vector<ExpectedValue>{D(&ReadImageBefore, sizeof(CImageData)), Q(0), B(false), B(b),
                                               D(ReadPixels.data(), ReadPixels.size())};
         }},
        // A borrowed image: the device gives it pixels of its own, which
        // the record holds and the host frees.
        {REC_CALL, 8, [&] {
             CImageData Borrowed = ReadImageBefore;
             Borrowed.bBorrowed  = 1;
             const CImageData Before = Borrowed;
             bool b = p->SaveRenderTargetToImage(&Borrowed, 0, false);
             EXPECT_TRUE(b);
             EXPECT_NE(Borrowed.pPixels, ReadPixels.data());
             // The pixels are copied into the expected values here, before they are freed below.
             std::vector<ExpectedValue> Values{D(&Before, sizeof(CImageData)), Q(0), B(false), B(b),
                                               D(Borrowed.pPixels, ReadPixels.size())};
             // Frees just what the device allocated. Had the call left the host's pointer in
             // place, this would free the storage of ReadPixels.
             if (Borrowed.pPixels != ReadPixels.data())
                 FreeRenderDeviceMemoryDX(Borrowed.pPixels);
             return Values;
         }},
        {REC_EXPORT, EXPORT_GET_STATS, [&] {
             // The export gets the captured device itself, which is how its record lands in the
             // same trace as the slots.
             bool b = GetRenderDeviceStatsDX(p, &Stats);
             EXPECT_TRUE(b);
             return std::vector<ExpectedValue>{U(sizeof(Stats)), B(b), D(&Stats, sizeof(Stats))};
         }},
        {REC_CALL, 52, [&] { p->EndFrame(); return std::vector<ExpectedValue>{}; }},
        {REC_CALL, 46, [&] { p->NoOperation(); return std::vector<ExpectedValue>{}; }},
        {REC_CALL, 61, [&] {
             char szAsm[64] = "";
             bool b         = p->AssembleShader(1, 2, 3, 4, 5, 6, 7, szAsm, sizeof(szAsm));
             return std::vector<ExpectedValue>{Q(1), Q(2), Q(3), Q(4), Q(5), Q(6), Q(7), B(true), U(64), B(b),
                                               S(szAsm)};
         }},
        {REC_CALL, 64, [&] { return std::vector<ExpectedValue>{B(p->IsDLSSAvailable())}; }},
        {REC_CALL, 65, [&] { return std::vector<ExpectedValue>{B(p->CreateDLSS())}; }},
        {REC_CALL, 66, [&] {
             bool b = p->QueryOptimalSettings(64, 64, &uRenderW, &uRenderH, 0, 1);
             // Width and height hold a meaningful answer only on success. Where the query fails,
             // two nulls take their place, so the row fits a device with or without the feature.
             return std::vector<ExpectedValue>{U(64), U(64), B(true), B(true), Q(0), I(1), B(b),
                                               b ? U(uRenderW) : N(), b ? U(uRenderH) : N()};
         }},
        {REC_CALL, 67, [&] {
             bool b = p->CreateDLSSFeature(32, 32, 64, 64, 1);
             return std::vector<ExpectedValue>{U(32), U(32), U(64), U(64), I(1), B(b)};
         }},
        {REC_CALL, 68, [&] {
             p->BeginFrame(1); // the evaluation is the frame's work: inside a frame
             // The record of BeginFrame comes first in the trace, ahead of this one, and has no
             // row of its own. The comparison below steps over it.
             bool b = p->EvaluateDLSS(0, 402, 400, 0, 403, 0, true, 0.5f, 0.25f, -0.25f, 32, 32, 1.0f);
             return std::vector<ExpectedValue>{Q(0), U(402), U(400), U(0), U(403), U(0), B(true), F(0.5f), F(0.25f),
                                               F(-0.25f), U(32), U(32), F(1.0f), B(b)};
         }},
        {REC_CALL, 69, [&] { p->ReleaseDLSSFeature(); return std::vector<ExpectedValue>{}; }},
        {REC_CALL, 70, [&] { p->ReleaseDLSS(); return std::vector<ExpectedValue>{}; }},
        {REC_CALL_BEGIN, 7, [&] {
             bool b = p->ResetDevice();
             // ResetDevice takes no arguments, yet its record holds the window's size before the
             // result, as the one for CreateDevice does.
             return std::vector<ExpectedValue>{U(64), U(64), B(b)};
         }},
        {REC_CALL, 59, [&] { p->ReleaseShaderReflection(pReflection2); return std::vector<ExpectedValue>{H("reflection 2")}; }},
        {REC_CALL, 59, [&] { p->ReleaseShaderReflection(pVSReflection); return std::vector<ExpectedValue>{H("vs reflection")}; }},
        {REC_CALL, 60, [&] { p->ReleaseShaderBlob(pVSBlob); return std::vector<ExpectedValue>{H("vs blob")}; }},
        {REC_CALL, 60, [&] { p->ReleaseShaderBlob(pPSBlob); return std::vector<ExpectedValue>{H("ps blob")}; }},
        {REC_CALL, 22, [&] { p->ReleaseVertexBuffer(200); return std::vector<ExpectedValue>{U(200)}; }},
        {REC_CALL, 23, [&] { p->ReleaseIndexBuffer(210); return std::vector<ExpectedValue>{U(210)}; }},
        {REC_CALL, 32, [&] { p->ReleaseVertexShader(300); return std::vector<ExpectedValue>{U(300)}; }},
        {REC_CALL, 33, [&] { p->ReleasePixelShader(301); return std::vector<ExpectedValue>{U(301)}; }},
        {REC_CALL, 43, [&] { p->ReleaseTexture(400); return std::vector<ExpectedValue>{U(400)}; }},
        {REC_CALL, 48, [&] { p->ReleaseVertexDeclaration(300); return std::vector<ExpectedValue>{U(300)}; }},
        {REC_CALL_BEGIN, 6, [&] { bool b = p->DestroyDevice(); return std::vector<ExpectedValue>{B(b)}; }},
        {REC_CALL_BEGIN, 4, [&] { p->UnInit(); return std::vector<ExpectedValue>{}; }},
        {REC_EXPORT, EXPORT_DESTROY_DEVICE, [&] { DestroyRenderDeviceDX(p); return std::vector<ExpectedValue>{}; }},
    };

    // Every slot (0: the destruction, by its export) and both exports.
    std::set<unsigned> Slots, Exports;
    // Sets, because some slots have several rows: slot 20 has three and still counts once. The
    // rows cover slots 1 to 70, and slot 0 is the one added in the check.
    for (const SlotRow& rRow : Rows)
        (rRow.byKind == REC_EXPORT ? Exports : Slots).insert(rRow.uSlot);
    EXPECT_EQ(Slots.size() + 1, (size_t)KO_RENDER_DEVICE_SLOT_COUNT);
    EXPECT_EQ(Exports.size(), 2u);

    std::vector<std::vector<ExpectedValue>> Expected;
    // Runs the whole table before the trace is read. The last row destroys the device, so p must
    // not be used after this loop.
    for (const SlotRow& rRow : Rows)
        Expected.push_back(rRow.Call());

    // These bytes serve twice, for the comparison and for the replay, and have to stay in place
    // until the replay has run.
    std::vector<uint8_t>      Trace = ReadWholeFile("slots.trace");
    std::vector<CapturedCall> Calls;
    std::string               Error;
    ASSERT_TRUE(ReadCalls(Trace, Calls, Error)) << Error;
    // BeginFrame(1) is made inside the EvaluateDLSS row.
    ASSERT_EQ(Calls.size(), Rows.size() + 1);
    // Kept across all rows, so that releasing "vs blob" must name the very handle the compile row
    // returned under that name.
    std::map<std::string, uint64_t> Handles;
    size_t                          c = 0;
    // Two indexes: r counts rows and c counts calls in the trace. They are equal up to the
    // EvaluateDLSS row; there c moves on by one more and stays one ahead to the end.
    for (size_t r = 0; r < Rows.size(); ++r, ++c)
    {
        if (Rows[r].uSlot == 68 && Rows[r].byKind == REC_CALL)
            ++c; // its BeginFrame
        const CapturedCall& rCall = Calls[c];
        EXPECT_EQ(rCall.byKind, Rows[r].byKind) << "row " << r << ", slot " << Rows[r].uSlot;
        EXPECT_EQ(rCall.bySlot, Rows[r].uSlot) << "row " << r;
        EXPECT_EQ(MatchValues(rCall.Values, Expected[r], Handles), "")
            << "row " << r << ", " << DescribeRecord(rCall.byKind, rCall.bySlot);
        // What the device called back, nested where it happened.
        if (Rows[r].uSlot == 5 && Rows[r].byKind == REC_CALL_BEGIN)
        {
            // What the notify received while the device was being created, in order. Call 39 is a
            // CreateTextureINTZ made on the device from inside a notification, which is why it is
            // listed here and not as a call of its own.
            EXPECT_EQ(rCall.Nested, (std::vector<std::string>{"notify 2", "call 39", "notify 6", "notify 1",
                                                              "notify 3"}));
        }
        // Both compile rows use slot 62. The 21 values pick out the one with a loader, whose
        // single include gives a single callback.
        if (Rows[r].uSlot == 62 && Expected[r].size() == 21)
        {
            EXPECT_EQ(rCall.Nested, (std::vector<std::string>{"callback 0"}));
        }
        if (Rows[r].uSlot == 63)
        {
            EXPECT_EQ(rCall.Nested.size(), (size_t)uKeys) << "one name-to-key call per constant";
        }
    }

    // The same trace replayed on a new device answers as the first did; the
    // refused buffer is refused again.
    ko_replay::ReplayOptions Options;
    // With this set the replay compares the answers it gets with those recorded, and the checks
    // below read the count of differences.
    Options.bCompare = true;
    CTestReplayPlatform  Platform;
    ko_replay::CReplayer Replayer(Trace.data(), Trace.size(), Options, &Platform);
    CRenderDeviceDX*     pReplayDevice = CreateRenderDeviceDX();
    ASSERT_NE(pReplayDevice, nullptr);
    ko_replay::ReplayResult Result = Replayer.Run(pReplayDevice);
    EXPECT_TRUE(Result.bOk) << Result.Error;
    EXPECT_EQ(Result.uDifferences, 0u) << Result.FirstDifference;
    // The trace begins two frames: the one of the BeginFrame row and the one begun inside the
    // EvaluateDLSS row.
    EXPECT_EQ(Result.uFrames, 2u);
}
