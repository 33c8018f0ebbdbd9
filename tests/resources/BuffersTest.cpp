// Vertex and index buffers on the real device: what creation, lock and the
// bindings refuse, and what a refusal leaves bound; failed creations on a fake.
#include <gtest/gtest.h>

#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/RefusalTable.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::AnyLineCase;
using ko_test::ProcessErrorAtAnyLine;

namespace
{

// Sixteen zero floats, 64 bytes: the initial contents of the static buffers, and a valid non-null
// pointer in cases where some other argument must cause the refusal.
const float s_afData[16] = {};

// Each test has its own render device, but the immediate context is shared with other tests.
// Bindings would therefore carry over from one test to the next, so the context's state is cleared
// both before and after each test.
class Buffers : public testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pContext = ko_test::SharedD3DContext();
        m_pContext->ClearState();
    }
    void TearDown() override
    {
        // googletest calls TearDown even when SetUp ended early, and without a device m_pContext
        // would still be null here.
        if (!ko_test::SharedD3DDevice())
            return;
        // The range covers the IDs the tests create, 1 to 3, and one more. No test fills all of
        // them, so the release calls also meet IDs that were never created.
        for (UINT uId = 1; uId <= 4; ++uId)
        {
            m_Device->ReleaseVertexBuffer(uId);
            m_Device->ReleaseIndexBuffer(uId);
        }
        // Releasing an ID only drops the table's reference. A buffer that is still bound lives on
        // until the context lets go of it here.
        m_pContext->ClearState();
    }

    // Usage 0 with data makes a static buffer. The result is returned unchecked because the tests
    // also call these helpers to provoke the refusal of a taken ID. The index variant takes one
    // more argument before the ID.
    bool StaticVB(UINT uId) { return m_Device->CreateVertexBuffer(sizeof(s_afData), 0, 0, uId, 0, s_afData); }
    bool StaticIB(UINT uId) { return m_Device->CreateIndexBuffer(sizeof(s_afData), 0, 0, 0, uId, 0, s_afData); }

    // Input slots 0 and 1 as the context has them (references given back at once).
    void BoundStreams(ID3D11Buffer* apBuffers[2], UINT auStrides[2])
    {
        UINT auOffsets[2];
        // The getter adds a reference to each buffer it returns and gives null for an empty slot,
        // hence the check before Release. The pointers handed back are not owned: they serve for
        // comparing identity while the table or the context still holds the buffer.
        m_pContext->IAGetVertexBuffers(0, 2, apBuffers, auStrides, auOffsets);
        for (int i = 0; i < 2; ++i)
            if (apBuffers[i])
                apBuffers[i]->Release();
    }
    ID3D11Buffer* BoundIndices()
    {
        ID3D11Buffer* pBuffer = nullptr;
        DXGI_FORMAT eFormat;
        UINT uOffset;
        // As with the streams, the context adds a reference that must be given back, and the
        // pointer stays null when no index buffer is bound.
        m_pContext->IAGetIndexBuffer(&pBuffer, &eFormat, &uOffset);
        if (pBuffer)
            pBuffer->Release();
        return pBuffer;
    }

    ko_test::CTestDevice m_Device;
    ID3D11DeviceContext* m_pContext = nullptr;
};

