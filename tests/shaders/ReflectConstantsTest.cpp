// The flat table of constants and textures that ReflectShaderConstants builds
// from real reflections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ShaderTestKit.h"
#include "harness/TestDevice.h"

namespace
{

// Compiles small HLSL sources, passes their reflections to ReflectShaderConstants and checks the
// keys, descriptions and three counts it writes. CParamTable owns the output arrays and fills them
// with a byte pattern beforehand, so a test can tell a written field from one left alone. NameKey
// is handed over as the hash callback and is used again by Find, so lookups by name depend on both
// sides hashing alike. Stage codes go in as 1 for vertex and 2 for pixel, and come out as 0 and 1,
// which also index a key's params.
unsigned long long NameKey(const char* pszName)
{
    unsigned long long uHash = 1469598103934665603ull; // FNV-1a
    // The cast keeps a char above 0x7F from being sign-extended into the upper bits of the hash.
    // The multiplication is meant to wrap at 64 bits, which is defined for unsigned types.
    for (; *pszName; ++pszName)
        uHash = (uHash ^ (unsigned char)*pszName) * 1099511628211ull;
    return uHash;
}

// Four bytes of the same 0xA5 that memset writes below, so a UINT field the call left alone reads
// back as exactly this value.
const UINT s_uUntouched = 0xA5A5A5A5u;

// Host arrays pre-filled with a pattern, and the three counts.
struct CParamTable
{
    // Capacities count records, not bytes. The tests about full tables pass small values; the
    // default of 32 leaves ample room for the shaders here.
    explicit CParamTable(UINT uKeyCapacity = 32, UINT uDescCapacity = 32)
        : Keys(uKeyCapacity), Descs(uDescCapacity)
    {
        memset(Keys.data(), 0xA5, Keys.size() * sizeof(ShaderParamKey));
        memset(Descs.data(), 0xA5, Descs.size() * sizeof(ShaderParamDesc));
    }

    // Takes the lists by value so that a test can write them as braced lists. Both must have the
    // same length, because the count passed on comes from Reflections alone.
    bool Reflect(ko_graph_dx11::CRenderDeviceD3D11& rDevice, std::vector<ID3D11ShaderReflection*> Reflections,
                 std::vector<INT> Stages)
    {
        // The counts start at the pattern rather than 0, so a count of 0 after the call proves
        // that the call wrote it.
        uKeys = uDescs = uFloats = s_uUntouched;
        return rDevice.ReflectShaderConstants(Reflections.data(), Stages.data(), (INT)Reflections.size(),
                                              Keys.data(), (UINT)Keys.size(), Descs.data(), (UINT)Descs.size(),
                                              &NameKey, &uKeys, &uDescs, &uFloats);
    }

    // Returns the first key with the name's hash, or null. The pointer refers into Keys and is
    // valid as long as that vector is neither resized nor destroyed.
    const ShaderParamKey* Find(const char* pszName) const
    {
        // The second bound matters when uKeys still holds the pattern value, which is far beyond
        // the end of the array.
        for (UINT i = 0; i < uKeys && i < Keys.size(); ++i)
            if (Keys[i].key == NameKey(pszName))
                return &Keys[i];
        return nullptr;
    }

    // Compares raw bytes, padding included, with freshly patterned arrays of the same size, so a
    // stray write outside the named fields shows up too.
    bool Untouched() const
    {
        std::vector<ShaderParamKey>  CleanKeys(Keys.size());
        std::vector<ShaderParamDesc> CleanDescs(Descs.size());
        memset(CleanKeys.data(), 0xA5, CleanKeys.size() * sizeof(ShaderParamKey));
        memset(CleanDescs.data(), 0xA5, CleanDescs.size() * sizeof(ShaderParamDesc));
        return !memcmp(CleanKeys.data(), Keys.data(), Keys.size() * sizeof(ShaderParamKey)) &&
               !memcmp(CleanDescs.data(), Descs.data(), Descs.size() * sizeof(ShaderParamDesc));
    }

