// The fakes themselves: the journal's texts and comparison, the failure
// switch, the objects the device makes, and the live count.
#include <gtest/gtest.h>

#include <string.h>

#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"

using ko_test::CFakeD3D11Context;
using ko_test::CFakeD3D11Device;
using ko_test::EFakeCall;

namespace
{

// Owns the fake device's first reference and drops it at the end. The context is borrowed from the
// device and gets no release here; whatever else a test creates, it has to release itself.
class FakeDevice : public testing::Test
{
protected:
    ~FakeDevice() override { m_pDevice->Release(); }

    CFakeD3D11Device*  m_pDevice  = new CFakeD3D11Device;
    // Must stay declared after m_pDevice, because members are initialized in that order and this
    // one calls through it.
    CFakeD3D11Context* m_pContext = m_pDevice->Context();
};

// Map with WRITE_DISCARD needs dynamic usage together with CPU write access. Direct3D wants
// constant buffer sizes in multiples of 16, which the 64 used below is.
D3D11_BUFFER_DESC DynamicBufferDesc(UINT uBytes)
{
    D3D11_BUFFER_DESC Desc = {};
    Desc.ByteWidth         = uBytes;
    Desc.Usage             = D3D11_USAGE_DYNAMIC;
    Desc.BindFlags         = D3D11_BIND_CONSTANT_BUFFER;
    Desc.CPUAccessFlags    = D3D11_CPU_ACCESS_WRITE;
    return Desc;
}

} // namespace

TEST_F(FakeDevice, TheJournalPrintsEachCallWithItsArguments)
{
    D3D11_SAMPLER_DESC  SamplerDesc   = {};
    ID3D11SamplerState* apSamplers[2] = {};
    ASSERT_EQ(m_pDevice->CreateSamplerState(&SamplerDesc, &apSamplers[0]), S_OK);
    D3D11_VIEWPORT      Viewport      = {0.0f, 0.0f, 64.0f, 32.5f, 0.0f, 1.0f};
    UINT                uStride = 24, uOffset = 48;
    m_pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_pContext->DrawIndexed(300, 0, -2);
    // Two slots are set but the second pointer stays null; the journal prints the count 2 and then
    // just the first object.
    m_pContext->PSSetSamplers(3, 2, apSamplers);
    m_pContext->RSSetViewports(1, &Viewport);
    m_pContext->IASetVertexBuffers(0, 1, nullptr, &uStride, &uOffset);
    m_pContext->Map(nullptr, 0, D3D11_MAP_WRITE_DISCARD, 0, nullptr);
    m_pContext->ClearState();

    // Enums appear as numbers, TRIANGLELIST and WRITE_DISCARD both being 4. Strides, offsets and
    // viewport fields are printed by value, a null object as null, and Map's output pointer is
    // left out.
    std::vector<std::string> Expected = {
        "IASetPrimitiveTopology(4)",
        "DrawIndexed(300,0,-2)",
        "PSSetSamplers(3,2," + ko_test::FakeArgText(apSamplers[0]) + ")",
        "RSSetViewports(1,0,0,64,32.5,0,1)",
        "IASetVertexBuffers(0,1,null,24,48)",
        "Map(null,0,4,0)",
        "ClearState()",
    };
    EXPECT_EQ(m_pContext->Journal().Texts(), Expected);
    // Builds the same text from typed arguments, so a test can expect an object without formatting
    // its pointer.
    EXPECT_EQ(ko_test::FakeCallText(EFakeCall::PSSetSamplers, 3, 2, apSamplers[0]), Expected[2]);
    KO_EXPECT_JOURNAL(m_pContext->Journal(), Expected);

    // Picking one kind.
    KO_EXPECT_JOURNAL(m_pContext->Journal(), {"DrawIndexed(300,0,-2)", "ClearState()"},
                      {EFakeCall::DrawIndexed, EFakeCall::ClearState});
    const ko_test::FakeCall* pCall = m_pContext->Journal().Find(EFakeCall::PSSetSamplers);
    ASSERT_NE(pCall, nullptr);
    EXPECT_EQ(pCall->U(0), 3u);
    EXPECT_EQ(pCall->P(2), apSamplers[0]);
    // The second argument counts matches from zero, so 1 asks for a second PSSetSamplers, which
    // was not made.
    EXPECT_EQ(m_pContext->Journal().Find(EFakeCall::PSSetSamplers, 1), nullptr);
    EXPECT_EQ(m_pContext->Journal().Count(EFakeCall::Draw), 0u);
    apSamplers[0]->Release();
}

