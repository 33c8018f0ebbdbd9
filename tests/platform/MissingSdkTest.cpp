// Without the June 2010 runtime the library still loads; each operation that
// needs a missing library says so in the log and fails. The ctest entry
// "platform_without_sdk" runs this binary with those DLLs disabled in Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness/LogFiles.h"
#include "harness/TestDevice.h"
#include "platform/Platform.h"

namespace
{

// Only the first character of KO_EXPECT_NO_SDK counts: "1" and "10" both give true, "0" and "yes"
// give false. An unset variable comes back as null and also gives false, so an ordinary run skips
// the test below.
bool SdkDisabled()
{
    const char* pszValue = std::getenv("KO_EXPECT_NO_SDK");
    return pszValue && pszValue[0] == '1';
}

} // namespace

TEST(MissingSdk, EachOperationLogsTheMissingLibraryAndFails)
{
    if (!SdkDisabled())
        GTEST_SKIP() << "runs only with the SDK libraries disabled (ctest platform_without_sdk)";
    KO_REQUIRE_D3D();

    {
        // The inner block destroys the device before the log is read and searched below.
        ko_test::CTestDevice Device;

        const char szSource[] = "float4 main() : SV_Target { return float4(1, 0, 0, 1); }";
        ID3D10Blob* pBlob = nullptr;
        const void* pCode = nullptr;
        UINT uSize = 0;
        ID3D11ShaderReflection* pReflection = nullptr;
        char szErrors[64] = "untouched";
        EXPECT_FALSE(Device->CompileShader(szSource, sizeof(szSource) - 1, nullptr, nullptr, "main", "ps_4_0", 0,
                                           &pBlob, &pCode, &uSize, &pReflection, szErrors, sizeof(szErrors)));
        EXPECT_EQ(pBlob, nullptr);
        EXPECT_EQ(pReflection, nullptr);

        static const BYTE abyNotShader[16] = {};
        ID3D11ShaderReflection* pReflected = nullptr;
        // ReflectShader has no result to test, so the failure shows in the out pointer staying
        // null and in the log text.
        Device->ReflectShader(abyNotShader, sizeof(abyNotShader), &pReflected);
        EXPECT_EQ(pReflected, nullptr);

        // The half floats 1.0 and 2.0: valid input, so a null result comes from the missing
        // library and not from the values.
        WORD awHalf[2] = {0x3C00, 0x4000};
        float afOut[2] = {-1.0f, -1.0f};
        EXPECT_EQ(ko_graph_dx11::Platform().pfnD3DXFloat16To32Array(afOut, awHalf, 2), nullptr);
    }

    std::string sLog = ko_test::ReadNewestDeviceLog();
    EXPECT_NE(sLog.find("<ERROR:"), std::string::npos) << sLog;
    const char* const apszMissing[] = {"D3DX11CompileFromMemory from d3dx11_43.dll",
                                       "D3DReflect from d3dcompiler_43.dll",
                                       "D3DXFloat16To32Array from d3dx10_43.dll"};
    for (const char* pszMissing : apszMissing)
    {
        std::string sText = std::string("Can't load ") + pszMissing +
                            ": the DirectX runtime of June 2010 is not installed.\n";
        size_t uAt = sLog.find(sText);
        // This has to stop the test, because the line search below needs a real position.
        ASSERT_NE(uAt, std::string::npos) << sText << sLog;
        // The search runs back from the message to the end of the line before it. A message on the
        // first line finds no line break, so its line starts at 0. The part in front of the
        // message must hold the ERROR mark, which ties the mark to this message and not to some
        // other line.
        size_t uLineStart = sLog.rfind('\n', uAt);
        uLineStart = uLineStart == std::string::npos ? 0 : uLineStart + 1;
        EXPECT_NE(sLog.substr(uLineStart, uAt - uLineStart).find("<ERROR:"), std::string::npos)
            << "not an ERROR line: " << sText;
    }
}
