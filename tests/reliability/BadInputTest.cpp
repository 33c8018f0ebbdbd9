// Bad input from the host: one table of calls over the slots that take a
// pointer, a count, an ID or a record, and a few thousand randomly mutated
// image records and constant tables from a fixed seed. Every buffer of the
// host's ends right before a page with no access, so a read or write past it
// faults the test. A refusal must be a false or a log line, and a valid call
// afterwards still works.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "harness/GuardedBuffer.h"
#include "harness/HostImage.h"
#include "harness/LogFiles.h"
#include "harness/RefusalTable.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::CGuardedBuffer;

namespace
{

// Besides setting up shader 5, this source is copied without its terminator by a case below, and
// its bytecode serves the cases that need valid or truncated shader data.
const char* const s_pszVS = "float4 main(float4 vPos : POSITION) : SV_Position { return vPos; }\n";
// Three constants and a texture: four keys, four descriptions.
const char* const s_pszConstantsPS =
    "float4 vTint;\n"
    "float4x4 mWorld;\n"
    "float fScale;\n"
    "Texture2D tDetail;\n"
    "SamplerState sPoint;\n"
    "float4 main() : SV_Target { return tDetail.Sample(sPoint, float2(0.5, 0.5)) * vTint + mul(vTint, mWorld) * fScale; }\n";

// Stands in for the hash function a host passes to ReflectShaderConstants, which gets it as a
// plain function pointer. The name must end in a null, and an empty name gives the start value
// unchanged.
unsigned long long NameKey(const char* pszName)
{
    unsigned long long uHash = 1469598103934665603ull; // FNV-1a
    // Each byte is mixed in by xor and then spread by the multiplication, which wraps at 64 bits.
    // The cast to unsigned char matters for bytes from 0x80 up: a signed char would be
    // sign-extended and flip the upper 56 bits as well.
    for (; *pszName; ++pszName)
        uHash = (uHash ^ (unsigned char)*pszName) * 1099511628211ull;
    return uHash;
}

// The host's record of an image whose pixels end before a guard page.
struct CGuardedImage
{
    // The record starts as a valid 4 x 4 ARGB image with one face and one level, which needs 4 * 4
    // * 4 = 64 bytes. With uBytes of 64 it is consistent, and a case then spoils one thing at a
    // time. Other sizes make the data too short or too long for the same fields.
    explicit CGuardedImage(size_t uBytes) : m_Pixels(uBytes ? uBytes : 1)
    {
        memset(&m_Image, 0, sizeof(m_Image));
        m_Image.nDataSize  = (INT)uBytes;
        m_Image.nWidth     = 4;
        m_Image.nHeight    = 4;
        m_Image.nFormat    = IMAGE_FORMAT_ARGB;
        m_Image.nFaces     = 1;
        m_Image.nDepth     = 1;
        m_Image.nMipLevels = 1;
        // The pixels end where the buffer ends. For 64 bytes that is Data() itself. For 0 bytes
        // the buffer still holds one byte and the pointer lies just behind it, so reading even one
        // pixel byte faults.
        m_Image.pPixels    = m_Pixels.Data() + m_Pixels.Size() - uBytes;
    }
    // pPixels points into m_Pixels, so the record may be used only while this struct is alive.
    CImageData     m_Image;
    CGuardedBuffer m_Pixels;
};

// One row of the table. The kind groups the rows for the tally printed at the end, and kind and
// case together name the row in a failure. Call returns true when the device took the input. With
// bMayAccept set, a silent true is no failure.
struct BadCase
{
    const char*                 pszKind;
    const char*                 pszCase;
    std::function<bool(CRenderDeviceD3D11&)> Call; // false: refused by its result
    bool                        bMayAccept = false; // the device may take it as it is
};

// A device on the shared Direct3D device, with the objects the cases name:
// vertex buffer 1 (dynamic), index buffer 2, render target 3, dynamic
// texture 4, vertex shader 5.
class CBadInputDevice
{
public:
    CBadInputDevice()
    {
        CRenderDeviceD3D11& d = *m_Device;
        d.m_Caps.uMaxAnisotropy = 16;
        d._SetDefaultStates();
        // The chain stops at the first failure and leaves m_bReady false, which the test asserts
        // on before it runs a case. What was created up to then is still released by the
        // destructor.
        m_bReady = d.CreateVertexBuffer(64, USAGE_DYNAMIC, 0, 1, 0, nullptr) &&
                   d.CreateIndexBuffer(64, USAGE_DYNAMIC, 0, 0, 2, 0, nullptr) &&
                   d.CreateTextureRenderTarget(3, TEXTURE_FORMAT_R8G8B8A8, 8, 8, false, false);
        // Format and mip count are passed by address, so they need variables of their own.
        UINT uFormat = TEXTURE_FORMAT_R8G8B8A8;
        BYTE byMips  = 1;
        m_bReady     = m_bReady && d.CreateTextureDynamic(4, &uFormat, 8, 8, &byMips);
        ID3D10Blob* pBlob = nullptr;
        // Starts as null so that a skipped compile leaves m_VSCode empty instead of copying from a
        // stray pointer.
        const void* pCode = nullptr;
        UINT        uSize = 0;
        char        szErrors[256];
        m_bReady = m_bReady && d.CompileShader(s_pszVS, (UINT)strlen(s_pszVS), nullptr, nullptr, "main", "vs_4_0", 0,
                                               &pBlob, &pCode, &uSize, nullptr, szErrors, sizeof(szErrors)) &&
                   d.CreateVertexShader(pCode, uSize, 5);
        // The bytecode is copied before its blob is released, because the cases use it for as long
        // as the fixture lives.
        if (pCode)
            m_VSCode.assign((const BYTE*)pCode, (const BYTE*)pCode + uSize);
        if (pBlob)
            d.ReleaseShaderBlob(pBlob);
        // Without this reset, a setup that had already failed would skip the second compile and
        // then release the first blob a second time.
        pBlob    = nullptr;
        // The second compile also asks for the reflection, which outlives its blob here and is the
        // input of the constant table cases.
        m_bReady = m_bReady && d.CompileShader(s_pszConstantsPS, (UINT)strlen(s_pszConstantsPS), nullptr, nullptr,
                                               "main", "ps_4_0", 0, &pBlob, &pCode, &uSize, &m_pReflection, szErrors,
                                               sizeof(szErrors)) &&
                   m_pReflection;
        if (pBlob)
            d.ReleaseShaderBlob(pBlob);
    }
    // Runs after a failed setup too, so the reflection is checked for null and some IDs may never
    // have been created. The body runs before m_Device is destroyed, so the device is still there
    // to release its objects.
    ~CBadInputDevice()
    {
        if (m_pReflection)
            m_Device->ReleaseShaderReflection(reinterpret_cast<IUnknown*>(m_pReflection));
        m_Device->ReleaseDLSSFeature();
        m_Device->ReleaseDLSS();
        m_Device->ReleaseVertexBuffer(1);
        m_Device->ReleaseIndexBuffer(2);
        m_Device->ReleaseTexture(3);
        m_Device->ReleaseTexture(4);
        m_Device->ReleaseVertexShader(5);
    }