TEST_F(FakeDevice, AMismatchNamesTheFirstDifferingEntryAndListsTheJournal)
{
    m_pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_pContext->DrawIndexed(300, 0, 0);
    const ko_test::CFakeCallJournal& rJournal = m_pContext->Journal();

    // Entries count from 0, and the marker stands at the first one that differs.
    EXPECT_EQ(rJournal.Diff({"IASetPrimitiveTopology(4)", "Draw(3,0)"}),
              "entry 1 is DrawIndexed(300,0,0), expected Draw(3,0)\n"
              "journal, 2 entries:\n"
              "  0 IASetPrimitiveTopology(4)\n"
              "> 1 DrawIndexed(300,0,0)\n");
    // The cut at 51 characters ends inside the first line and leaves out the journal listing after
    // it.
    EXPECT_EQ(rJournal.Diff({"IASetPrimitiveTopology(4)"}).substr(0, 51),
              "entry 1 is DrawIndexed(300,0,0), expected no more e");
    EXPECT_EQ(rJournal.Diff({"IASetPrimitiveTopology(4)", "DrawIndexed(300,0,0)", "Flush()"}).substr(0, 39),
              "entry 2 is missing, expected Flush()\njo");
    // No Flush has been called yet, so the filtered journal equals the empty list, and an empty
    // string means a match.
    EXPECT_EQ(rJournal.Diff({}, {EFakeCall::Flush}), "");

    // Off, calls are counted only; Clear forgets both.
    m_pContext->Journal().SetRecording(false);
    m_pContext->Flush();
    EXPECT_EQ(rJournal.Entries().size(), 2u);
    EXPECT_EQ(rJournal.Count(EFakeCall::Flush), 1u);
    m_pContext->Journal().Clear();
    EXPECT_EQ(rJournal.Count(EFakeCall::DrawIndexed), 0u);
    EXPECT_TRUE(rJournal.Entries().empty());
}

TEST_F(FakeDevice, TheFailureSwitchFailsTheNthCallOrEveryCall)
{
    struct Case
    {
        // Counted from 1; 0 makes the failure last until it is stopped.
        UINT             uNth;
        std::vector<int> Fails; // per call: 1 when it must fail
    };
    const Case aCases[] = {
        {1, {1, 0, 0}},
        {2, {0, 1, 0, 0}},
        {0, {1, 1, 1}},
    };
    D3D11_BUFFER_DESC Desc = DynamicBufferDesc(64);
    for (const Case& rCase : aCases)
    {
        // Limits the total checked at the end of the pass to this row's own calls.
        m_pDevice->ResetCounts();
        m_pDevice->FailCall(EFakeCall::CreateBuffer, E_OUTOFMEMORY, rCase.uNth);
        for (size_t i = 0; i < rCase.Fails.size(); ++i)
        {
            // A non-null marker that is not dereferenced: finding null after a failed call shows
            // that CreateBuffer cleared it.
            ID3D11Buffer* pBuffer = reinterpret_cast<ID3D11Buffer*>(1);
            HRESULT       hr      = m_pDevice->CreateBuffer(&Desc, nullptr, &pBuffer);
            SCOPED_TRACE(testing::Message() << "nth " << rCase.uNth << ", call " << i + 1);
            if (rCase.Fails[i])
            {
                EXPECT_EQ(hr, E_OUTOFMEMORY);
                EXPECT_EQ(pBuffer, nullptr);
            }
            else
            {
                EXPECT_EQ(hr, S_OK);
                ASSERT_NE(pBuffer, nullptr);
                pBuffer->Release();
            }
        }
        // Failed calls count too: the row {0, 1, 0, 0} must give 4, not 3.
        EXPECT_EQ(m_pDevice->Calls(EFakeCall::CreateBuffer), rCase.Fails.size());
    }
    // The last row set the failure for every call, so without this the next CreateBuffer would
    // fail as well.
    m_pDevice->StopFailing(EFakeCall::CreateBuffer);
    ID3D11Buffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateBuffer(&Desc, nullptr, &pBuffer), S_OK);

    // Map: a dynamic buffer's own memory, unless the switch says otherwise.
    D3D11_MAPPED_SUBRESOURCE Mapped = {};
    ASSERT_EQ(m_pContext->Map(pBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped), S_OK);
    memset(Mapped.pData, 0xAB, 64);
    m_pContext->Unmap(pBuffer, 0);
    ko_test::CFakeBuffer* pFake = ko_test::CFakeBuffer::From(pBuffer);
    ASSERT_NE(pFake, nullptr);
    EXPECT_EQ(pFake->m_Memory.size(), 64u);
    EXPECT_EQ(pFake->m_Memory[63], 0xAB);
    // Map has been called once already, yet 1 picks the very next call: the count begins at
    // FailCall. The call after that succeeds again.
    m_pDevice->FailCall(EFakeCall::Map, DXGI_ERROR_DEVICE_REMOVED, 1);
    EXPECT_EQ(m_pContext->Map(pBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped), DXGI_ERROR_DEVICE_REMOVED);
    // Mapped still held the pointer from the earlier Map, so null here means the failing call
    // cleared it.
    EXPECT_EQ(Mapped.pData, nullptr);
    EXPECT_EQ(m_pContext->Map(pBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped), S_OK);
    m_pContext->Unmap(pBuffer, 0);
    pBuffer->Release();
}

