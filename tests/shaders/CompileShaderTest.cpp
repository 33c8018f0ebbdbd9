// HLSL compilation through the device: profiles, includes, error text, and
// the small slots that refuse or release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ShaderTestKit.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"
#include "platform/Platform.h"
#include "shaders/HlslInclude.h"

using ko_graph_dx11::g_HlslInclude;
using ko_graph_dx11::PlatformFunctions;

namespace
{

// The version word of a shader description: program type, then model.
UINT ProgramType(UINT uVersion) { return uVersion >> 16; }
// Bits 4 to 7 hold the major model and bits 0 to 3 the minor. A vs_4_0 shader reports 0x00010040:
// program type 1, major 4, minor 0.
UINT ModelMajor(UINT uVersion) { return (uVersion >> 4) & 0xF; }
UINT ModelMinor(UINT uVersion) { return uVersion & 0xF; }
// Both values match the program types Direct3D puts in the high half of the version word, so
// ProgramType's result compares with them directly.
const UINT s_uPixelProgram  = 0;
const UINT s_uVertexProgram = 1;

// Takes no vertex input, so a point can be drawn without a vertex buffer or input layout. The
// position is the centre of clip space. The colour is opaque black, so any other colour in a
// read-back comes from the pixel stage.
const char* const s_pszPointVS =
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main()\n"
    "{\n"
    "    VOut o;\n"
    "    o.vPos   = float4(0.0, 0.0, 0.5, 1.0);\n"
    "    o.vColor = float4(0.0, 0.0, 0.0, 1.0);\n"
    "    return o;\n"
    "}\n";

const char* const s_pszSolidPS = "float4 main() : SV_Target { return float4(1.0, 0.0, 1.0, 1.0); }\n";
// The stray "+* ;" is a syntax error whatever the profile, so the compiler has to produce error
// text.
const char* const s_pszBrokenPS = "float4 main() : SV_Target\n{\n    return float4(1.0, 0.0, 1.0, 1.0) +* ;\n}\n";

// What the device handed the compiler in the last call.
struct CompileCall
{
    // Counts calls since the last CCompileSpy was constructed, so 0 proves that the compiler was
    // never reached.
    int         nCalls;
    std::string strProfile;
    std::string strFileName;
    UINT        uFlags1;
    UINT        uFlags2;
    // True only when the handler passed is g_HlslInclude itself, not merely some handler.
    bool        bInclude;
    bool        bPump;
};
// Global because the compiler entry is a plain function pointer and gives SpyCompile no place for
// a context.
CompileCall s_LastCall;

// Records the arguments, then runs the real compiler so that results and error text stay genuine.
// The forward goes through the production table, because the overridden entry is this function and
// would call itself without end.
HRESULT WINAPI SpyCompile(LPCSTR pSrcData, SIZE_T uSrcDataLen, LPCSTR pFileName, const D3D_SHADER_MACRO* pDefines,
                          ID3DInclude* pInclude, LPCSTR pFunctionName, LPCSTR pProfile, UINT uFlags1, UINT uFlags2,
                          ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader, ID3D10Blob** ppErrorMsgs,
                          HRESULT* pHResult)
{
    ++s_LastCall.nCalls;
    // Copied into a string, so the record doesn't depend on the caller's buffer after the call. A
    // null pointer becomes "(null)", which keeps it apart from an empty profile.
    s_LastCall.strProfile  = pProfile ? pProfile : "(null)";
    s_LastCall.strFileName = pFileName ? pFileName : "(null)";
    s_LastCall.uFlags1     = uFlags1;
    s_LastCall.uFlags2     = uFlags2;
    s_LastCall.bInclude    = pInclude == &g_HlslInclude;
    s_LastCall.bPump       = pPump != nullptr;
    return ko_graph_dx11::ProductionPlatform().pfnD3DX11CompileFromMemory(
        pSrcData, uSrcDataLen, pFileName, pDefines, pInclude, pFunctionName, pProfile, uFlags1, uFlags2, pPump,
        ppShader, ppErrorMsgs, pHResult);
}

// Leaves the output pointer unwritten, so whatever the caller's place holds afterwards is the
// device's doing.
HRESULT WINAPI FailingReflect(LPCVOID, SIZE_T, REFIID, void**)
{
    return E_FAIL;
}

// Replaces the compiler by the spy for the scope, and optionally the reflector.
class CCompileSpy
{
public:
    // The override goes in first, then the record is cleared. Each new spy therefore starts
    // counting at 0, and the replacement lasts as long as m_Override lives.
    explicit CCompileSpy(bool bFailReflection = false) : m_Override(Functions(bFailReflection))
    {
        s_LastCall = CompileCall();
    }

private:
    // Static because it runs in the initializer list, before m_Override exists. It starts from the
    // full production table, so entries that aren't replaced keep working.
    static PlatformFunctions Functions(bool bFailReflection)
    {
        PlatformFunctions Functions        = ko_graph_dx11::ProductionPlatform();
        Functions.pfnD3DX11CompileFromMemory = &SpyCompile;
        if (bFailReflection)
            Functions.pfnD3DReflect = &FailingReflect;
        return Functions;
    }
    ko_graph_dx11::CPlatformOverride m_Override;
};

// Host include loaders.
std::string s_strAskedFor;
// An array rather than a pointer, so that sizeof gives the text's length plus its terminator; the
// loaders subtract that 1. Static storage keeps the text valid after a loader returns.
const char  s_szColourHeader[] = "#define INCLUDED_COLOUR float4(0.0, 1.0, 0.0, 1.0)\n";

// Answers any name with the same header and notes the name, so a test can check what the include
// directive asked for.
bool ServeColourHeader(const char* pszFileName, const void** ppData, UINT* puBytes)
{
    s_strAskedFor = pszFileName;
    *ppData       = s_szColourHeader;
    *puBytes      = sizeof(s_szColourHeader) - 1;
    return true;
}

// Fails, but leaves a complete header in the places as a careless loader might.
bool FailLeavingHeader(const char* pszFileName, const void** ppData, UINT* puBytes)
{
    s_strAskedFor = pszFileName;
    *ppData       = s_szColourHeader;
    *puBytes      = sizeof(s_szColourHeader) - 1;
    return false;
}

// INCLUDED_COLOUR is defined nowhere but in the served header, so this source compiles only if the
// include really delivered its text.
const char* const s_pszIncludingPS =
    "#include \"colour.h\"\n"
    "float4 main() : SV_Target { return INCLUDED_COLOUR; }\n";

} // namespace