    std::vector<ShaderParamKey>  Keys;
    std::vector<ShaderParamDesc> Descs;
    UINT                         uKeys   = 0;
    UINT                         uDescs  = 0;
    // Total of float registers over the reflections of one call: a float4x4 adds 4 and a single
    // float adds 1.
    UINT                         uFloats = 0;
};

// Every field of a description, in the order of the record.
struct ExpectedDesc
{
    const char* pszName;
    // Here stage is 0 for vertex and 1 for pixel. The kinds the tests meet are 0 bool, 1 int, 2
    // float and 3 texture. startRegister is the place in the shader's own constants, while offset
    // is the packed position in the table's output.
    UINT        stage, offset, kind, startRegister, registerCount;
    // size is in bytes: 64 for a float4x4, 4 for a float, and 4 for a texture as well.
    WORD        rows, columns, elements, members, size;
};

// Flattens both records into UINT arrays, which widens the WORD fields, and compares them index by
// index. The two arrays and the list of names must keep the same order, or a failure is reported
// under the wrong field.
void ExpectDesc(const ShaderParamDesc& rDesc, const ExpectedDesc& rExpected)
{
    SCOPED_TRACE(rExpected.pszName);
    // The record's zero field has no counterpart in ExpectedDesc; the literal 0 in the expected
    // array stands for it.
    const UINT auActual[]   = {rDesc.stage, rDesc.offset, rDesc.kind, rDesc.startRegister, rDesc.registerCount,
                               rDesc.zero, rDesc.rows, rDesc.columns, rDesc.elements, rDesc.members, rDesc.size};
    const UINT auExpected[] = {rExpected.stage, rExpected.offset, rExpected.kind, rExpected.startRegister,
                               rExpected.registerCount, 0, rExpected.rows, rExpected.columns, rExpected.elements,
                               rExpected.members, rExpected.size};
    static const char* const s_apszFields[] = {"stage", "offset", "kind", "startRegister", "registerCount", "zero",
                                               "rows", "columns", "elements", "members", "size"};
    for (size_t i = 0; i < sizeof(auActual) / sizeof(auActual[0]); ++i)
        EXPECT_EQ(auActual[i], auExpected[i]) << s_apszFields[i];
}

// A used float4x4 at byte 64 and a used float at byte 128, behind four unused registers.
const char* const s_pszMatrixPS =
    "float4 vPad0, vPad1, vPad2, vPad3;\n"
    "float4x4 mWorld;\n"
    "float fScale;\n"
    "float4 main() : SV_Target { return mul(float4(1.0, 1.0, 1.0, 1.0), mWorld) + fScale; }\n";

// vShared lands in register 0 and vVertexOnly in register 1. The pixel shader below declares
// vShared at register 0 too, so only the packed offset tells the two uses apart.
const char* const s_pszSharedVS =
    "float4 vShared;\n"
    "float4 vVertexOnly;\n"
    "float4 main() : SV_Position { return vShared + vVertexOnly; }\n";

const char* const s_pszSharedPS =
    "float4 vShared;\n"
    "float4 main() : SV_Target { return vShared; }\n";

// One used constant followed by one the shader never reads.
const char* const s_pszUnusedTailPS =
    "float4 vUsed;\n"
    "float4 vUnused;\n"
    "float4 main() : SV_Target { return vUsed; }\n";

// tDiffuse gets slot 0 by default, while tSkipped is pinned to slot 14 and is sampled, so its
// absence from the table cannot be put down to being unused.
const char* const s_pszTexturesPS =
    "Texture2D tDiffuse;\n"
    "Texture2D tSkipped : register(t14);\n"
    "SamplerState sLinear;\n"
    "float4 main() : SV_Target\n"
    "{\n"
    "    return tDiffuse.Sample(sLinear, float2(0.5, 0.5)) + tSkipped.Sample(sLinear, float2(0.5, 0.5));\n"
    "}\n";

const char* const s_pszSecondTexturePS =
    "Texture2D tDetail;\n"
    "SamplerState sPoint;\n"
    "float4 vTint;\n"
    "float4 main() : SV_Target { return tDetail.Sample(sPoint, float2(0.5, 0.5)) * vTint; }\n";

// Both scalars share the first 16-byte register: bEnable at byte 0 and nCount at byte 4.
const char* const s_pszIntegerPS =
    "bool bEnable;\n"
    "int nCount;\n"
    "float4 main() : SV_Target { return float4(nCount, bEnable, 0.0, 1.0); }\n";

} // namespace