    // A valid call of each kind the cases touch still works.
    bool StillWorks()
    {
        CRenderDeviceD3D11& d = *m_Device;
        void* pData = nullptr;
        // A successful lock must also deliver a pointer. The 64 bytes cleared below are the whole
        // size vertex buffer 1 was created with.
        bool  bOk   = d.LockVertexBuffer(1, 0, &pData) && pData;
        if (bOk)
        {
            memset(pData, 0, 64);
            d.UnlockVertexBuffer(1);
        }
        // 8 x 8 texels of 4 bytes, exactly what texture 4 holds.
        std::vector<DWORD> Texels(8 * 8, 0xFF00FF00u);
        bOk = bOk && d.UpdateDynamicTexture(4, Texels.data());
        DWORD      dwTexel = 0xFF0000FF;
        CImageData Image   = ko_test::ArgbImage(&dwTexel, 1, 1);
        // No case uses ID 90, so a failure here is not a clash with something a case left behind.
        // It is released even when an earlier step failed and nothing was created.
        bOk = bOk && d.CreateTextureByMem(90, false, 0, 0, 0, 0, 0, 0, 0, &Image, false);
        d.ReleaseTexture(90);
        // Besides testing the call, this binds target 3 again after cases that set other targets,
        // so the next case starts from a known one.
        return bOk && d.SetRenderTarget(3, TARGET_NO_DEPTH, 0, 0, 0);
    }

    ko_test::CTestDevice m_Device;
    bool                 m_bReady = false;
    std::vector<BYTE>    m_VSCode;
    // Owned by the fixture and released in its destructor. The test borrows the pointer for its
    // array of reflections.
    ID3D11ShaderReflection* m_pReflection = nullptr;
};

// ReflectShaderConstants into host tables of uKeys keys and uDescs
// descriptions that end before guard pages, the counts in guarded places.
bool ReflectInto(CRenderDeviceD3D11& d, ID3D11ShaderReflection* const* ppReflections, const INT* pnStages,
                 INT nReflections, UINT uKeys, UINT uDescs)
{
    // The extra byte keeps the buffer from being empty when a capacity is 0. The tables start one
    // byte in, so they still end exactly at the guard page: with room for 0 keys, pKeys lies on
    // the page and the first key written would fault.
    CGuardedBuffer Keys(uKeys * sizeof(ShaderParamKey) + 1), Descs(uDescs * sizeof(ShaderParamDesc) + 1);
    // Room for exactly the three counts, so a fourth one written behind them would fault.
    CGuardedBuffer Counts(3 * sizeof(UINT));
    ShaderParamKey*  pKeys  = reinterpret_cast<ShaderParamKey*>(Keys.Data() + 1);
    ShaderParamDesc* pDescs = reinterpret_cast<ShaderParamDesc*>(Descs.Data() + 1);
    UINT*            puCounts = reinterpret_cast<UINT*>(Counts.Data());
    return d.ReflectShaderConstants(ppReflections, pnStages, nReflections, pKeys, uKeys, pDescs, uDescs, &NameKey,
                                    &puCounts[0], &puCounts[1], &puCounts[2]);
}

// Views the start of a buffer as an array of T. Nothing checks the size, so the caller must
// allocate the bytes itself: 17 UINTs need 17 * 4.
template <typename T>
T* Guarded(CGuardedBuffer& rBuffer)
{
    return reinterpret_cast<T*>(rBuffer.Data());
}

} // namespace