TEST(CompileShader, OldProfilesBuildShaderModel4Objects)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    struct
    {
        const char* pszSource;
        const char* pszProfile;
        UINT        uType;
    } aCases[] = {
        {s_pszPointVS, "vs_3_0", s_uVertexProgram},
        {s_pszSolidPS, "ps_2_0", s_uPixelProgram},
        {s_pszSolidPS, "ps_5_0", s_uPixelProgram},
    };
    UINT uResId = 0;
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszProfile);
        ++uResId;
        ko_test::CCompiledShader Shader(*Device, rCase.pszSource, rCase.pszProfile);
        ASSERT_TRUE(Shader.Ok()) << Shader.Errors();
        // These are assertions, not expectations, because the lines below dereference the
        // reflection and pass the code on.
        ASSERT_NE(Shader.Code(), nullptr);
        ASSERT_GT(Shader.Size(), 0u);
        ASSERT_NE(Shader.Reflection(), nullptr);
        D3D11_SHADER_DESC Desc;
        ASSERT_EQ(Shader.Reflection()->GetDesc(&Desc), S_OK);
        EXPECT_EQ(ProgramType(Desc.Version), rCase.uType);
        EXPECT_EQ(ModelMajor(Desc.Version), 4u);
        EXPECT_EQ(ModelMinor(Desc.Version), 0u);
        if (rCase.uType == s_uVertexProgram)
            EXPECT_TRUE(Device->CreateVertexShader(Shader.Code(), Shader.Size(), uResId));
        else
            EXPECT_TRUE(Device->CreatePixelShader(Shader.Code(), Shader.Size(), uResId));
        // Just one of the two kinds was created under this ID, so the other release names an ID
        // without a shader of its kind.
        Device->ReleaseVertexShader(uResId);
        Device->ReleasePixelShader(uResId);
    }
}