TEST(ReflectShaderConstants, PixelStageMatrixAndScalar)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Shader(*Device, s_pszMatrixPS, "ps_2_0");
    ASSERT_TRUE(Shader.Ok()) << Shader.Errors();

    CParamTable Table;
    ASSERT_TRUE(Table.Reflect(*Device, {Shader.Reflection()}, {2}));
    EXPECT_EQ(Table.uKeys, 2u);
    EXPECT_EQ(Table.uDescs, 2u);
    // Four registers for the matrix and one for the scalar; the unused vPad registers are not
    // counted.
    EXPECT_EQ(Table.uFloats, 5u);

    const ShaderParamKey* pMatrix = Table.Find("mWorld");
    const ShaderParamKey* pScale  = Table.Find("fScale");
    ASSERT_NE(pMatrix, nullptr);
    ASSERT_NE(pScale, nullptr);
    // params[0] is the vertex slot and params[1] the pixel slot; a stage that does not use the
    // name stays null.
    EXPECT_EQ(pMatrix->params[0], nullptr);
    EXPECT_EQ(pScale->params[0], nullptr);
    // The keys point straight into the caller's description array, so that array has to outlive
    // them.
    ASSERT_EQ(pMatrix->params[1], &Table.Descs[0]);
    ASSERT_EQ(pScale->params[1], &Table.Descs[1]);

    // Start registers are byte offsets divided by 16: 64 / 16 = 4 and 128 / 16 = 8. Packed offsets
    // ignore the gaps: the matrix takes 0 to 3, so the scalar follows at 4.
    const ExpectedDesc aExpected[] = {
        // name     stage offset kind start count rows columns elements members size
        {"mWorld", 1, 0, 2, 4, 4, 4, 4, 1, 0, 64},
        {"fScale", 1, 4, 2, 8, 1, 1, 1, 1, 0, 4},
    };
    for (size_t i = 0; i < 2; ++i)
        ExpectDesc(Table.Descs[i], aExpected[i]);
}

TEST(ReflectShaderConstants, NameUsedByBothStagesGivesOneKeyAndPackedOffsets)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader VertexShader(*Device, s_pszSharedVS, "vs_3_0");
    ko_test::CCompiledShader PixelShader(*Device, s_pszSharedPS, "ps_3_0");
    ASSERT_TRUE(VertexShader.Ok()) << VertexShader.Errors();
    ASSERT_TRUE(PixelShader.Ok()) << PixelShader.Errors();

    CParamTable Table;
    // A null reflection in between is skipped.
    ASSERT_TRUE(Table.Reflect(*Device, {VertexShader.Reflection(), nullptr, PixelShader.Reflection()}, {1, 2, 2}));
    // Two distinct names but three uses: vShared has one description per stage under a single key.
    EXPECT_EQ(Table.uKeys, 2u);
    EXPECT_EQ(Table.uDescs, 3u);
    EXPECT_EQ(Table.uFloats, 3u);

    const ShaderParamKey* pShared = Table.Find("vShared");
    const ShaderParamKey* pVertex = Table.Find("vVertexOnly");
    ASSERT_NE(pShared, nullptr);
    ASSERT_NE(pVertex, nullptr);
    ASSERT_NE(pShared->params[0], nullptr);
    ASSERT_NE(pShared->params[1], nullptr);
    EXPECT_EQ(pVertex->params[1], nullptr);
    ASSERT_NE(pVertex->params[0], nullptr);

    EXPECT_EQ(pShared->params[0]->stage, 0u);
    EXPECT_EQ(pShared->params[0]->startRegister, 0u);
    EXPECT_EQ(pShared->params[0]->offset, 0u);
    EXPECT_EQ(pVertex->params[0]->startRegister, 1u);
    EXPECT_EQ(pVertex->params[0]->offset, 1u);
    EXPECT_EQ(pShared->params[1]->stage, 1u);
    EXPECT_EQ(pShared->params[1]->startRegister, 0u);
    // The offset runs on over the reflections of a call: the vertex shader took 0 and 1, so the
    // pixel use of vShared gets 2 although its own register is 0.
    EXPECT_EQ(pShared->params[1]->offset, 2u);
}

TEST(ReflectShaderConstants, UnusedVariablesCountForTheCapacityTest)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Shader(*Device, s_pszUnusedTailPS, "ps_4_0");
    ASSERT_TRUE(Shader.Ok()) << Shader.Errors();

    // Room for two descriptions means one record: the unused variable after
    // it finds the table full although it would add nothing.
    CParamTable Tight(32, 2);
    EXPECT_FALSE(Tight.Reflect(*Device, {Shader.Reflection()}, {2}));
    EXPECT_EQ(Tight.uDescs, 1u);
    EXPECT_EQ(Tight.uKeys, 1u);
    EXPECT_NE(Tight.Find("vUsed"), nullptr);

    // The same limit holds for the key array: with 2 keys of room, one is stored and the next
    // variable fails.
    CParamTable TightKeys(2, 32);
    EXPECT_FALSE(TightKeys.Reflect(*Device, {Shader.Reflection()}, {2}));
    EXPECT_EQ(TightKeys.uKeys, 1u);

    // Three is the smallest capacity that passes: after vUsed one record is stored, and the table
    // still has room when vUnused is looked at.
    CParamTable Enough(32, 3);
    EXPECT_TRUE(Enough.Reflect(*Device, {Shader.Reflection()}, {2}));
    EXPECT_EQ(Enough.uDescs, 1u);
    EXPECT_EQ(Enough.Find("vUnused"), nullptr);
}