TEST_F(Buffers, CreationRefusesBeforeThePlatformIsAsked)
{
    ko_test::CVerboseLog Verbose;
    CRenderDeviceD3D11& d = *m_Device;
    ASSERT_TRUE(StaticVB(1));
    ASSERT_TRUE(StaticIB(1));
    // Taken once ID 1 exists in both tables, so the comparison after the cases shows that no
    // refused call, the duplicates included, left an entry behind.
    const size_t uVertexBuffers = d.m_VertexBufferMap.size(), uIndexBuffers = d.m_IndexBufferMap.size();
    const char* const pszVB = "CRenderDeviceD3D11::CreateVertexBuffer";
    const char* const pszIB = "CRenderDeviceD3D11::CreateIndexBuffer";

    // Each case pairs the expected log line with a call that has one thing wrong. The size -16
    // shows that the size is tested as a signed number; as an unsigned one it would pass as a huge
    // buffer. The refused creations aim at the free ID 2, so a taken ID cannot be what stops them.
    const AnyLineCase aCases[] = {
        {ProcessErrorAtAnyLine("dataSize > 0", pszVB),
         [&] { EXPECT_FALSE(d.CreateVertexBuffer(0, USAGE_DYNAMIC, 0, 2, 0, nullptr)); }},
        {ProcessErrorAtAnyLine("dataSize > 0", pszVB),
         [&] { EXPECT_FALSE(d.CreateVertexBuffer(-16, 0, 0, 2, 0, s_afData)); }},
        {ProcessErrorAtAnyLine("dataSize > 0", pszIB),
         [&] { EXPECT_FALSE(d.CreateIndexBuffer(0, 0, 0, 0, 2, 0, s_afData)); }},
        // A static buffer is its data: Wine would make an empty one.
        {ProcessErrorAtAnyLine("(uUsage & USAGE_DYNAMIC) || pInitData", pszVB),
         [&] { EXPECT_FALSE(d.CreateVertexBuffer(64, 0, 0, 2, 0, nullptr)); }},
        {ProcessErrorAtAnyLine("(uUsage & USAGE_DYNAMIC) || pInitData", pszIB),
         [&] { EXPECT_FALSE(d.CreateIndexBuffer(64, 0x100, 0, 0, 2, 0, nullptr)); }},
        // A taken ID: the new buffer is made, then given back.
        {ProcessErrorAtAnyLine("pairRet.second", pszVB), [&] { EXPECT_FALSE(StaticVB(1)); }},
        {ProcessErrorAtAnyLine("pairRet.second", pszIB), [&] { EXPECT_FALSE(StaticIB(1)); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    EXPECT_EQ(d.m_VertexBufferMap.size(), uVertexBuffers);
    EXPECT_EQ(d.m_IndexBufferMap.size(), uIndexBuffers);

    // A dynamic buffer never reads its data pointer, null or not.
    EXPECT_TRUE(d.CreateVertexBuffer(64, USAGE_DYNAMIC, 0, 3, 0, nullptr));
    EXPECT_TRUE(d.CreateIndexBuffer(64, USAGE_DYNAMIC | 0x8, 0, 0, 3, 0, s_afData));
    D3D11_BUFFER_DESC Desc = {};
    // Vertex buffer 3 is the dynamic one: it needs CPU write access to be mapped later. Index
    // buffer 1, read below, is the static one, which must be immutable with no CPU access. GetDesc
    // fills the whole structure, so reusing Desc carries nothing over.
    d._GetVertexBuffer(3)->GetDesc(&Desc);
    EXPECT_EQ(Desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(Desc.CPUAccessFlags, (UINT)D3D11_CPU_ACCESS_WRITE);
    EXPECT_EQ(Desc.BindFlags, (UINT)D3D11_BIND_VERTEX_BUFFER);
    EXPECT_EQ(Desc.ByteWidth, 64u);
    d._GetIndexBuffer(1)->GetDesc(&Desc);
    EXPECT_EQ(Desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(Desc.CPUAccessFlags, 0u);
    EXPECT_EQ(Desc.BindFlags, (UINT)D3D11_BIND_INDEX_BUFFER);
}

TEST_F(Buffers, LocksRefuseWhatCannotBeWritten)
{
    ko_test::CVerboseLog Verbose;
    CRenderDeviceD3D11& d = *m_Device;
    ASSERT_TRUE(StaticVB(1));
    ASSERT_TRUE(StaticIB(1));
    // The variable holds its own address, a recognisable non-null value. If a refused lock stored
    // anything in it, even null, the comparison after the cases would fail.
    void* pMemory = &pMemory;
    const char* const pszVB = "CRenderDeviceD3D11::LockVertexBuffer";
    const char* const pszIB = "CRenderDeviceD3D11::LockIndexBuffer";

    // The null pointer cases use the existing ID 1, so the missing output pointer alone is at
    // fault; ID 9 was never created. The last two cases pass the argument checks and fail only in
    // the context's Map, so they expect a DirectX error line instead.
    const AnyLineCase aCases[] = {
        {ProcessErrorAtAnyLine("vbPtrStart", pszVB), [&] { EXPECT_FALSE(d.LockVertexBuffer(1, 0, nullptr)); }},
        {ProcessErrorAtAnyLine("hwDymVB", pszVB), [&] { EXPECT_FALSE(d.LockVertexBuffer(9, 0, &pMemory)); }},
        {ProcessErrorAtAnyLine("ibPtrStart", pszIB), [&] { EXPECT_FALSE(d.LockIndexBuffer(1, 0, nullptr)); }},
        {ProcessErrorAtAnyLine("hwDymIB", pszIB), [&] { EXPECT_FALSE(d.LockIndexBuffer(9, 0, &pMemory)); }},
        // An immutable buffer cannot be mapped.
        {ko_test::DXErrorAtAnyLine(E_INVALIDARG, pszVB, "MapVertexBuffer"),
         [&] { EXPECT_FALSE(d.LockVertexBuffer(1, 0, &pMemory)); }},
        {ko_test::DXErrorAtAnyLine(E_INVALIDARG, pszIB, "MapIndexBuffer"),
         [&] { EXPECT_FALSE(d.LockIndexBuffer(1, 0, &pMemory)); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    EXPECT_EQ(pMemory, &pMemory); // a refused lock hands out nothing

    // Unlocking what is not there, or not locked, says nothing.
    const std::string sBefore = ko_test::ReadDeviceLog();
    d.UnlockVertexBuffer(9);
    d.UnlockIndexBuffer(9);
    // Buffer 1 exists, but its only lock attempts were refused, so this is an unlock without a
    // matching lock.
    d.UnlockVertexBuffer(1);
    EXPECT_EQ(ko_test::ReadDeviceLog(), sBefore);
}

TEST_F(Buffers, RefusedBindingsLeaveWhatWasBound)
{
    CRenderDeviceD3D11& d = *m_Device;
    ASSERT_TRUE(StaticVB(1));
    ASSERT_TRUE(StaticVB(2));
    ASSERT_TRUE(StaticIB(1));
    // The strides differ so that swapped or overwritten slots show up when the context is read
    // back.
    const UINT auIds[2] = {1, 2}, auStrides[2] = {16, 32}, auOffsets[2] = {0, 0};
    d.HwSetStreamSource(0, 2, auIds, auStrides, auOffsets);
    d.SetIndices(1, 32);
    ko_test::CVerboseLog Verbose;
    const char* const pszStreams = "CRenderDeviceD3D11::HwSetStreamSource";
    // In auUnknown the known ID 2 comes first: binding one by one would put buffer 2 into slot 0
    // before failing on 7, and the check for buffer 1 there would catch it. For auSlot31 the sum
    // is 31 against 32 - 2 = 30, so the range is refused although slot 31 itself exists.
    const UINT auUnknown[2] = {2, 7}, auSlot31[2] = {1, 2};

    // The ID array has only two entries, so a count of 5 has to be refused before the IDs are
    // read. With the count held to 1 to 4, the subtraction in the slot check cannot wrap below
    // zero.
    const AnyLineCase aCases[] = {
        {ProcessErrorAtAnyLine("numBuffers>0 && numBuffers<=4", pszStreams),
         [&] { d.HwSetStreamSource(0, 0, auIds, auStrides, auOffsets); }},
        {ProcessErrorAtAnyLine("numBuffers>0 && numBuffers<=4", pszStreams),
         [&] { d.HwSetStreamSource(0, 5, auIds, auStrides, auOffsets); }},
        {ProcessErrorAtAnyLine("numBuffers>0 && numBuffers<=4", pszStreams),
         [&] { d.HwSetStreamSource(0, -1, auIds, auStrides, auOffsets); }},
        // The first ID is known: all or nothing.
        {ProcessErrorAtAnyLine("hwVB[i]", pszStreams), [&] { d.HwSetStreamSource(0, 2, auUnknown, auStrides, auOffsets); }},
        {ProcessErrorAtAnyLine("puResIds && puStrides && puOffsets", pszStreams),
         [&] { d.HwSetStreamSource(0, 1, nullptr, auStrides, auOffsets); }},
        {ProcessErrorAtAnyLine("puResIds && puStrides && puOffsets", pszStreams),
         [&] { d.HwSetStreamSource(0, 1, auIds, nullptr, auOffsets); }},
        {ProcessErrorAtAnyLine("puResIds && puStrides && puOffsets", pszStreams),
         [&] { d.HwSetStreamSource(0, 1, auIds, auStrides, nullptr); }},
        // Slots 31 and 32: Direct3D has 32.
        {ProcessErrorAtAnyLine("uFirstSlot <= INPUT_SLOT_COUNT - (UINT)numBuffers", pszStreams),
         [&] { d.HwSetStreamSource(31, 2, auSlot31, auStrides, auOffsets); }},
        {ProcessErrorAtAnyLine("hwIB", "CRenderDeviceD3D11::SetIndices"), [&] { d.SetIndices(7, 16); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);

    // The context itself is asked, not the render device's records, so a partly applied binding
    // would be seen.
    ID3D11Buffer* apBound[2];
    UINT auBoundStrides[2];
    BoundStreams(apBound, auBoundStrides);
    EXPECT_EQ(apBound[0], d._GetVertexBuffer(1));
    EXPECT_EQ(apBound[1], d._GetVertexBuffer(2));
    EXPECT_EQ(auBoundStrides[0], 16u);
    EXPECT_EQ(auBoundStrides[1], 32u);
    EXPECT_EQ(BoundIndices(), d._GetIndexBuffer(1));
}

// A taken ID keeps its first buffer: binding the ID binds that one.
TEST_F(Buffers, ATakenIdKeepsItsBuffer)
{
    CRenderDeviceD3D11& d = *m_Device;
    ASSERT_TRUE(StaticVB(1));
    ID3D11Buffer* pFirst = d._GetVertexBuffer(1);
    // The second creation asks for a dynamic buffer with valid arguments, so only the taken ID can
    // refuse it.
    EXPECT_FALSE(d.CreateVertexBuffer(64, USAGE_DYNAMIC, 0, 1, 0, nullptr));
    EXPECT_EQ(d._GetVertexBuffer(1), pFirst);
    // Counted before the buffer is bound, so no reference of the context's can be mixed in.
    EXPECT_EQ(ko_test::RefCount(pFirst), 1u); // the table's reference only

    const UINT uId = 1, uStride = 16, uOffset = 0;
    d.HwSetStreamSource(0, 1, &uId, &uStride, &uOffset);
    ID3D11Buffer* apBound[2];
    UINT auStrides[2];
    BoundStreams(apBound, auStrides);
    EXPECT_EQ(apBound[0], pFirst);

    // Released while bound: the context keeps its own reference, and the ID is free again.
    d.ReleaseVertexBuffer(1);
    EXPECT_EQ(d._GetVertexBuffer(1), nullptr);
    BoundStreams(apBound, auStrides);
    EXPECT_EQ(apBound[0], pFirst);
    // The old buffer is still bound at this point, which must not keep its ID occupied.
    EXPECT_TRUE(StaticVB(1));
}

// Before the Direct3D device exists (or after UnInit) nothing touches a null
// device or context.
TEST(BuffersWithoutDevice, RefuseWithoutTouchingTheContext)
{
    // Constructed directly, without the test harness's device, so this test needs no Direct3D to
    // run.
    CRenderDeviceD3D11 d;
    ko_test::CVerboseLog Verbose;
    void* pMemory = &pMemory;
    const UINT uId = 1, uStride = 16, uOffset = 0;
    // ID 1 does not exist here either, yet the lock and binding cases expect the line about the
    // context: that check has to come before the ID is looked up.
    const AnyLineCase aCases[] = {
        {ProcessErrorAtAnyLine("m_pD3DDevice", "CRenderDeviceD3D11::CreateVertexBuffer"),
         [&] { EXPECT_FALSE(d.CreateVertexBuffer(64, 0, 0, 1, 0, s_afData)); }},
        {ProcessErrorAtAnyLine("m_pD3DDevice", "CRenderDeviceD3D11::CreateIndexBuffer"),
         [&] { EXPECT_FALSE(d.CreateIndexBuffer(64, 0, 0, 0, 1, 0, s_afData)); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::LockVertexBuffer"),
         [&] { EXPECT_FALSE(d.LockVertexBuffer(1, 0, &pMemory)); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::LockIndexBuffer"),
         [&] { EXPECT_FALSE(d.LockIndexBuffer(1, 0, &pMemory)); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::HwSetStreamSource"),
         [&] { d.HwSetStreamSource(0, 1, &uId, &uStride, &uOffset); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::SetIndices"),
         [&] { d.SetIndices(1, 16); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    // These return nothing to check; the test is that they get through with no context to call.
    d.UnlockVertexBuffer(1);
    d.UnlockIndexBuffer(1);
    EXPECT_EQ(pMemory, &pMemory);
}

} // namespace

// A failed creation is traced under the operation's own name.
TEST(BuffersCalls, FailedCreationsAreTracedUnderTheirOperation)
{
    ko_test::CTestDevice Device(ko_test::CTestDevice::Fake);
    const BYTE           abyData[64] = {};
    ko_test::CVerboseLog Verbose;
    // Both calls have valid arguments, so they reach the device's CreateBuffer. Since vertex and
    // index buffers share that call, only the operation name in the log tells the two failures
    // apart.
    const ko_test::AnyLineCase aCases[] = {
        {ko_test::DXErrorAtAnyLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::CreateVertexBuffer", "CreateVertexBuffer"),
         [&] { EXPECT_FALSE(Device->CreateVertexBuffer(sizeof(abyData), 0, 0, 1, 0, abyData)); }},
        {ko_test::DXErrorAtAnyLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::CreateIndexBuffer", "CreateIndexBuffer"),
         [&] { EXPECT_FALSE(Device->CreateIndexBuffer(sizeof(abyData), USAGE_DYNAMIC, 0, 0, 1, 0, nullptr)); }},
    };
    // No call number is given: the failure has to hold for both cases, until StopFailing.
    Device.FakeDevice()->FailCall(ko_test::EFakeCall::CreateBuffer, E_OUTOFMEMORY);
    ko_test::ExpectEachLoggedOnce(aCases);
    Device.FakeDevice()->StopFailing(ko_test::EFakeCall::CreateBuffer);
    // A failed creation must not leave its ID registered with a null or stale buffer.
    EXPECT_EQ(Device->_GetVertexBuffer(1), nullptr);
    EXPECT_EQ(Device->_GetIndexBuffer(1), nullptr);
}