TEST_F(FakeDevice, ObjectsKeepTheirDescriptorsAndViewsHoldTheirResource)
{
    D3D11_TEXTURE2D_DESC TexDesc = {64, 32, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture2D(&TexDesc, nullptr, &pTexture), S_OK);
    D3D11_TEXTURE2D_DESC Read = {};
    pTexture->GetDesc(&Read);
    EXPECT_EQ(memcmp(&Read, &TexDesc, sizeof(Read)), 0);

    ID3D11RenderTargetView* pView = nullptr;
    ASSERT_EQ(m_pDevice->CreateRenderTargetView(pTexture, nullptr, &pView), S_OK);
    long nAlive = ko_test::FakeObjectsAlive();
    pTexture->Release(); // the view keeps it
    EXPECT_EQ(ko_test::FakeObjectsAlive(), nAlive);
    ID3D11Resource* pResource = nullptr;
    pView->GetResource(&pResource);
    EXPECT_EQ(pResource, pTexture);
    // GetResource added a reference. Kept, it would let the texture outlive the view, and the
    // count below would be one too high.
    pResource->Release();
    pView->Release();
    // The view held the texture's last reference, so both objects end here.
    EXPECT_EQ(ko_test::FakeObjectsAlive(), nAlive - 2);

    // A query answers the result set.
    D3D11_QUERY_DESC QueryDesc = {D3D11_QUERY_OCCLUSION, 0};
    ID3D11Query*     pQuery    = nullptr;
    ASSERT_EQ(m_pDevice->CreateQuery(&QueryDesc, &pQuery), S_OK);
    EXPECT_EQ(pQuery->GetDataSize(), sizeof(UINT64));
    static_cast<ko_test::CFakeQuery*>(pQuery)->SetResult(UINT64(1234), S_OK);
    UINT64 uSamples = 0;
    EXPECT_EQ(m_pContext->GetData(pQuery, &uSamples, sizeof(uSamples), 0), S_OK);
    EXPECT_EQ(uSamples, 1234u);
    // S_FALSE is how GetData says that a result is not ready yet.
    static_cast<ko_test::CFakeQuery*>(pQuery)->SetResult(UINT64(0), S_FALSE);
    EXPECT_EQ(m_pContext->GetData(pQuery, &uSamples, sizeof(uSamples), 0), S_FALSE);
    pQuery->Release();

    // The context answers as ID3D11DeviceContext1.
    ID3D11DeviceContext1* pContext1 = nullptr;
    ASSERT_EQ(m_pContext->QueryInterface(__uuidof(ID3D11DeviceContext1), (void**)&pContext1), S_OK);
    UINT uFirst = 16, uCount = 32;
    // Made through the second interface, the call still has to land in the same context's journal.
    pContext1->VSSetConstantBuffers1(0, 1, nullptr, &uFirst, &uCount);
    pContext1->Release();
    KO_EXPECT_JOURNAL(m_pContext->Journal(), {"VSSetConstantBuffers1(0,1,null,16,32)"},
                      {EFakeCall::VSSetConstantBuffers1});
}

TEST(FakeObjects, CountThemselvesWhileTheyLive)
{
    long nBefore = ko_test::FakeObjectsAlive();
    ko_test::CFakeDXGIFactory* pFactory = new ko_test::CFakeDXGIFactory;
    pFactory->AddAdapter(L"adapter", 0x10DE, 1, ko_test::MiB(256))->AddOutput();
    CFakeD3D11Device* pDevice = new CFakeD3D11Device; // and its context
    // The five are the factory, its adapter, the output, the device and its context. Releasing
    // factory and device below must take the other three along.
    EXPECT_EQ(ko_test::FakeObjectsAlive(), nBefore + 5);
    pDevice->Release();
    pFactory->Release();
    EXPECT_EQ(ko_test::FakeObjectsAlive(), nBefore);
}

// Run only by the "fakes_leak" entry, which expects the leak check to report it.
TEST(FakeLeak, DISABLED_LeavesAFakeAlive)
{
    // Leaves the device and its context alive. GoogleTest skips a DISABLED_ test unless it is told
    // to run those too.
    new CFakeD3D11Device; // never released, on purpose
}