// Rows cover an older, a newer and an equal model, plus two profiles that can't be rewritten. "cs"
// passes through unchanged, and null arrives as an empty string; a null pointer would have been
// recorded as "(null)".
TEST(CompileShader, HandsTheCompilerTheRewrittenProfileAndFixedArguments)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    struct
    {
        const char* pszSource;
        const char* pszProfile;
        const char* pszExpected;
        bool        bCompiles;
    } aCases[] = {
        {s_pszPointVS, "vs_3_0", "vs_4_0", true},
        {s_pszPointVS, "vs_5_0", "vs_4_0", true},
        {s_pszSolidPS, "ps_2_0", "ps_4_0", true},
        {s_pszSolidPS, "ps_4_0", "ps_4_0", true},
        {s_pszSolidPS, "cs", "cs", false},
        {s_pszSolidPS, nullptr, "", false},
    };
    for (const auto& rCase : aCases)
    {
        // Traces the expected profile, which is set in each row, while pszProfile is null in the
        // last one.
        SCOPED_TRACE(rCase.pszExpected);
        // Must be constructed before the shader and anew for each row, or the count of 1 below
        // would not hold.
        CCompileSpy Spy;
        ko_test::CCompiledShader Shader(*Device, rCase.pszSource, rCase.pszProfile);
        EXPECT_EQ(Shader.Ok(), rCase.bCompiles) << Shader.Errors();
        // Holds for the failing rows too: a bad profile is turned down by the compiler, not by the
        // device beforehand.
        ASSERT_EQ(s_LastCall.nCalls, 1);
        EXPECT_EQ(s_LastCall.strProfile, rCase.pszExpected);
        EXPECT_EQ(s_LastCall.strFileName, "Unknown");
        EXPECT_EQ(s_LastCall.uFlags1, 0x1000u);
        EXPECT_EQ(s_LastCall.uFlags2, 0u);
        EXPECT_TRUE(s_LastCall.bInclude);
        EXPECT_FALSE(s_LastCall.bPump);
    }

    // The host's own flags are kept beside the backwards-compatibility flag.
    CCompileSpy Spy;
    ID3D10Blob* pBlob = nullptr;
    const void* pCode = nullptr;
    UINT        uSize = 0;
    ASSERT_TRUE(Device->CompileShader(s_pszSolidPS, (UINT)strlen(s_pszSolidPS), nullptr, nullptr, "main", "ps_4_0",
                                      D3D10_SHADER_SKIP_OPTIMIZATION | D3D10_SHADER_DEBUG, &pBlob, &pCode, &uSize,
                                      nullptr, nullptr, 0));
    // With SKIP_OPTIMIZATION as 4 and DEBUG as 1, the expected word is 0x1005.
    EXPECT_EQ(s_LastCall.uFlags1, 0x1000u | D3D10_SHADER_SKIP_OPTIMIZATION | D3D10_SHADER_DEBUG);
    // The code pointer points into the blob's own memory, so it is valid only until the blob is
    // released.
    EXPECT_EQ(pCode, pBlob->GetBufferPointer());
    EXPECT_EQ(uSize, (UINT)pBlob->GetBufferSize());
    Device->ReleaseShaderBlob(pBlob);
}

TEST(CompileShader, SourceLengthIsHonouredWithoutTerminator)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    // Valid source followed by bytes the compiler must not see.
    std::string strSource = std::string(s_pszSolidPS) + "this is not HLSL";
    ID3D10Blob* pBlob = nullptr;
    const void* pCode = nullptr;
    UINT        uSize = 0;
    // The length covers just the valid source. If the device measured the string itself, the
    // trailing words would reach the compiler and break the build.
    EXPECT_TRUE(Device->CompileShader(strSource.data(), (UINT)strlen(s_pszSolidPS), nullptr, nullptr, "main",
                                      "ps_4_0", 0, &pBlob, &pCode, &uSize, nullptr, nullptr, 0));
    Device->ReleaseShaderBlob(pBlob);
}

TEST(CompileShader, IncludeIsServedByTheHostLoader)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CPixelTarget Target;
    ASSERT_TRUE(Target.Ok());

    // The name is shared by the tests, so an earlier request for the same header must not satisfy
    // the check below.
    s_strAskedFor.clear();
    ko_test::CCompiledShader PixelShader(*Device, s_pszIncludingPS, "ps_2_0", &ServeColourHeader);
    ASSERT_TRUE(PixelShader.Ok()) << PixelShader.Errors();
    EXPECT_EQ(s_strAskedFor, "colour.h");
    // The loader stays set in the global include object after the call has returned.
    EXPECT_EQ(g_HlslInclude.m_pfnLoader, &ServeColourHeader);

    // The included definition is what the shader draws.
    ko_test::CCompiledShader VertexShader(*Device, s_pszPointVS, "vs_3_0");
    ASSERT_TRUE(VertexShader.Ok()) << VertexShader.Errors();
    // Vertex and pixel shaders are numbered separately, so both can use ID 5.
    ASSERT_TRUE(Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 5));
    ASSERT_TRUE(Device->CreatePixelShader(PixelShader.Code(), PixelShader.Size(), 5));
    Device->SetVertexShader(5);
    Device->SetPixelShader(5);
    ko_test::DrawPoint();
    // Opaque green, as alpha, red, green, blue. The vertex shader outputs black, so the green can
    // only come from the header's definition.
    KO_CHECK_COLOR(Target.Pixel(), 0xFF00FF00u, 2);

    Device->ReleaseVertexShader(5);
    Device->ReleasePixelShader(5);
}