TEST(ReflectShaderConstants, CapacityOfOneWritesNothing)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Constants(*Device, s_pszMatrixPS, "ps_4_0");
    // Load needs no sampler, so this shader reads only a texture and exercises the capacity test
    // on the texture path, without any constant.
    ko_test::CCompiledShader Textures(*Device,
                                      "Texture2D tOnly;\nSamplerState sOnly;\n"
                                      "float4 main() : SV_Target { return tOnly.Load(int3(0, 0, 0)); }\n",
                                      "ps_4_0");
    ASSERT_TRUE(Constants.Ok()) << Constants.Errors();
    ASSERT_TRUE(Textures.Ok()) << Textures.Errors();

    for (ID3D11ShaderReflection* pReflection : {Constants.Reflection(), Textures.Reflection()})
    {
        for (int nCase = 0; nCase < 2; ++nCase)
        {
            // Case 0 limits the descriptions to one and case 1 the keys, so each array's limit is
            // tested by itself.
            CParamTable Table(nCase ? 1 : 32, nCase ? 32 : 1);
            EXPECT_FALSE(Table.Reflect(*Device, {pReflection}, {2}));
            EXPECT_EQ(Table.uKeys, 0u);
            EXPECT_EQ(Table.uDescs, 0u);
            EXPECT_EQ(Table.uFloats, 0u);
            EXPECT_TRUE(Table.Untouched());
        }
    }
}

TEST(ReflectShaderConstants, TexturesTakePackedSlotsAndBindPoint14IsSkipped)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader First(*Device, s_pszTexturesPS, "ps_2_0");
    ko_test::CCompiledShader Second(*Device, s_pszSecondTexturePS, "ps_2_0");
    ASSERT_TRUE(First.Ok()) << First.Errors();
    ASSERT_TRUE(Second.Ok()) << Second.Errors();

    CParamTable Table;
    // The second shader is compiled for the pixel stage but passed with code 1. Its entries land
    // under params[0], which shows that the stage comes from the caller's list and not from the
    // shader.
    ASSERT_TRUE(Table.Reflect(*Device, {First.Reflection(), Second.Reflection()}, {2, 1}));

    std::vector<const ShaderParamDesc*> Textures;
    for (UINT i = 0; i < Table.uDescs; ++i)
        if (Table.Descs[i].kind == 3)
            Textures.push_back(&Table.Descs[i]);
    ASSERT_EQ(Textures.size(), 2u) << "one texture of each shader; the one at slot 14 is not reported";

    const ShaderParamKey* pDiffuse = Table.Find("tDiffuse");
    const ShaderParamKey* pDetail  = Table.Find("tDetail");
    ASSERT_NE(pDiffuse, nullptr);
    ASSERT_NE(pDetail, nullptr);
    const ShaderParamDesc* pDiffuseDesc = pDiffuse->params[1];
    const ShaderParamDesc* pDetailDesc  = pDetail->params[0];
    ASSERT_NE(pDiffuseDesc, nullptr);
    ASSERT_NE(pDetailDesc, nullptr);
    EXPECT_EQ(pDiffuseDesc, Textures[0]);
    EXPECT_EQ(pDetailDesc, Textures[1]);

    ExpectDesc(*pDiffuseDesc, {"tDiffuse", 1, 0, 3, 0, 1, 1, 1, 1, 0, 4});

    // The slot counter runs on across the shaders of the call.
    EXPECT_EQ(pDetailDesc->stage, 0u);
    // In its own shader tDetail sits at slot 0. It gets 1 because tDiffuse took 0, and not 2,
    // since the skipped texture uses up no packed slot.
    EXPECT_EQ(pDetailDesc->offset, 1u);

    // Floats of the second shader still start the register count at 0.
    const ShaderParamKey* pTint = Table.Find("vTint");
    ASSERT_NE(pTint, nullptr);
    ASSERT_NE(pTint->params[0], nullptr);
    EXPECT_EQ(pTint->params[0]->offset, 0u);
    EXPECT_EQ(Table.uFloats, 1u);
}