// Runs in two parts: first the table, with checks after every case, then two loops of random calls
// that are judged by the guard pages and one StillWorks at the end. The counts are printed last.
TEST(BadInput, EveryRefusalIsAFalseOrALogLineAndNothingReachesPastTheHostsBuffers)
{
    KO_REQUIRE_D3D();
    CBadInputDevice Fixture;
    // The cases name the fixture's objects by ID, so with a half-built fixture they would be
    // refused for the wrong reason.
    ASSERT_TRUE(Fixture.m_bReady);
    ko_test::CVerboseLog Verbose;
    typedef CRenderDeviceD3D11 D;
    const std::vector<BYTE>& rVSCode = Fixture.m_VSCode;
    // The array and the stages are captured by reference in the constant table cases, so they have
    // to stay alive until the loop over the cases is done.
    ID3D11ShaderReflection* const apReflection[1] = {Fixture.m_pReflection};
    // Stage 1 matches the reflection, which comes from a pixel shader.
    const INT                     anPixel[1]      = {1};
    // The tables fit: the same call with room enough is accepted.
    EXPECT_TRUE(ReflectInto(*Fixture.m_Device, apReflection, anPixel, 1, 8, 8));

    // IDs 50 and 60 to 64 are for objects a case tries to create, 77 to 81 are never created. A
    // call without a result ends in "return false" and so counts as refused. Such a row is judged
    // by the guard pages, the reference count and StillWorks, not by a log line.
    std::vector<BadCase> Cases = {
        // Buffers: sizes, initial data exactly as long as claimed, IDs.
        {"size", "vertex buffer of 0 bytes", [](D& d) { return d.CreateVertexBuffer(0, 0, 0, 50, 0, nullptr); }},
        {"size", "vertex buffer of -16 bytes", [](D& d) { return d.CreateVertexBuffer(-16, 0, 0, 50, 0, nullptr); }},
        {"size", "index buffer of INT_MIN bytes", [](D& d) { return d.CreateIndexBuffer(INT_MIN, 0, 0, 0, 50, 0, nullptr); }},
        {"id", "vertex buffer under a taken ID",
         [](D& d) { CGuardedBuffer B(64); return d.CreateVertexBuffer(64, 0, 0, 1, 0, B.Data()); }},
        {"id", "index buffer under a taken ID",
         [](D& d) { CGuardedBuffer B(64); return d.CreateIndexBuffer(64, 0, 0, 0, 2, 0, B.Data()); }},
        {"null", "lock without an out pointer", [](D& d) { return d.LockVertexBuffer(1, 0, nullptr); }},
        {"null", "index lock without an out pointer", [](D& d) { return d.LockIndexBuffer(2, 0, nullptr); }},
        {"id", "lock of an unknown vertex buffer", [](D& d) { void* p = nullptr; return d.LockVertexBuffer(77, 0, &p); }},
        {"id", "lock of an unknown index buffer", [](D& d) { void* p = nullptr; return d.LockIndexBuffer(77, 0, &p); }},
        {"id", "unlock of an unknown buffer", [](D& d) { d.UnlockVertexBuffer(77); d.UnlockIndexBuffer(77); return false; }},
        {"id", "release of unknown IDs",
         [](D& d) {
             d.ReleaseVertexBuffer(77); d.ReleaseIndexBuffer(77); d.ReleaseTexture(77);
             d.ReleaseVertexShader(77); d.ReleasePixelShader(77); d.ReleaseVertexDeclaration(77);
             return false;
         }},
        // Streams: counts past the 16 slots, arrays exactly as long as the count.
        {"count", "17 streams",
         [](D& d) {
             // One entry more than the 16 slots. The arrays really hold 17 entries, so reading
             // them all is legal and the case is about where they would be stored.
             CGuardedBuffer Ids(17 * 4), Strides(17 * 4), Offsets(17 * 4);
             d.HwSetStreamSource(0, 17, Guarded<UINT>(Ids), Guarded<UINT>(Strides), Guarded<UINT>(Offsets));
             return false;
         }},
        {"count", "streams from slot 15, two of them",
         [](D& d) {
             // Start and count are each in range, but 15 + 2 = 17 goes past the 16 slots, so the
             // sum has to be tested.
             CGuardedBuffer Ids(8, 0), Strides(8, 0), Offsets(8, 0);
             d.HwSetStreamSource(15, 2, Guarded<UINT>(Ids), Guarded<UINT>(Strides), Guarded<UINT>(Offsets));
             return false;
         }},
        {"count", "a negative stream count",
         [](D& d) {
             // The arrays hold one entry. A count of -1 taken as unsigned would be a huge number
             // and the reads would run into the guard page.
             CGuardedBuffer Ids(4, 0), Strides(4, 0), Offsets(4, 0);
             d.HwSetStreamSource(0, -1, Guarded<UINT>(Ids), Guarded<UINT>(Strides), Guarded<UINT>(Offsets));
             return false;
         }},
        {"count", "stream start past the slots",
         [](D& d) {
             // In 32 bits 0xFFFFFFFF + 1 wraps to 0, so a test of the sum alone would let this
             // start through.
             CGuardedBuffer Ids(4, 0), Strides(4, 0), Offsets(4, 0);
             d.HwSetStreamSource(0xFFFFFFFF, 1, Guarded<UINT>(Ids), Guarded<UINT>(Strides), Guarded<UINT>(Offsets));
             return false;
         }},
        {"null", "null stream arrays", [](D& d) { d.HwSetStreamSource(0, 2, nullptr, nullptr, nullptr); return false; }},
        {"id", "unknown stream buffer",
         [](D& d) {
             // The fill sets each byte, so the ID read is 0x4D4D4D4D, which no buffer has.
             CGuardedBuffer Ids(4, 0x4D), Strides(4, 0), Offsets(4, 0);
             d.HwSetStreamSource(0, 1, Guarded<UINT>(Ids), Guarded<UINT>(Strides), Guarded<UINT>(Offsets));
             return false;
         }},
        {"id", "unknown index buffer, odd width", [](D& d) { d.SetIndices(77, 16); d.SetIndices(2, 24); return false; }},
        // Shaders: null, empty and garbage bytecode; a source without a terminator.
        {"null", "vertex shader from null", [](D& d) { return d.CreateVertexShader(nullptr, 100, 60); }},
        {"size", "pixel shader of 0 bytes", [](D& d) { CGuardedBuffer B(1); return d.CreatePixelShader(B.Data(), 0, 60); }},
        {"record", "vertex shader from garbage",
         [](D& d) { CGuardedBuffer B(256, 0xA5); return d.CreateVertexShader(B.Data(), 256, 60); }},
        {"record", "pixel shader from a truncated shader",
         [&rVSCode](D& d) {
             // Half of a real shader: its beginning looks right, but the data stops early. A
             // reader that goes by the lengths recorded inside, and not by the size passed in,
             // runs into the guard page.
             CGuardedBuffer B(rVSCode.size() / 2);
             memcpy(B.Data(), rVSCode.data(), B.Size());
             return d.CreatePixelShader(B.Data(), (UINT)B.Size(), 60);
         }},
        {"id", "vertex shader under a taken ID",
         [&rVSCode](D& d) {
             // The bytecode is whole and valid, so the taken ID 5 is the one thing wrong with this
             // call.
             CGuardedBuffer B(rVSCode.size());
             memcpy(B.Data(), rVSCode.data(), B.Size());
             return d.CreateVertexShader(B.Data(), (UINT)B.Size(), 5);
         }},
        {"record", "declaration from garbage",
         [](D& d) { CGuardedBuffer B(128, 0x5A); return d.CreateVertexDeclaration(B.Data(), 128, 0x1, 61); }},
        {"record", "declaration with every mask bit",
         [&rVSCode](D& d) {
             CGuardedBuffer B(rVSCode.size());
             memcpy(B.Data(), rVSCode.data(), B.Size());
             const bool bOk = d.CreateVertexDeclaration(B.Data(), (UINT)B.Size(), 0xFFFFFFFF, 61);
             // Released inside the case, since an accepted declaration left alive could raise the
             // reference count the loop compares. After a refusal it is the release of an unknown
             // ID, which is a case of its own above.
             d.ReleaseVertexDeclaration(61);
             return bOk;
         },
         true}, // elements the shader does not read are allowed
        {"null", "declaration from null", [](D& d) { return d.CreateVertexDeclaration(nullptr, 64, 0x1, 61); }},
        {"string", "source without a terminator inside its length",
         [](D& d) {
             // The buffer ends with the last character of the source, so looking for a terminator
             // instead of using the length faults.
             const size_t   uLength = strlen(s_pszVS);
             CGuardedBuffer Source(uLength);
             memcpy(Source.Data(), s_pszVS, uLength);
             ID3D10Blob* pBlob = nullptr;
             const void* pCode = nullptr;
             UINT        uSize = 0;
             CGuardedBuffer Errors(16);
             bool bOk = d.CompileShader((const char*)Source.Data(), (UINT)uLength, nullptr, nullptr, "main", "vs_4_0",
                                        0, &pBlob, &pCode, &uSize, nullptr, (char*)Errors.Data(), 16);
             if (pBlob)
                 d.ReleaseShaderBlob(pBlob);
             // The result is turned round to fit the table: a compile that works returns false and
             // passes, and one that fails returns true, which without a log line is reported as a
             // failure. In the tally the working compile counts as refused.
             return !bOk; // accepted is right here: the length bounds it
         }},
        {"string", "broken source, an error buffer of 1 byte",
         [](D& d) {
             // The error buffer has room for the terminator alone, so a message copied without
             // regard to the size of 1 would fault.
             const char     szBad[] = "float4 main( : SV_Position { return 0; }";
             CGuardedBuffer Source(sizeof(szBad) - 1), Errors(1);
             memcpy(Source.Data(), szBad, Source.Size());
             ID3D10Blob* pBlob = nullptr;
             const void* pCode = nullptr;
             UINT        uSize = 0;
             return d.CompileShader((const char*)Source.Data(), (UINT)Source.Size(), nullptr, nullptr, "main",
                                    "vs_4_0", 0, &pBlob, &pCode, &uSize, nullptr, (char*)Errors.Data(), 1);
         }},
        {"null", "compile without output places",
         [](D& d) {
             return d.CompileShader(s_pszVS, (UINT)strlen(s_pszVS), nullptr, nullptr, "main", "vs_4_0", 0, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"size", "reflection of a negative size",
         [&rVSCode](D& d) {
             ID3D11ShaderReflection* p = nullptr;
             CGuardedBuffer          B(rVSCode.size());
             memcpy(B.Data(), rVSCode.data(), B.Size());
             d.ReflectShader(B.Data(), -1, &p);
             // ReflectShader returns nothing, so a reflection in p stands for acceptance. It is
             // released first to keep the reference count level; after that the pointer is only
             // compared with null.
             if (p)
                 d.ReleaseShaderReflection(reinterpret_cast<IUnknown*>(p));
             return p != nullptr;
         }},
        {"record", "reflection of garbage",
         [](D& d) {
             ID3D11ShaderReflection* p = nullptr;
             CGuardedBuffer          B(64, 0x33);
             d.ReflectShader(B.Data(), 64, &p);
             if (p)
                 d.ReleaseShaderReflection(reinterpret_cast<IUnknown*>(p));
             return p != nullptr;
         }},
        {"null", "reflection into null", [&rVSCode](D& d) { d.ReflectShader(rVSCode.data(), (INT)rVSCode.size(), nullptr); return false; }},
        // The host's constant tables: counts, capacities and null pointers.
        {"count", "constant table of room for 1 key",
         [&apReflection, &anPixel](D& d) { return ReflectInto(d, apReflection, anPixel, 1, 1, 8); }},
        {"count", "constant table of room for 2 descriptions",
         [&apReflection, &anPixel](D& d) { return ReflectInto(d, apReflection, anPixel, 1, 8, 2); }},
        {"count", "constant table of no room",
         [&apReflection, &anPixel](D& d) { return ReflectInto(d, apReflection, anPixel, 1, 0, 0); }},
        {"count", "a negative reflection count",
         [&apReflection, &anPixel](D& d) { return ReflectInto(d, apReflection, anPixel, -1, 8, 8); },
         true}, // no reflection: an empty table
        {"id", "a stage that is neither vertex nor pixel",
         [&apReflection](D& d) { const INT anStage[1] = {7}; return ReflectInto(d, apReflection, anStage, 1, 8, 8); }},
        {"null", "a null reflection in the array",
         [](D& d) {
             // The zero fill makes the single array entry a null pointer and its stage 0, with
             // both arrays ending at a guard page.
             CGuardedBuffer Reflections(sizeof(void*), 0), Stages(sizeof(INT), 0);
             return ReflectInto(d, Guarded<ID3D11ShaderReflection*>(Reflections), Guarded<INT>(Stages), 1, 8, 8);
         },
         true}, // nothing to read from it: an empty table
        {"null", "constant table from null reflections",
         [&anPixel](D& d) { return ReflectInto(d, nullptr, anPixel, 1, 8, 8); }},
        {"null", "constant table into null places",
         [&apReflection, &anPixel](D& d) {
             // Both capacities claim room for 8 entries although the tables are null, so testing
             // the capacity alone does not protect the writes.
             return d.ReflectShaderConstants(apReflection, anPixel, 1, nullptr, 8, nullptr, 8, &NameKey, nullptr,
                                             nullptr, nullptr);
         }},
        {"null", "constant table without a name function",
         [&apReflection, &anPixel](D& d) {
             // Plain arrays are enough here. The case is about the missing name function, and
             // there is room for more than the four keys the shader gives.
             ShaderParamKey  aKeys[8];
             ShaderParamDesc aDescs[8];
             UINT            auCounts[3];
             return d.ReflectShaderConstants(apReflection, anPixel, 1, aKeys, 8, aDescs, 8, nullptr, &auCounts[0],
                                             &auCounts[1], &auCounts[2]);
         }},
        {"null", "null releases", [](D& d) { d.ReleaseShaderReflection(nullptr); d.ReleaseShaderBlob(nullptr); return false; }},
        {"id", "unknown shaders and declaration bound",
         [](D& d) { d.SetVertexShader(77); d.SetPixelShader(77); d.SetVertexDeclaration(77); return false; }},
        // Textures: null out pointers, unknown and unsuited IDs, sizes.
        {"null", "dynamic texture without a format place",
         [](D& d) { BYTE byMips = 1; return d.CreateTextureDynamic(62, nullptr, 8, 8, &byMips); }},
        {"null", "dynamic texture without a mip place",
         [](D& d) { UINT u = TEXTURE_FORMAT_R8G8B8A8; return d.CreateTextureDynamic(62, &u, 8, 8, nullptr); }},
        {"size", "dynamic texture of 0 x 8",
         [](D& d) { UINT u = TEXTURE_FORMAT_R8G8B8A8; BYTE b = 1; return d.CreateTextureDynamic(62, &u, 0, 8, &b); }},
        {"record", "dynamic texture of an unknown format",
         [](D& d) { UINT u = 0xBAD; BYTE b = 1; return d.CreateTextureDynamic(62, &u, 8, 8, &b); }},
        {"size", "render target of 100000 x 1",
         [](D& d) { return d.CreateTextureRenderTarget(62, TEXTURE_FORMAT_R8G8B8A8, 100000, 1, false, false); }},
        {"record", "render target of an unknown format",
         [](D& d) { return d.CreateTextureRenderTarget(62, 0xFFFF, 8, 8, false, false); }},
        {"size", "random texture of negative sizes", [](D& d) { return d.CreateTextureRandom(62, -4, -1); }},
        {"size", "depth stencil of 0 x 0", [](D& d) { return d.CreateTextureDepthStencil(62, 0, 0); }},
        {"id", "texture under a taken ID",
         [](D& d) { return d.CreateTextureRenderTarget(3, TEXTURE_FORMAT_R8G8B8A8, 8, 8, false, false); },
         true}, // a new texture replaces the one under its ID
        {"id", "update of an unknown texture",
         [](D& d) { CGuardedBuffer B(8 * 8 * 4); return d.UpdateDynamicTexture(77, B.Data()); }},
        {"id", "update of a texture that is not dynamic",
         [](D& d) { CGuardedBuffer B(8 * 8 * 4); return d.UpdateDynamicTexture(3, B.Data()); }},
        {"null", "update from null", [](D& d) { return d.UpdateDynamicTexture(4, nullptr); }},
        {"id", "textures at stages past 16 and unknown",
         [](D& d) { d.SetTexture(16, 4); d.SetTexture(0xFFFFFFFF, 4); d.SetTexture(0, 77); return false; }},
        {"id", "sampler and render states out of range",
         [](D& d) {
             // Each call has one bad argument: first a sampler stage just past 0 to 15, then the
             // largest stage, an unknown sampler state, an unknown render state, and last a known
             // render state with a bad value.
             d.SetSamplerState(16, SS_ADDRESS_U, 1);
             d.SetSamplerState(0xFFFFFFFF, SS_MIN_FILTER, 2);
             d.SetSamplerState(0, 0xFFFF, 1);
             d.SetRenderState(0xFFFF, 1);
             d.SetRenderState(RS_DEPTH_FUNC, 0xFFFFFFFF);
             return false;
         }},
        {"id", "unknown render targets", [](D& d) { return d.SetRenderTarget(77, 78, 79, 80, 81); }},
        {"id", "a dynamic texture as the target", [](D& d) { return d.SetRenderTarget(4, TARGET_NO_DEPTH, 0, 0, 0); },
         true}, // binds no colour view, as the host asked
        {"null", "read-back into null", [](D& d) { return d.SaveRenderTargetToImage(nullptr, 0, false); }},
        {"record", "read-back into a smaller image",
         [](D& d) {
             // The read-back needs a bound colour target as its source: target 3, which is 8 x 8
             // with 4 bytes per texel.
             d.SetRenderTarget(3, TARGET_NO_DEPTH, 0, 0, 0);
             // 255 bytes, one short of the 256 the read-back needs. The width and height are
             // right, so the data size alone must cause the refusal.
             CGuardedImage Image(8 * 8 * 4 - 1);
             Image.m_Image.nWidth = Image.m_Image.nHeight = 8;
             return d.SaveRenderTargetToImage(&Image.m_Image, 0, false);
         }},
        {"record", "read-back into an image of the wrong size",
         [](D& d) {
             d.SetRenderTarget(3, TARGET_NO_DEPTH, 0, 0, 0);
             // 16 * 4 * 4 = 256 bytes, as many as the 8 x 8 target needs. A test of the byte count
             // passes here, so the width and height must be compared too.
             CGuardedImage Image(16 * 4 * 4);
             Image.m_Image.nWidth  = 16;
             Image.m_Image.nHeight = 4;
             return d.SaveRenderTargetToImage(&Image.m_Image, 0, false);
         }},
        // Adapter and mode questions: output buffers exactly as long as claimed.
        {"size", "adapter text into buffers of 1 byte",
         [](D& d) {
             // One byte holds an empty string at most, so the text has to be cut to its
             // terminator.
             CGuardedBuffer Description(1), Mode(1);
             UINT           uMemory = 0;
             return d.GetAdapterInfo((char*)Description.Data(), 1, 0, 0, (char*)Mode.Data(), 1, &uMemory);
         }},
        {"size", "adapter text with sizes 0 and -1",
         [](D& d) {
             CGuardedBuffer Description(1, 0x7F), Mode(1, 0x7F);
             UINT           uMemory = 0;
             // Both pointers lie one byte in, right on the guard page. With sizes of 0 and -1
             // there is no room even for a terminator, so a single byte written would fault.
             d.GetAdapterInfo((char*)Description.Data() + 1, 0, 0, 0, (char*)Mode.Data() + 1, -1, &uMemory);
             return false;
         }},
        {"null", "adapter text into null", [](D& d) { return d.GetAdapterInfo(nullptr, 64, 0, 0, nullptr, 64, nullptr); }},
        {"count", "display modes into room for 1",
         [](D& d) {
             CGuardedBuffer Modes(sizeof(DisplayModeInfo));
             // Accepted here means that the call reports more modes than the one it had room for.
             return d.GetDisplayMode(Guarded<DisplayModeInfo>(Modes), 1) > 1;
         }},
        {"count", "display modes into room for 0",
         [](D& d) {
             CGuardedBuffer Modes(1);
             // The count returned is not judged. The pointer lies on the guard page, so the case
             // fails by a fault if a mode is written in spite of the room of 0.
             return d.GetDisplayMode(Guarded<DisplayModeInfo>(Modes) + 1, 0) > 0 && false;
         }},
        {"null", "display modes into null with a count", [](D& d) { d.GetDisplayMode(nullptr, 5); return false; }},
        {"null", "DLSS settings into null",
         [](D& d) { return d.QueryOptimalSettings(64, 64, nullptr, nullptr, 0, 0); }},
        {"id", "DLSS evaluation of unknown textures",
         [](D& d) { return d.EvaluateDLSS(0, 77, 78, 79, 80, 81, false, 0, 0, 0, 16, 16, 1.0f); }},
        {"null", "notification of null", [](D& d) { d.SetNotify(nullptr); return false; }},
        {"count", "frame of an unknown thread", [](D& d) { return d.BeginFrame(2) || d.BeginFrame(-1); },
         true}, // without a swap chain the device is occluded: frames return at once
    };

    // Image records: one field out of range at a time, pixels exactly as
    // long as the record says.
    struct ImageField
    {
        // One field of the image record: its name for the trace, a setter, and the values to try.
        // The setter narrows the INT to the type of the field, so -1 as a format becomes
        // 0xFFFFFFFF.
        const char* pszField;
        std::function<void(CImageData&, INT)> Set;
        std::vector<INT> Values;
    };
    // The lambdas below keep references into this array, so it must stay in place until the cases
    // have run. Values such as 3 and 5 are near the valid width of 4, and 16385 is one above the
    // largest 2D texture side of Direct3D 11.
    const ImageField aFields[] = {
        {"width", [](CImageData& r, INT n) { r.nWidth = n; }, {0, -1, INT_MIN, 3, 5, 16385, 1 << 20, INT_MAX}},
        {"height", [](CImageData& r, INT n) { r.nHeight = n; }, {0, -1, INT_MIN, 3, 16385, INT_MAX}},
        {"format", [](CImageData& r, INT n) { r.nFormat = (UINT)n; },
         {0, IMAGE_FORMAT_COUNT, 9999, -1, IMAGE_FORMAT_A16B16G16R16F, IMAGE_FORMAT_DXT1, IMAGE_FORMAT_BC5,
          IMAGE_FORMAT_RGB, IMAGE_FORMAT_L8}},
        {"faces", [](CImageData& r, INT n) { r.nFaces = (BYTE)n; }, {0, 2, 6, 255}},
        {"depth", [](CImageData& r, INT n) { r.nDepth = (BYTE)n; }, {0, 2, 4, 255}},
        {"mips", [](CImageData& r, INT n) { r.nMipLevels = (BYTE)n; }, {0, 2, 3, 4, 20, 255}},
        {"borrowed", [](CImageData& r, INT n) { r.bBorrowed = (BYTE)n; }, {1, 2, 255}},
    };
    for (const ImageField& rField : aFields)
        for (INT nValue : rField.Values)
            for (size_t uBytes : {(size_t)0, (size_t)15, (size_t)64, (size_t)65})
                Cases.push_back({"image record", rField.pszField, [&rField, nValue, uBytes](D& d) {
                                     // The image is built when the case runs, not when it is
                                     // added, so the 160 cases from this table do not hold their
                                     // guarded buffers all at once. The value and the size are
                                     // loop variables and are therefore captured by copy.
                                     CGuardedImage Image(uBytes);
                                     rField.Set(Image.m_Image, nValue);
                                     const bool bOk = d.CreateTextureByMem(63, false, 0, 0, 0, 0, 0, 0, 0,
                                                                           &Image.m_Image, false);
                                     // Frees ID 63 for the next case and drops the references of
                                     // an accepted texture before the loop compares the count.
                                     d.ReleaseTexture(63);
                                     return bOk;
                                 }});
    Cases.push_back({"image record", "null pixels", [](D& d) {
                         CGuardedImage Image(64);
                         // The record still claims 64 bytes, so a test of nDataSize alone does not
                         // catch the null pointer.
                         Image.m_Image.pPixels = nullptr;
                         return d.CreateTextureByMem(63, false, 0, 0, 0, 0, 0, 0, 0, &Image.m_Image, false);
                     }});
    Cases.push_back({"image record", "null record",
                     [](D& d) { return d.CreateTextureByMem(63, false, 0, 0, 0, 0, 0, 0, 0, nullptr, false); }});
    Cases.push_back({"image record", "skip of 255 levels", [](D& d) {
                         CGuardedImage Image(64);
                         // The record has one level, so skipping 255 leaves none. An unsigned
                         // "levels minus skip" would wrap to a huge count.
                         const bool bOk = d.CreateTextureByMem(63, false, 0, 0, 0, 0, 0, 255, 0, &Image.m_Image, true);
                         d.ReleaseTexture(63);
                         return bOk;
                     }});

    // Both maps are keyed by the kind. Reading Refused for a kind that was never refused adds a 0,
    // so the summary below needs no lookup of its own.
    std::map<std::string, UINT> Tried, Refused;
    UINT                        uBroken = 0;
    for (const BadCase& rCase : Cases)
    {
        SCOPED_TRACE(std::string(rCase.pszKind) + ": " + rCase.pszCase);
        // A log line is noticed by the log growing, whatever the line says. The log has to be read
        // before the call so that lines of earlier cases do not count.
        const std::string sBefore     = ko_test::ReadDeviceLog();
        // Direct3D 11 objects hold a reference on their device, so a texture or shader a case
        // forgets shows up as a higher count afterwards.
        const ULONG       uRefsBefore = ko_test::SharedD3DDeviceRefs();
        const bool        bAccepted   = rCase.Call(*Fixture.m_Device);
        const bool        bLogged   = ko_test::ReadDeviceLog().size() > sBefore.size();
        ++Tried[rCase.pszKind];
        // A false or a log line is enough: a call that returns true but logs still counts as
        // refused.
        if (!bAccepted || bLogged)
            ++Refused[rCase.pszKind];
        // Images the device can take (a shorter last level, a border value)
        // may be accepted; every other case must be refused.
        if (bAccepted && !bLogged && !rCase.bMayAccept && strcmp(rCase.pszKind, "image record") != 0)
            ADD_FAILURE() << "neither a false nor a log line";
        // Compared before StillWorks, which creates and releases a texture of its own and should
        // not blur what the case did.
        EXPECT_EQ(ko_test::SharedD3DDeviceRefs(), uRefsBefore) << "the case left objects alive";
        if (!Fixture.StillWorks())
        {
            ADD_FAILURE() << "a valid call failed after the case";
            // The fourth case that breaks the valid calls ends the loop. From then on the failures
            // would most likely repeat the same damage, and the random part still runs.
            if (++uBroken > 3)
                break;
        }
    }

    // A few thousand mutated records and constant tables from a fixed seed.
    std::mt19937 Random(20261224);
    // The list must not be empty, because its size is the divisor.
    auto         Pick = [&Random](std::initializer_list<INT> Values) {
        return *(Values.begin() + Random() % Values.size());
    };
    UINT uImagesTried = 0, uImagesRefused = 0;
    for (UINT i = 0; i < 2000; ++i)
    {
        // Two of three sizes are below 300 bytes. The rest go up to 69999, enough for the 128 *
        // 128 * 4 = 65536 bytes of the largest listed ARGB image, so that some large records are
        // complete as well.
        const size_t  uBytes = Random() % 3 ? Random() % 300 : Random() % 70000;
        CGuardedImage Image(uBytes);
        CImageData&   r = Image.m_Image;
        // Three of four values come from the list of plausible sizes, so that many records get
        // past the first checks. The fourth is a raw 32-bit number, which is often huge or, after
        // the cast, negative.
        r.nWidth        = Random() % 4 ? Pick({1, 2, 3, 4, 7, 8, 16, 64, 128}) : (INT)Random();
        r.nHeight       = Random() % 4 ? Pick({1, 2, 3, 4, 5, 8, 16, 64, 128}) : (INT)Random();
        // Seven of eight formats lie below IMAGE_FORMAT_COUNT; the eighth is a raw number and
        // nearly always unknown.
        r.nFormat       = Random() % 8 ? Random() % IMAGE_FORMAT_COUNT : Random();
        r.nFaces        = (BYTE)(Random() % 4 ? Pick({1, 6}) : Random());
        r.nDepth        = (BYTE)(Random() % 4 ? 1 : Random());
        r.nMipLevels    = (BYTE)(Random() % 3 ? Pick({0, 1, 2, 3, 5, 8}) : Random());
        r.bBorrowed     = (BYTE)(Random() % 2);
        // Mostly no levels are skipped. Otherwise the skip is 0 to 5, which can exceed the number
        // of levels in the record.
        const BYTE bySkip = (BYTE)(Random() % 4 ? 0 : Random() % 6);
        const bool bOk = Fixture.m_Device->CreateTextureByMem(64, Random() % 2 == 0, 0, 0, 0, 0, 0, bySkip, 0, &r,
                                                              Random() % 2 == 0);
        // Frees ID 64 after each round, so 2000 accepted images do not pile up.
        Fixture.m_Device->ReleaseTexture(64);
        ++uImagesTried;
        // Counted for the summary alone: either result is right for a random record. What this
        // loop tests is that no read leaves the pixels.
        uImagesRefused += bOk ? 0 : 1;
    }
    UINT uTablesTried = 0, uTablesDropped = 0;
    for (UINT i = 0; i < 2000; ++i)
    {
        // Four of five counts are below 40 and the rest go up to 699, past both the 256 pixel and
        // the 512 vertex registers.
        const UINT     uCount = Random() % 5 ? Random() % 40 : Random() % 700;
        // One start in five is chosen to overflow: -1 becomes 0xFFFFFFFF, where adding 1 gives 0,
        // and 0x40000000 registers times 4 floats is 2^32, which is 0 in 32 bits.
        const UINT     uStart = Random() % 5 ? Random() % 600 : Pick({-1, -2, 0x7FFFFFFF, 0x40000000});
        // A register is four floats, 16 bytes, so the table is exactly as long as uCount claims. A
        // count of 0 still needs a buffer of one byte, but the call then gets a null pointer. The
        // fill makes every float about 0.75, an ordinary value.
        CGuardedBuffer Table((size_t)uCount * 16 + (uCount ? 0 : 1), 0x3F);
        const float*   pfData = uCount ? Guarded<float>(Table) : nullptr;
        const bool     bVertex = Random() % 2 == 0;
        if (bVertex)
            Fixture.m_Device->SetVertexShaderConstantF(uStart, pfData, uCount);
        else
            Fixture.m_Device->SetPixelShaderConstantF(uStart, pfData, uCount);
        // The setters give no result, so the test works out for itself which ranges lie outside.
        // The sum is made in 64 bits because in 32 bits 0xFFFFFFFF + 1 would be 0 and look like a
        // valid range. For a vertex table, start 500 with 12 registers still fits and 13 does not.
        ++uTablesTried;
        // Past the 512 vertex or 256 pixel registers: dropped without a message.
        uTablesDropped += (UINT64)uStart + uCount > (bVertex ? 512u : 256u) ? 1 : 0;
    }
    Fixture.m_Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1); // the mapped constants are committed
    // The one check of the device's state after both random loops, so a failure here does not tell
    // which call caused it.
    EXPECT_TRUE(Fixture.StillWorks());

    std::string sSummary;
    // Each kind adds a part such as " size 9/12;", the refused cases before the tried ones. The
    // map keeps the kinds in alphabetical order.
    for (const auto& rKind : Tried)
        sSummary += " " + rKind.first + " " + std::to_string(Refused[rKind.first]) + "/" + std::to_string(rKind.second) + ";";
    printf("[ bad input ] refused/tried:%s mutated image records %u/%u; mutated constant tables %u tried (%u past "
           "their registers)\n",
           sSummary.c_str(), uImagesRefused, uImagesTried, uTablesTried, uTablesDropped);
}