TEST(CompileShader, FailingLoaderStopsTheCompilation)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    s_strAskedFor.clear();
    // The loader leaves a usable header behind: only its false may count.
    ko_test::CCompiledShader Shader(*Device, s_pszIncludingPS, "ps_4_0", &FailLeavingHeader);
    EXPECT_FALSE(Shader.Ok());
    EXPECT_EQ(s_strAskedFor, "colour.h");
    // The failure has to come with a message, not just a false result.
    EXPECT_NE(Shader.Errors()[0], '\0');
    EXPECT_EQ(Shader.Code(), nullptr);

    // Without any loader an include fails the same way.
    ko_test::CCompiledShader NoLoader(*Device, s_pszIncludingPS, "ps_4_0", nullptr);
    EXPECT_FALSE(NoLoader.Ok());
}

// Calls the include handler directly, with no device or compiler, to pin down what it leaves in
// the output places on success and on failure.
TEST(HlslInclude, OpenReportsTheLoadersAnswer)
{
    ko_graph_dx11::HlslInclude Include;
    // A non-null pointer and a non-zero size make it visible that a failing Open clears both
    // places.
    const void* pData  = &Include; // anything but null
    UINT        uBytes = 77;
    EXPECT_EQ(Include.Open(D3D_INCLUDE_LOCAL, "colour.h", nullptr, &pData, &uBytes), E_FAIL); // no loader
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(uBytes, 0u);

    Include.m_pfnLoader = &FailLeavingHeader;
    // The first Open zeroed both places, so they are filled again; otherwise the checks below
    // would pass without Open doing anything.
    pData  = &Include;
    uBytes = 77;
    EXPECT_EQ(Include.Open(D3D_INCLUDE_SYSTEM, "colour.h", nullptr, &pData, &uBytes), E_FAIL);
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(uBytes, 0u);

    Include.m_pfnLoader = &ServeColourHeader;
    EXPECT_EQ(Include.Open(D3D_INCLUDE_LOCAL, "colour.h", nullptr, &pData, &uBytes), S_OK);
    // Open hands on the loader's own pointer without copying the text, so a loader's memory must
    // outlive the call.
    EXPECT_EQ(pData, s_szColourHeader);
    EXPECT_EQ(uBytes, sizeof(s_szColourHeader) - 1);
    EXPECT_EQ(Include.Close(pData), S_OK);

    // A name too long for the copy is refused rather than cut short.
    std::string strLong(400, 'a');
    // ServeColourHeader is still installed and accepts any name, so this failure can only come
    // from Open's own length check.
    EXPECT_EQ(Include.Open(D3D_INCLUDE_LOCAL, strLong.c_str(), nullptr, &pData, &uBytes), E_FAIL);
}

