// Traces that are cut short or changed: each replay ends with a message, no
// crash and no read past the end of the trace, which sits right before a
// page with no access. The device replayed onto is one on the fakes, made
// afresh for every trace.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CaptureTestKit.h"
#include "capture/CaptureDevice.h"
#include "harness/GuardedBuffer.h"
#include "harness/RecordingNotify.h"
#include "harness/TestDevice.h"
#include "harness/TestShaders.h"
#include "RenderDeviceDXNames.h"

using namespace ko_test;
using namespace ko_graph_dx11::trace;
using ko_graph_dx11::CCaptureDevice;
using ko_graph_dx11::CaptureSettings;

namespace
{

// The key depends on the name's length alone, so names of equal length share a key. It gives the
// same value in each run, which a recorded call that is compared on replay needs.
unsigned long long Key(const char* pszName)
{
    return (unsigned long long)strlen(pszName) * 1315423911ull;
}

// A short session on a fake device, captured: buffers written through
// locks, a texture from an image, a dynamic texture, states, constants,
// draws in two frames, a reflection with its tables.
const std::vector<uint8_t>& CorpusTrace()
{
    // Built on the first call and then shared by the tests, which get a const reference. A test
    // that changes bytes must work on its own copy, or it would spoil the corpus for the tests
    // after it.
    static std::vector<uint8_t> s_Trace;
    if (!s_Trace.empty())
        return s_Trace;
    {
        // The device and the capture live in an inner scope, so both are gone before the trace
        // file is read back below.
        CTestDevice     Device(CTestDevice::Fake);
        CaptureSettings Settings;
        Settings.File = "corpus.trace";
        CCaptureDevice   Capture(Device.Get(), Settings);
        CRenderDeviceDX* p = &Capture;
        CRecordingNotify Notify(p, 9);
        p->SetNotify(&Notify);
        const uint8_t abyVertices[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        p->CreateVertexBuffer(32, 0, 0, 1, 0, abyVertices);
        p->CreateVertexBuffer(64, ko_graph_dx11::USAGE_DYNAMIC, 0, 2, 0, nullptr);
        p->CreateIndexBuffer(12, ko_graph_dx11::USAGE_DYNAMIC, 0, 0, 3, 0, nullptr);
        void* pLocked = nullptr;
        // The fill runs only if the lock succeeded, since pLocked is not valid otherwise. The
        // sizes 64 and 12 must match those given when buffers 2 and 3 were created.
        if (p->LockVertexBuffer(2, 0, &pLocked))
            memset(pLocked, 0x42, 64);
        p->UnlockVertexBuffer(2);
        if (p->LockIndexBuffer(3, 0, &pLocked))
            memset(pLocked, 0x01, 12);
        p->UnlockIndexBuffer(3);
        // 2 x 2 pixels of 4 bytes make the 16 bytes stated in nDataSize. The dynamic texture has
        // the same size and format width, so the same array serves its update.
        uint8_t    abyPixels[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        CImageData Image         = {};
        Image.nWidth = Image.nHeight = 2;
        Image.nDataSize              = 16;
        Image.nFormat                = ko_graph_dx11::IMAGE_FORMAT_ARGB;
        Image.nFaces = Image.nDepth = Image.nMipLevels = 1;
        Image.pPixels                                  = abyPixels;
        p->CreateTextureByMem(10, false, 0, 0, 0, 0, 0, 0, 0, &Image, false);
        UINT uFormat = ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8;
        BYTE byMips  = 1;
        p->CreateTextureDynamic(11, &uFormat, 2, 2, &byMips);
        p->UpdateDynamicTexture(11, abyPixels);
        p->CreateTextureRenderTarget(12, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 8, 8, false, false);
        const float  afConstants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const UINT   auIds[2] = {1, 2}, auStrides[2] = {16, 16}, auOffsets[2] = {0, 0};
        ShaderParamKey  aKeys[2];
        ShaderParamDesc aDescs[2];
        UINT            uKeys = 0, uDescs = 0, uFloats = 0;
        // A null reflection for a single stage is enough to get the call and its output tables
        // into the trace without compiling a shader.
        ID3D11ShaderReflection* pNone = nullptr;
        const INT               nStage = 1;
        p->ReflectShaderConstants(&pNone, &nStage, 1, aKeys, 2, aDescs, 2, Key, &uKeys, &uDescs, &uFloats);
        for (int nFrame = 0; nFrame < 2; ++nFrame)
        {
            p->BeginFrame(nFrame);
            p->SetRenderTarget(12, 0xFFFFFFFFu, 0, 0, 0);
            // The frame number is the state's value, so the two frames do not record quite the
            // same calls.
            p->SetRenderState(7, (UINT)nFrame);
            p->SetSamplerState(0, 1, 2);
            p->SetVertexShaderConstantF(0, afConstants, 2);
            p->SetPixelShaderConstantF(0, afConstants, 1);
            p->HwSetStreamSource(0, 2, auIds, auStrides, auOffsets);
            p->SetIndices(3, 16);
            p->SetTexture(0, 10);
            p->Clear(1, 0xFF102030u, 1.0f, 0);
            p->DrawIndexedPrimitive(4, 0, 0, 2);
            p->DrawPrimitive(4, 0, 1);
            p->EndFrame();
        }
        for (UINT u : {10u, 11u, 12u})
            p->ReleaseTexture(u);
        p->ReleaseVertexBuffer(1);
        p->ReleaseVertexBuffer(2);
        p->ReleaseIndexBuffer(3);
        // Notify is declared after Capture and is therefore destroyed before it. Taking it off
        // here keeps the capture from holding a pointer to a dead object.
        p->SetNotify(nullptr);
        Capture.Detach(); // the test device ends the device itself
    }
    s_Trace = ReadWholeFile("corpus.trace");
    return s_Trace;
}

// What a host gives back at its end: every ID still in the tables.
void ReleaseWhatTheTraceLeft(ko_graph_dx11::CRenderDeviceD3D11& rDevice)
{
    // Copies the IDs out before anything is released, so a release that erases its entry cannot
    // invalidate the loop over the map.
    auto Ids = [](const auto& rMap) {
        std::vector<UINT> Out;
        for (const auto& rEntry : rMap)
            Out.push_back(rEntry.first);
        return Out;
    };
    for (UINT u : Ids(rDevice.m_VertexBufferMap))
        rDevice.ReleaseVertexBuffer(u);
    for (UINT u : Ids(rDevice.m_IndexBufferMap))
        rDevice.ReleaseIndexBuffer(u);
    for (UINT u : Ids(rDevice.m_VertexShaderMap))
        rDevice.ReleaseVertexShader(u);
    for (UINT u : Ids(rDevice.m_PixelShaderMap))
        rDevice.ReleasePixelShader(u);
    for (UINT u : Ids(rDevice.m_TextureMap))
        rDevice.ReleaseTexture(u);
    for (UINT u : Ids(rDevice.m_VertexDeclMap))
        rDevice.ReleaseVertexDeclaration(u);
}

// Replays bytes that end right before a page with no access.
ko_replay::ReplayResult ReplayGuarded(const uint8_t* pbyTrace, size_t uBytes)
{
    // The buffer is at least one byte long. For an empty trace the pointer is moved past that
    // byte, straight onto the page with no access, so reading even one byte faults. Guarded is
    // declared before the replayer and so outlives it, which matters because the replayer is given
    // a pointer to this copy.
    CGuardedBuffer Guarded(uBytes ? uBytes : 1);
    uint8_t*       pbyCopy = Guarded.Data() + (uBytes ? 0 : 1);
    if (uBytes)
        memcpy(pbyCopy, pbyTrace, uBytes);
    CTestDevice              Device(CTestDevice::Fake);
    ko_replay::ReplayOptions Options;
    // Makes the replay compare its answers with the recorded ones, which fills uDifferences and
    // FirstDifference.
    Options.bCompare = true;
    CTestReplayPlatform Platform;
    Platform.m_bDestroys = false;
    ko_replay::CReplayer Replayer(pbyCopy, uBytes, Options, &Platform);
    ko_replay::ReplayResult Result = Replayer.Run(Device.Get());
    // A replay that stops early leaves objects behind whose release calls it never reached. They
    // are given back while the device still exists.
    ReleaseWhatTheTraceLeft(*Device.Get());
    return Result;
}

// The offsets where the corpus's records start.
std::vector<size_t> RecordOffsets(const std::vector<uint8_t>& rTrace)
{
    std::vector<size_t> Offsets;
    CTraceReader        Reader(rTrace.data(), rTrace.size());
    TraceHeader         Header;
    TraceRecord         Record;
    // A trace with a bad header has no records to offer, so the result is empty. The offsets count
    // from the start of the trace, and the tests use them directly as lengths to cut at.
    if (!Reader.ReadHeader(Header))
        return Offsets;
    while (Reader.Next(Record))
        Offsets.push_back((size_t)Record.uOffset);
    return Offsets;
}

} // namespace

// The baseline for the tests below: only if the unchanged corpus replays without a difference does
// a refusal there come from the cut or the changed byte. The lower limit of 40 records guards
// against a corpus that has shrunk to almost nothing.
TEST(BadTrace, TheWholeCorpusReplaysWithTheSameAnswers)
{
    const std::vector<uint8_t>& rTrace = CorpusTrace();
    ASSERT_GT(rTrace.size(), TRACE_HEADER_SIZE);
    ko_replay::ReplayResult Result = ReplayGuarded(rTrace.data(), rTrace.size());
    EXPECT_TRUE(Result.bOk) << Result.Error;
    EXPECT_EQ(Result.uDifferences, 0u) << Result.FirstDifference;
    EXPECT_EQ(Result.uFrames, 2u);
    EXPECT_GT(RecordOffsets(rTrace).size(), 40u);
}

TEST(BadTrace, CutAtEveryRecordAndInsideRecordsEndsWithAMessage)
{
    const std::vector<uint8_t>& rTrace = CorpusTrace();
    // The fixed cuts fall inside the file header, exactly at its end, inside the block's header
    // and right after it. Zero is the empty trace.
    std::vector<size_t>         Cuts   = {0, 4, 8, 11, 12, 20, 100, TRACE_HEADER_SIZE - 1, TRACE_HEADER_SIZE,
                                          TRACE_HEADER_SIZE + 7, TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER};
    for (size_t uOffset : RecordOffsets(rTrace))
    {
        Cuts.push_back(uOffset);     // at the boundary
        Cuts.push_back(uOffset + 3); // inside the record's header
        Cuts.push_back(uOffset + TRACE_RECORD_HEADER + 1); // inside its values
    }
    Cuts.push_back(rTrace.size() - 1);
    for (size_t uCut : Cuts)
    {
        // The last record's extra offsets can reach or pass the end. A cut there would leave the
        // trace whole, and its replay would rightly succeed.
        if (uCut >= rTrace.size())
            continue; // past the last record's end
        ko_replay::ReplayResult Result = ReplayGuarded(rTrace.data(), uCut);
        EXPECT_FALSE(Result.bOk) << "cut at " << uCut;
        EXPECT_FALSE(Result.Error.empty()) << "cut at " << uCut;
        // Below the full header size any message will do. From there on it must say at which
        // offset the trace went wrong.
        if (uCut >= TRACE_HEADER_SIZE)
        {
            EXPECT_NE(Result.Error.find("offset"), std::string::npos) << Result.Error;
        }
    }
}

TEST(BadTrace, ChangedBytesAreRefusedByTheChecksums)
{
    const std::vector<uint8_t>& rTrace = CorpusTrace();
    // The fixed seed gives the same 1500 changes in each run, so a failure can be repeated.
    std::mt19937                Random(24);
    std::vector<uint8_t>        Changed;
    for (int n = 0; n < 1500; ++n)
    {
        Changed       = rTrace;
        size_t uAt    = Random() % Changed.size();
        // The mask is 1 to 255 and never 0, so the byte is certain to differ. An unchanged trace
        // would replay well and fail the test for no reason.
        Changed[uAt] ^= (uint8_t)(1 + Random() % 255);
        ko_replay::ReplayResult Result = ReplayGuarded(Changed.data(), Changed.size());
        EXPECT_FALSE(Result.bOk) << "byte " << uAt;
        EXPECT_FALSE(Result.Error.empty()) << "byte " << uAt;
    }
}

// A writer that gets its lengths wrong but its checksums right: the records
// themselves must be checked against what each slot reads.
TEST(BadTrace, ChangedRecordsWithValidChecksumsNeverReadPastTheTrace)
{
    const std::vector<uint8_t>& rTrace = CorpusTrace();
    // The corpus is one block: its CRC is recomputed after every change.
    ASSERT_GT(rTrace.size(), TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER);
    uint32_t uBlockLength = 0;
    // The block's length stands 4 bytes into its header and its CRC 8 bytes in. File header, block
    // header and this length adding up to the whole file proves that there is one block, so one
    // CRC is enough to make a changed trace valid again.
    memcpy(&uBlockLength, &rTrace[TRACE_HEADER_SIZE + 4], 4);
    ASSERT_EQ((size_t)TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER + uBlockLength, rTrace.size());
    const size_t uFirst = TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER;

    std::mt19937         Random(2424);
    std::vector<uint8_t> Changed;
    int                  nRefused = 0;
    for (int n = 0; n < 1500; ++n)
    {
        // Each round starts from the unchanged corpus. Up to three changes follow, and two may hit
        // the same byte and cancel out, which is one more reason why a round may replay without an
        // error.
        Changed = rTrace;
        // One to three bytes of the records, often a length's low byte.
        for (int k = 1 + (int)(Random() % 3); k > 0; --k)
            Changed[uFirst + Random() % uBlockLength] ^= (uint8_t)(1 + Random() % 255);
        // Must come after the changes. It covers the records only, not the block's header, and so
        // gets the changed bytes past the checksum to the checks on each record.
        uint32_t uCrc = Crc32(&Changed[uFirst], uBlockLength);
        memcpy(&Changed[TRACE_HEADER_SIZE + 8], &uCrc, 4);
        ko_replay::ReplayResult Result = ReplayGuarded(Changed.data(), Changed.size());
        // Success is allowed here. For those rounds the test lies in the guarded copy: a read past
        // the end would fault inside ReplayGuarded().
        if (!Result.bOk)
        {
            ++nRefused;
            EXPECT_NE(Result.Error.find("offset"), std::string::npos) << Result.Error;
        }
    }
    // Most changes break a record's form; those that only change a value
    // replay (the differences then show under --compare).
    EXPECT_GT(nRefused, 500);
}

TEST(BadTrace, ANewerMajorVersionIsRefusedNamingBothVersions)
{
    std::vector<uint8_t> Trace = CorpusTrace();
    const uint16_t       uNewer = TRACE_VERSION_MAJOR + 1;
    // The major version is the two bytes at offset 8, and the rest of the trace is left as it was.
    // The message below spells out 2.0 and 1.0, so raising TRACE_VERSION_MAJOR means changing that
    // text as well.
    memcpy(&Trace[8], &uNewer, 2);
    ko_replay::ReplayResult Result = ReplayGuarded(Trace.data(), Trace.size());
    EXPECT_FALSE(Result.bOk);
    EXPECT_NE(Result.Error.find("version 2.0 is newer than this reader's version 1.0"), std::string::npos)
        << Result.Error;
}

// A trace whose reflection call names the compilation's blob: the replayer
// must not hand a blob to the device as a reflection.
TEST(BadTrace, ABlobNamedAsAReflectionIsRefused)
{
    {
        // Compiles a real shader, so the trace holds a blob and a reflection, each with a handle
        // of its own. The scope ends before the file is read.
        CTestDevice     Device(CTestDevice::Fake);
        CaptureSettings Settings;
        Settings.File = "blob-as-reflection.trace";
        CCaptureDevice          Capture(Device.Get(), Settings);
        CRenderDeviceDX*        p           = &Capture;
        ID3D10Blob*             pBlob       = nullptr;
        const void*             pCode       = nullptr;
        UINT                    uSize       = 0;
        ID3D11ShaderReflection* pReflection = nullptr;
        ASSERT_TRUE(p->CompileShader(g_pszSamplePS, (UINT)strlen(g_pszSamplePS), nullptr, nullptr, "main", "ps_4_0", 0,
                                     &pBlob, &pCode, &uSize, &pReflection, nullptr, 0));
        ASSERT_NE(pReflection, nullptr);
        ShaderParamKey  aKeys[4];
        ShaderParamDesc aDescs[4];
        UINT            uKeys = 0, uDescs = 0, uFloats = 0;
        const INT       nStage = ko_graph_dx11::REFLECT_STAGE_PIXEL;
        EXPECT_TRUE(p->ReflectShaderConstants(&pReflection, &nStage, 1, aKeys, 4, aDescs, 4, Key, &uKeys, &uDescs,
                                              &uFloats));
        p->ReleaseShaderReflection(reinterpret_cast<IUnknown*>(pReflection));
        p->ReleaseShaderBlob(pBlob);
        Capture.Detach();
    }
    std::vector<uint8_t> Trace = ReadWholeFile("blob-as-reflection.trace");
    ASSERT_GT(Trace.size(), (size_t)TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER);
    // The trace must replay while it is still unchanged. Only then can the refusal at the end be
    // put down to the exchanged handle.
    EXPECT_TRUE(ReplayGuarded(Trace.data(), Trace.size()).bOk);

    // The blob's handle, from the compilation's end, into the reflection call.
    uint64_t    uBlobHandle = 0;
    // Zero stands for "not found" in both variables, and the asserts after the loop rely on it. An
    // offset of 0 cannot be a real hit, since the file header lies there.
    size_t      uHandleAt   = 0;
    CTraceReader Reader(Trace.data(), Trace.size());
    TraceHeader Header;
    TraceRecord Record;
    ASSERT_TRUE(Reader.ReadHeader(Header));
    while (Reader.Next(Record))
    {
        // Slot 62 is the compilation and slot 63 the reflection call. The size check comes before
        // Values[1] is read, and if a slot occurs more than once the last record wins.
        if (Record.byKind == REC_CALL_END && Record.bySlot == 62 && Record.Values.size() > 1)
            uBlobHandle = Record.Values[1].uBits;
        // pbyData points into Trace itself, so the difference is the handle's offset in the file.
        // Trace must not be resized between this loop and the write.
        if (Record.byKind == REC_CALL_BEGIN && Record.bySlot == 63 && Record.Values.size() > 1)
            uHandleAt = (size_t)(Record.Values[1].pbyData - Trace.data());
    }
    ASSERT_NE(uBlobHandle, 0u);
    ASSERT_NE(uHandleAt, 0u);
    // The handle is overwritten in place with 4 bytes, so the block keeps its length and only the
    // CRC has to be computed again. With a stale CRC the trace would be refused for its checksum,
    // and the check on the handle would never be reached.
    const uint32_t uHandle = (uint32_t)uBlobHandle;
    memcpy(&Trace[uHandleAt], &uHandle, 4);
    uint32_t uBlockLength = 0;
    memcpy(&uBlockLength, &Trace[TRACE_HEADER_SIZE + 4], 4);
    ASSERT_EQ((size_t)TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER + uBlockLength, Trace.size());
    uint32_t uCrc = Crc32(&Trace[TRACE_HEADER_SIZE + TRACE_BLOCK_HEADER], uBlockLength);
    memcpy(&Trace[TRACE_HEADER_SIZE + 8], &uCrc, 4);

    ko_replay::ReplayResult Result = ReplayGuarded(Trace.data(), Trace.size());
    EXPECT_FALSE(Result.bOk);
    EXPECT_NE(Result.Error.find("a reflection's handle names a blob"), std::string::npos) << Result.Error;
}