TEST(ReflectShaderConstants, BoolAndIntKindsLeaveTheOffsetAlone)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Shader(*Device, s_pszIntegerPS, "ps_4_0");
    ASSERT_TRUE(Shader.Ok()) << Shader.Errors();

    CParamTable Table;
    ASSERT_TRUE(Table.Reflect(*Device, {Shader.Reflection()}, {2}));
    const ShaderParamKey* pBool = Table.Find("bEnable");
    const ShaderParamKey* pInt  = Table.Find("nCount");
    // Both pointers are tested in one assertion, since the checks below dereference them.
    ASSERT_TRUE(pBool && pBool->params[1]);
    ASSERT_TRUE(pInt && pInt->params[1]);
    EXPECT_EQ(pBool->params[1]->kind, 0u);
    EXPECT_EQ(pInt->params[1]->kind, 1u);
    // Bool and int descriptions are written without an offset, so the field still holds the host's
    // pattern. A caller must not read offset for these kinds.
    EXPECT_EQ(pBool->params[1]->offset, s_uUntouched);
    EXPECT_EQ(pInt->params[1]->offset, s_uUntouched);
    // Byte 4 lies in register 0, so nCount shares its start register with bEnable.
    EXPECT_EQ(pInt->params[1]->startRegister, 0u);
    EXPECT_EQ(pInt->params[1]->registerCount, 1u);
    EXPECT_EQ(Table.uFloats, 0u);
}

TEST(ReflectShaderConstants, RefusesMissingArraysAndStrangeStages)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ko_test::CCompiledShader Shader(*Device, s_pszSharedPS, "ps_4_0");
    ASSERT_TRUE(Shader.Ok()) << Shader.Errors();

    ID3D11ShaderReflection* apReflections[1] = {Shader.Reflection()};
    INT                     anStages[1]      = {2};
    // Room for four is enough for the shader's single constant, so the refusals below come from
    // the argument under test and not from a full table.
    ShaderParamKey          aKeys[4];
    ShaderParamDesc         aDescs[4];
    // Starting at 9 makes it visible that a refused call still resets the counts.
    UINT uKeys = 9, uDescs = 9, uFloats = 9;

    EXPECT_FALSE(Device->ReflectShaderConstants(nullptr, anStages, 1, aKeys, 4, aDescs, 4, &NameKey, &uKeys,
                                                &uDescs, &uFloats));
    EXPECT_EQ(uKeys + uDescs + uFloats, 0u);
    // From here on a single pointer is null per call and the rest stay valid, so a failure names
    // the argument whose check is missing.
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, nullptr, 1, aKeys, 4, aDescs, 4, &NameKey, &uKeys,
                                                &uDescs, &uFloats));
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, nullptr, 4, aDescs, 4, &NameKey,
                                                &uKeys, &uDescs, &uFloats));
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 4, nullptr, 4, &NameKey, &uKeys,
                                                &uDescs, &uFloats));
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 4, aDescs, 4, nullptr, &uKeys,
                                                &uDescs, &uFloats));
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 4, aDescs, 4, &NameKey, nullptr,
                                                &uDescs, &uFloats));
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 4, aDescs, 4, &NameKey, &uKeys,
                                                nullptr, &uFloats));
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 4, aDescs, 4, &NameKey, &uKeys,
                                                &uDescs, nullptr));
    // A capacity of 0 is as full as a capacity of 1.
    EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 0, aDescs, 0, &NameKey, &uKeys,
                                                &uDescs, &uFloats));
    EXPECT_EQ(uKeys + uDescs, 0u);

    // Codes 1 and 2 are the accepted ones; these values lie just outside that range on both sides,
    // plus a negative one.
    for (INT nStage : {0, 3, -1})
    {
        anStages[0] = nStage;
        EXPECT_FALSE(Device->ReflectShaderConstants(apReflections, anStages, 1, aKeys, 4, aDescs, 4, &NameKey,
                                                    &uKeys, &uDescs, &uFloats));
        EXPECT_EQ(uDescs, 0u);
    }

    // No reflections: nothing to do, and success.
    EXPECT_TRUE(Device->ReflectShaderConstants(apReflections, anStages, 0, aKeys, 4, aDescs, 4, &NameKey, &uKeys,
                                               &uDescs, &uFloats));
}