// Takes the complete message once, then compiles the same source into small buffers and compares
// each result with the matching prefix.
TEST(CompileShader, ErrorTextIsCutToTheHostBuffer)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Full(*Device, s_pszBrokenPS, "ps_4_0");
    ASSERT_FALSE(Full.Ok());
    const std::string strMessage = Full.Errors();
    // The largest buffer in the loop is 20 bytes, so a message longer than that is cut in every
    // round.
    ASSERT_GT(strMessage.size(), 20u);
    // The device passes "Unknown" as the file name, and its presence shows that the text is the
    // compiler's own.
    EXPECT_NE(strMessage.find("Unknown"), std::string::npos) << strMessage;

    // The size includes the terminator: 8 leaves room for 7 characters, and 1 leaves room for the
    // terminator alone, giving an empty string.
    for (UINT uSize : {1u, 2u, 8u, 20u})
    {
        SCOPED_TRACE(uSize);
        char        szBuffer[64];
        ID3D10Blob* pBlob = nullptr;
        const void* pCode = nullptr;
        UINT        uCodeSize = 0;
        // The fill exposes both a missing terminator and any write past the stated size.
        memset(szBuffer, 'X', sizeof(szBuffer));
        EXPECT_FALSE(Device->CompileShader(s_pszBrokenPS, (UINT)strlen(s_pszBrokenPS), nullptr, nullptr, "main",
                                           "ps_4_0", 0, &pBlob, &pCode, &uCodeSize, nullptr, szBuffer, uSize));
        EXPECT_EQ(std::string(szBuffer), strMessage.substr(0, uSize - 1));
        for (UINT i = uSize; i < sizeof(szBuffer); ++i)
            ASSERT_EQ(szBuffer[i], 'X') << "written past the buffer at " << i;
        EXPECT_EQ(pBlob, nullptr);
    }

    // A buffer of size 0 is never written; no buffer at all is fine.
    char        szBuffer[16];
    ID3D10Blob* pBlob = nullptr;
    const void* pCode = nullptr;
    UINT        uCodeSize = 0;
    memset(szBuffer, 'X', sizeof(szBuffer));
    EXPECT_FALSE(Device->CompileShader(s_pszBrokenPS, (UINT)strlen(s_pszBrokenPS), nullptr, nullptr, "main",
                                       "ps_4_0", 0, &pBlob, &pCode, &uCodeSize, nullptr, szBuffer, 0));
    EXPECT_EQ(szBuffer[0], 'X');
    EXPECT_FALSE(Device->CompileShader(s_pszBrokenPS, (UINT)strlen(s_pszBrokenPS), nullptr, nullptr, "main",
                                       "ps_4_0", 0, &pBlob, &pCode, &uCodeSize, nullptr, nullptr, 16));
}

// Each call leaves out one requirement: the code place, the size place, the source, then the blob
// place.
TEST(CompileShader, MissingPlacesOrSourceRefuseBeforeCompiling)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    CCompileSpy Spy;
    ID3D10Blob* pBlob = nullptr;
    const void* pCode = nullptr;
    UINT        uSize = 0;
    const UINT  uLength = (UINT)strlen(s_pszSolidPS);

    // Differs from the loader passed in the calls, so the check after them shows that a refused
    // call doesn't even replace the loader.
    g_HlslInclude.m_pfnLoader = &ServeColourHeader;
    EXPECT_FALSE(Device->CompileShader(s_pszSolidPS, uLength, nullptr, &FailLeavingHeader, "main", "ps_4_0", 0,
                                       &pBlob, nullptr, &uSize, nullptr, nullptr, 0));
    EXPECT_FALSE(Device->CompileShader(s_pszSolidPS, uLength, nullptr, &FailLeavingHeader, "main", "ps_4_0", 0,
                                       &pBlob, &pCode, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(Device->CompileShader(nullptr, uLength, nullptr, &FailLeavingHeader, "main", "ps_4_0", 0, &pBlob,
                                       &pCode, &uSize, nullptr, nullptr, 0));
    EXPECT_FALSE(Device->CompileShader(s_pszSolidPS, uLength, nullptr, &FailLeavingHeader, "main", "ps_4_0", 0,
                                       nullptr, &pCode, &uSize, nullptr, nullptr, 0));
    EXPECT_EQ(s_LastCall.nCalls, 0);
    EXPECT_EQ(g_HlslInclude.m_pfnLoader, &ServeColourHeader);
    EXPECT_EQ(pBlob, nullptr);
    EXPECT_EQ(pCode, nullptr);
}

// Reflection is an extra: when it fails, the compiled code is still returned and the caller's
// reflection place keeps its old value.
TEST(CompileShader, FailedReflectionStillSucceeds)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    CCompileSpy Spy(true);
    ID3D10Blob*             pBlob       = nullptr;
    const void*             pCode       = nullptr;
    UINT                    uSize       = 0;
    // Only a marker address, compared and never dereferenced. Starting from null could not tell a
    // place left alone from one set to null.
    ID3D11ShaderReflection* pUntouched  = reinterpret_cast<ID3D11ShaderReflection*>(&uSize);
    ID3D11ShaderReflection* pReflection = pUntouched;
    EXPECT_TRUE(Device->CompileShader(s_pszSolidPS, (UINT)strlen(s_pszSolidPS), nullptr, nullptr, "main", "ps_2_0",
                                      0, &pBlob, &pCode, &uSize, &pReflection, nullptr, 0));
    EXPECT_EQ(pReflection, pUntouched);
    ASSERT_NE(pBlob, nullptr);
    EXPECT_EQ(pCode, pBlob->GetBufferPointer());
    EXPECT_EQ(uSize, (UINT)pBlob->GetBufferSize());
    Device->ReleaseShaderBlob(pBlob);
}

TEST(ReflectShader, ReflectsBytecodeAndLeavesThePlaceOnFailure)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Shader(*Device, s_pszPointVS, "vs_4_0");
    ASSERT_TRUE(Shader.Ok()) << Shader.Errors();

    ID3D11ShaderReflection* pReflection = nullptr;
    Device->ReflectShader(Shader.Code(), (INT)Shader.Size(), &pReflection);
    ASSERT_NE(pReflection, nullptr);
    D3D11_SHADER_DESC Desc;
    ASSERT_EQ(pReflection->GetDesc(&Desc), S_OK);
    EXPECT_EQ(ProgramType(Desc.Version), (UINT)s_uVertexProgram);
    // One output for SV_Position and one for COLOR0.
    EXPECT_EQ(Desc.OutputParameters, 2u);

    // Slots 59 and 60 each give back exactly one reference.
    pReflection->AddRef();
    pReflection->AddRef();
    // Starting from 3 references, one from ReflectShader and two added, the two releases leave 1.
    // The blob slot is given a reflection here and must release it just the same.
    Device->ReleaseShaderBlob(pReflection);
    Device->ReleaseShaderReflection(pReflection);
    EXPECT_EQ(ko_test::RefCount(pReflection), 1u);
    // Drops the last reference. The pointer dangles from here until it is reassigned below.
    Device->ReleaseShaderReflection(pReflection);
    Device->ReleaseShaderReflection(nullptr);
    Device->ReleaseShaderBlob(nullptr);

    const char              szJunk[]   = "not a shader at all, just text of some length";
    ID3D11ShaderReflection* pUntouched = reinterpret_cast<ID3D11ShaderReflection*>(&Desc);
    // Set once for the three failing calls: text that isn't bytecode, a negative size and a null
    // source must each leave it as it is.
    pReflection = pUntouched;
    Device->ReflectShader(szJunk, (INT)sizeof(szJunk), &pReflection);
    EXPECT_EQ(pReflection, pUntouched);
    Device->ReflectShader(Shader.Code(), -1, &pReflection);
    EXPECT_EQ(pReflection, pUntouched);
    Device->ReflectShader(nullptr, 16, &pReflection);
    EXPECT_EQ(pReflection, pUntouched);
    // There is no result to check; the call passes by returning without writing through the null
    // place.
    Device->ReflectShader(Shader.Code(), (INT)Shader.Size(), nullptr);
}

// Needs no Direct3D, as the device object is only constructed and the refusal is a fixed text.
TEST(AssembleShader, RefusesWithItsText)
{
    ko_graph_dx11::CRenderDeviceD3D11 Device;
    char szBuffer[16];
    memset(szBuffer, 'X', sizeof(szBuffer));
    // Ten bytes hold nine characters and the terminator, so the text ends at "DirectX 1" and bytes
    // 10 to 15 keep their fill.
    EXPECT_FALSE(Device.AssembleShader(1, 2, 3, 4, 5, 6, 7, szBuffer, 10));
    EXPECT_STREQ(szBuffer, "DirectX 1");
    for (size_t i = 10; i < sizeof(szBuffer); ++i)
        EXPECT_EQ(szBuffer[i], 'X');

    char szLarge[128];
    EXPECT_FALSE(Device.AssembleShader(0, 0, 0, 0, 0, 0, 0, szLarge, sizeof(szLarge)));
    EXPECT_STREQ(szLarge, "DirectX 11 do not support D3DXAssembleShader.\n");

    // Filled again because the first call left text here, and the check needs a known byte to show
    // that size 0 writes nothing, not even a terminator.
    memset(szBuffer, 'X', sizeof(szBuffer));
    EXPECT_FALSE(Device.AssembleShader(0, 0, 0, 0, 0, 0, 0, szBuffer, 0));
    EXPECT_EQ(szBuffer[0], 'X');
    EXPECT_FALSE(Device.AssembleShader(0, 0, 0, 0, 0, 0, 0, nullptr, 10));
}
