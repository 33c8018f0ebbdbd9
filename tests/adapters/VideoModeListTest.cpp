// The display modes of an adapter's outputs, and how the host receives them.
#include <gtest/gtest.h>

#include <vector>

#include "AdapterTestKit.h"
#include "adapters/DriverList.h"
#include "adapters/VideoModeList.h"

using ko_graph_dx11::CDriver;
using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::CVideoMode;
using ko_graph_dx11::CVideoModeList;
using namespace ko_test;

namespace
{

// The adapter tests expect these formats to be asked in this order. The last two are asked only
// when the first gives an empty answer, or fails with something other than "not found", and no
// desktop mode stands in.
const DXGI_FORMAT RGBA8   = DXGI_FORMAT_R8G8B8A8_UNORM;
const DXGI_FORMAT RGBA16F = DXGI_FORMAT_R16G16B16A16_FLOAT;
const DXGI_FORMAT RGB10A2 = DXGI_FORMAT_R10G10B10A2_UNORM;

// Compares all seven fields. The rate's two parts are compared separately, so 60/1 and 120/2 count
// as different modes here although both mean 60 Hz. A test therefore pins which of the listed
// fractions was kept.
bool SameMode(const DXGI_MODE_DESC& rA, const DXGI_MODE_DESC& rB)
{
    return rA.Width == rB.Width && rA.Height == rB.Height && rA.RefreshRate.Numerator == rB.RefreshRate.Numerator &&
           rA.RefreshRate.Denominator == rB.RefreshRate.Denominator && rA.Format == rB.Format &&
           rA.ScanlineOrdering == rB.ScanlineOrdering && rA.Scaling == rB.Scaling;
}

std::string Describe(const std::vector<DXGI_MODE_DESC>& rModes)
{
    std::string Text;
    char szMode[96];
    for (const DXGI_MODE_DESC& rMode : rModes)
    {
        // snprintf cuts a text that would not fit into 95 characters and the terminator, so
        // extreme values shorten the message instead of overrunning the buffer.
        snprintf(szMode, sizeof(szMode), "[%ux%u %u/%u fmt %d scan %d scale %d] ", rMode.Width, rMode.Height,
                 rMode.RefreshRate.Numerator, rMode.RefreshRate.Denominator, (int)rMode.Format,
                 (int)rMode.ScanlineOrdering, (int)rMode.Scaling);
        Text += szMode;
    }
    return Text;
}

// The order counts: entry i is compared with entry i. It returns an AssertionResult rather than a
// bool so that a failing EXPECT_TRUE prints both lists in full.
testing::AssertionResult SameModes(const std::vector<DXGI_MODE_DESC>& rActual,
                                   const std::vector<DXGI_MODE_DESC>& rExpected)
{
    bool bSame = rActual.size() == rExpected.size();
    // bSame in the condition stops at the first difference. It also skips the loop when the sizes
    // differ, so rExpected[i] is never read past its end.
    for (size_t i = 0; bSame && i < rActual.size(); ++i)
        bSame = SameMode(rActual[i], rExpected[i]);
    if (bSame)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "actual:   " << Describe(rActual) << "\nexpected: " << Describe(rExpected);
}

// The list expected when no output gives a mode and no desktop mode stands in: 17 sizes, each at
// 60/1, R8G8B8A8 and centered scaling. SameModes compares by position, so the rows must stay in
// the order in which the list is built.
std::vector<DXGI_MODE_DESC> FallbackModes()
{
    const UINT aSizes[][2] = {{1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
                              {1600, 900},  {1600, 1024}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
                              {1920, 1440}, {2048, 1536}, {2560, 1440}, {2560, 1600}, {3840, 2160}};
    std::vector<DXGI_MODE_DESC> Modes;
    for (const auto& rSize : aSizes)
        Modes.push_back(MakeModeDesc(rSize[0], rSize[1], 60, 1, RGBA8, DXGI_MODE_SCALING_CENTERED));
    return Modes;
}

// An adapter record made on a fake adapter, as the adapter list makes it.
class CVideoModeTest : public testing::Test
{
protected:
    // The new adapter starts with one reference, which belongs to the fixture and is given back in
    // the destructor. The defaults are a local session and a readable desktop, so a test that
    // wants the remote case must set it itself.
    CVideoModeTest() : m_pAdapter(new CFakeDXGIAdapter(L"NVIDIA GeForce RTX 3070", 0x10DE, 0x2484, MiB(8192)))
    {
        m_Platform.SetRemoteSession(false);
        m_Platform.SetDesktopMode(1600, 900, 60);
    }
    ~CVideoModeTest() override
    {
        // The record goes first so that the references it holds are back before the counts are
        // read. What remains must be the fixture's one reference on the adapter and one on each
        // output; a higher count means that the listing leaked one. The adapter's own Release
        // comes last because the loop still reads its outputs.
        delete m_pDriver;
        EXPECT_EQ(m_pAdapter->Refs(), 1u);
        for (CFakeDXGIOutput* pOutput : m_pAdapter->m_Outputs)
            EXPECT_EQ(pOutput->Refs(), 1u);
        m_pAdapter->Release();
    }

    // Lists the modes (the record's constructor does) and returns them.
    std::vector<DXGI_MODE_DESC> List()
    {
        // Lets a test list more than once: the earlier record is dropped before a new one is made.
        // On the first call the pointer is null and the delete does nothing.
        delete m_pDriver;
        // The record takes over this reference and gives it back when it is deleted. Without the
        // AddRef it would use up the fixture's own, and the count of 1 expected in the destructor
        // would not hold.
        m_pAdapter->AddRef();
        m_pDriver = new CDriver(m_pAdapter);
        std::vector<DXGI_MODE_DESC> Modes;
        CVideoModeList* pList = m_pDriver->GetVideoModeList();
        // Without a list the result is empty, so a test that expects modes fails in its comparison
        // instead of crashing here.
        if (!pList)
            return Modes;
        for (UINT i = 0; i < pList->GetCount(); ++i)
            Modes.push_back(*pList->GetMode(i));
        // The index equal to the count is the first one out of range and must give null. This is
        // checked on each listing, the empty one included.
        EXPECT_EQ(pList->GetMode(pList->GetCount()), nullptr);
        return Modes;
    }

    CFakePlatform     m_Platform;
    CFakeDXGIAdapter* m_pAdapter;
    // Stays alive after List() returns, so a test can go on calling the same record, for example
    // to run Enumerate() again. The next List() or the destructor deletes it.
    CDriver*          m_pDriver = nullptr;
};

TEST_F(CVideoModeTest, KeepsTheHighestRefreshRateOfEachResolutionAcrossOutputs)
{
    // 599/10 is 59.9 Hz, so the three outputs offer 59.9, 144 and 120. The best rate sits in the
    // middle: keeping the first or the last answer would both fail.
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 599, 10)});
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 144, 1)});
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 120, 1)});
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 144, 1)}));
}

TEST_F(CVideoModeTest, TheSameModeTwiceKeepsTheFirstScaling)
{
    // Size, format and rate are equal and only the scaling differs. An equal rate is not a higher
    // one, so the second mode must neither replace the first nor add an entry.
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 60, 1, RGBA8, DXGI_MODE_SCALING_STRETCHED),
                                              MakeModeDesc(1920, 1080, 60, 1, RGBA8, DXGI_MODE_SCALING_CENTERED)});
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 60, 1, RGBA8, DXGI_MODE_SCALING_STRETCHED)}));
}

// A faster rate replaces only the rate; the first scaling and scanline stay.
TEST_F(CVideoModeTest, AFasterRateReplacesOnlyTheRate)
{
    DXGI_MODE_DESC Faster   = MakeModeDesc(1920, 1080, 144, 1, RGBA8, DXGI_MODE_SCALING_STRETCHED);
    Faster.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    // The rates arrive as 0, 60/0, 59.9, 144 and about 59.94. A zero denominator must not count as
    // an infinite rate, or 60/0 would win and stay. The last mode shows that a slower rate does
    // not lower the 144 already kept.
    m_pAdapter->AddOutput()->SetModes(
        RGBA8, {MakeModeDesc(1920, 1080, 0, 1, RGBA8, DXGI_MODE_SCALING_CENTERED), MakeModeDesc(1920, 1080, 60, 0),
                MakeModeDesc(1920, 1080, 599, 10), Faster, MakeModeDesc(1920, 1080, 60000, 1001)});
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 144, 1, RGBA8, DXGI_MODE_SCALING_CENTERED)}));
}

// Rates are compared as floats: two that a float cannot tell apart are one
// rate, and the first answer's stays.
TEST_F(CVideoModeTest, RatesEqualAsFloatsKeepTheFirst)
{
    // The exact quotients are about 99.9999000 and 99.9999010, one millionth apart, while
    // neighbouring floats just below 100 are about 0.0000076 apart. Compared exactly, the second
    // would be higher and would replace the first.
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 100000000, 1000001),
                                              MakeModeDesc(1920, 1080, 100000001, 1000001)});
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 100000000, 1000001)}));
}

TEST_F(CVideoModeTest, ModesStandInTheOrderOfFirstAppearance)
{
    m_pAdapter->AddOutput()->SetModes(
        RGBA8, {MakeModeDesc(1920, 1080, 60, 1), MakeModeDesc(1280, 720, 60, 1), MakeModeDesc(2560, 1440, 60, 1)});
    // The second output raises 1280x720 from 60 to 75 Hz, which must change the entry in place at
    // the second position. 800x600 is new and goes to the end.
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(800, 600, 60, 1), MakeModeDesc(1280, 720, 75, 1)});
    EXPECT_TRUE(SameModes(List(), (std::vector<DXGI_MODE_DESC>{MakeModeDesc(1920, 1080, 60, 1), MakeModeDesc(1280, 720, 75, 1),
                                                      MakeModeDesc(2560, 1440, 60, 1), MakeModeDesc(800, 600, 60, 1)})));
    // With this flag DXGI also lists the modes that need scaling, which it leaves out by default.
    EXPECT_EQ(m_pAdapter->m_Outputs[0]->m_Calls[0].uFlags, (UINT)DXGI_ENUM_MODES_SCALING);
}

TEST_F(CVideoModeTest, AnAdapterWithoutOutputsGetsTheCommonResolutions)
{
    std::vector<DXGI_MODE_DESC> Modes = List();
    EXPECT_TRUE(SameModes(Modes, FallbackModes()));
    // The literal numbers check FallbackModes() itself, so the test does not rest on the helper
    // alone. The ASSERT must come before front() and back(), which are undefined on an empty
    // vector.
    ASSERT_EQ(Modes.size(), 17u);
    EXPECT_EQ(Modes.front().Width, 1280u);
    EXPECT_EQ(Modes.front().Height, 768u);
    EXPECT_EQ(Modes.back().Width, 3840u);
    EXPECT_EQ(Modes.back().Height, 2160u);
}

TEST_F(CVideoModeTest, AnOutputWithoutModesAsksAllFormatsThenFallsBack)
{
    // No modes are set for the output, so each of the three formats gets an empty answer. Only
    // after the last one may the common resolutions step in.
    CFakeDXGIOutput* pOutput = m_pAdapter->AddOutput();
    EXPECT_TRUE(SameModes(List(), FallbackModes()));
    EXPECT_EQ(pOutput->AskedFormats(), (std::vector<DXGI_FORMAT>{RGBA8, RGBA16F, RGB10A2}));
}

// An empty R8G8B8A8 answer: the other two formats are listed, for this output
// and every later one.
TEST_F(CVideoModeTest, AnEmptyFirstAnswerListsAllThreeFormatsFromThenOn)
{
    CFakeDXGIOutput* pFirst = m_pAdapter->AddOutput();
    pFirst->SetModes(RGBA16F, {MakeModeDesc(1920, 1080, 60, 1, RGBA16F)});
    pFirst->SetModes(RGB10A2, {MakeModeDesc(1920, 1080, 60, 1, RGB10A2)});
    CFakeDXGIOutput* pSecond = m_pAdapter->AddOutput();
    // This output does answer for R8G8B8A8, yet it must be asked for the other two formats as
    // well, because the first output has already switched the listing over. Its three modes share
    // size and rate and still stay separate entries: modes are merged only within one format.
    pSecond->SetModes(RGBA8, {MakeModeDesc(2560, 1440, 60, 1)});
    pSecond->SetModes(RGBA16F, {MakeModeDesc(2560, 1440, 60, 1, RGBA16F)});
    pSecond->SetModes(RGB10A2, {MakeModeDesc(2560, 1440, 60, 1, RGB10A2)});

    EXPECT_TRUE(SameModes(List(), (std::vector<DXGI_MODE_DESC>{
                             MakeModeDesc(1920, 1080, 60, 1, RGBA16F), MakeModeDesc(1920, 1080, 60, 1, RGB10A2),
                             MakeModeDesc(2560, 1440, 60, 1), MakeModeDesc(2560, 1440, 60, 1, RGBA16F),
                             MakeModeDesc(2560, 1440, 60, 1, RGB10A2)})));
    EXPECT_EQ(pFirst->AskedFormats(), (std::vector<DXGI_FORMAT>{RGBA8, RGBA16F, RGB10A2}));
    EXPECT_EQ(pSecond->AskedFormats(), (std::vector<DXGI_FORMAT>{RGBA8, RGBA16F, RGB10A2}));
}

TEST_F(CVideoModeTest, OnlyTheFirstFormatIsAskedWhileItAnswers)
{
    CFakeDXGIOutput* pOutput = m_pAdapter->AddOutput();
    pOutput->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 60, 1)});
    // This mode is there to be missed. It would show up in the list if the second format were
    // asked although the first had answered.
    pOutput->SetModes(RGBA16F, {MakeModeDesc(1920, 1080, 60, 1, RGBA16F)});
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 60, 1)}));
    EXPECT_EQ(pOutput->AskedFormats(), std::vector<DXGI_FORMAT>{RGBA8});
}

// "Not found" ends the output's formats without asking the others.
TEST_F(CVideoModeTest, NotFoundEndsTheOutputsFormats)
{
    CFakeDXGIOutput* pFirst = m_pAdapter->AddOutput();
    // Unlike an empty answer, this failure must not switch the listing to all three formats, so
    // the second output is asked for R8G8B8A8 alone.
    pFirst->SetFailure(RGBA8, DXGI_ERROR_NOT_FOUND);
    CFakeDXGIOutput* pSecond = m_pAdapter->AddOutput();
    pSecond->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 60, 1)});
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 60, 1)}));
    EXPECT_EQ(pFirst->AskedFormats(), std::vector<DXGI_FORMAT>{RGBA8});
    EXPECT_EQ(pSecond->AskedFormats(), std::vector<DXGI_FORMAT>{RGBA8});
}

TEST_F(CVideoModeTest, MoreModesThanTheBufferHoldsAreAllListed)
{
    // The widths run from 640 to 1239, all different, so nothing merges and the 600 modes must
    // come back one for one.
    std::vector<DXGI_MODE_DESC> Many;
    for (UINT i = 0; i < 600; ++i)
        Many.push_back(MakeModeDesc(640 + i, 480, 60, 1));
    CFakeDXGIOutput* pOutput = m_pAdapter->AddOutput();
    pOutput->SetModes(RGBA8, Many);

    EXPECT_TRUE(SameModes(List(), Many));
    // The first call offers room for 512 modes, too few for 600. The second asks for the count
    // without a buffer, and the third repeats the request with room for exactly 600.
    ASSERT_EQ(pOutput->m_Calls.size(), 3u);
    EXPECT_EQ(pOutput->m_Calls[0].uCount, 512u);
    EXPECT_TRUE(pOutput->m_Calls[0].bBuffer);
    EXPECT_FALSE(pOutput->m_Calls[1].bBuffer); // the count alone
    EXPECT_EQ(pOutput->m_Calls[2].uCount, 600u);
    EXPECT_TRUE(pOutput->m_Calls[2].bBuffer);
}

// The larger buffer serves the later outputs too.
TEST_F(CVideoModeTest, TheLargerBufferServesLaterOutputs)
{
    std::vector<DXGI_MODE_DESC> Many;
    for (UINT i = 0; i < 600; ++i)
        Many.push_back(MakeModeDesc(640 + i, 480, 60, 1));
    m_pAdapter->AddOutput()->SetModes(RGBA8, Many);
    CFakeDXGIOutput* pSecond = m_pAdapter->AddOutput();
    pSecond->SetModes(RGBA8, {MakeModeDesc(4096, 2160, 60, 1)});
    // 600 modes from the first output plus one from the second, whose size does not occur among
    // the others. A single call with a capacity of 600 shows that the buffer neither shrank back
    // to 512 nor had to grow again.
    EXPECT_EQ(List().size(), 601u);
    ASSERT_EQ(pSecond->m_Calls.size(), 1u);
    EXPECT_EQ(pSecond->m_Calls[0].uCount, 600u);
}

// Over a remote desktop DXGI lists nothing; the desktop's resolution stands in.
TEST_F(CVideoModeTest, RemoteDesktopListsTheDesktopResolution)
{
    struct
    {
        const char* pszCase;
        bool        bRemote;
        bool        bDesktopReadable;
        // The expected outcome: true when the desktop's size is listed alone, false when the
        // common resolutions are. Only a remote session with a readable desktop gives true.
        bool        bDesktopMode;
    } aCases[] = {
        {"remote session", true, true, true},
        {"local session", false, true, false},
        {"remote session, desktop unreadable", true, false, false},
    };
    CFakeDXGIOutput* pOutput = m_pAdapter->AddOutput();
    pOutput->SetFailure(RGBA8, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    pOutput->SetFailure(RGBA16F, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    pOutput->SetFailure(RGB10A2, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszCase);
        m_Platform.SetRemoteSession(rCase.bRemote);
        // The desktop runs at 75 Hz here, while the mode expected below has 60/1: only width and
        // height come from the desktop.
        if (rCase.bDesktopReadable)
            m_Platform.SetDesktopMode(1600, 900, 75);
        else
            m_Platform.SetNoDesktopMode();
        // The same output serves all the cases, so the calls of the case before must go, or
        // AskedFormats() would report them too.
        pOutput->m_Calls.clear();
        if (rCase.bDesktopMode)
        {
            EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1600, 900, 60, 1, RGBA8, DXGI_MODE_SCALING_CENTERED)}));
            EXPECT_EQ(pOutput->AskedFormats(), std::vector<DXGI_FORMAT>{RGBA8});
        }
        else
        {
            EXPECT_TRUE(SameModes(List(), FallbackModes()));
            EXPECT_EQ(pOutput->AskedFormats(), (std::vector<DXGI_FORMAT>{RGBA8, RGBA16F, RGB10A2}));
        }
    }
}

// A failing output ends the listing: what was merged stays, no fallback.
TEST_F(CVideoModeTest, AFailingOutputKeepsWhatWasListed)
{
    m_pAdapter->AddOutput()->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 60, 1)});
    m_pAdapter->m_hrEnumOutputsEnd = DXGI_ERROR_DEVICE_REMOVED;
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 60, 1)}));
    // The record's constructor cannot return a result, so Enumerate() is called once more on the
    // same record to see that the failure is reported even though modes were listed.
    EXPECT_FALSE(m_pDriver->GetVideoModeList()->Enumerate());
    EXPECT_TRUE(SameModes(List(), {MakeModeDesc(1920, 1080, 60, 1)}));

    // The vector holds plain pointers and clear() releases nothing, so the output's reference is
    // given back first. With no output left the failure comes at once, and the list must stay
    // empty instead of taking the 17 common resolutions.
    m_pAdapter->m_Outputs[0]->Release();
    m_pAdapter->m_Outputs.clear();
    EXPECT_TRUE(List().empty());
}

TEST_F(CVideoModeTest, ARecordWithoutAdapterListsNothing)
{
    CDriver Driver(nullptr);
    // The list object exists even for a null adapter and holds nothing, not even the common
    // resolutions. The description must be an empty string rather than null, since EXPECT_STREQ
    // tells the two apart.
    ASSERT_NE(Driver.GetVideoModeList(), nullptr);
    EXPECT_EQ(Driver.GetVideoModeList()->GetCount(), 0u);
    EXPECT_FALSE(Driver.GetVideoModeList()->Enumerate());
    EXPECT_STREQ(Driver.GetDescription(), "");
    EXPECT_EQ(Driver.GetDeviceId(), 0u);
    EXPECT_EQ(Driver.dedicatedVideoMemoryMB, 0u);
}

TEST(VideoMode, IsADXGIModeDescFieldForField)
{
    // Width and height take bytes 0 to 7, the rate's two halves 8 to 15, the format 16, the
    // scanline order 20 and the scaling 24, which makes 7 * 4 = 28 bytes. A field added or moved
    // on either side must stop the build here.
    static_assert(sizeof(CVideoMode) == 28, "seven 32-bit fields");
    static_assert(offsetof(CVideoMode, RefreshRate) == 8 && offsetof(CVideoMode, Format) == 16 &&
                      offsetof(CVideoMode, Scaling) == 24,
                  "DXGI_MODE_DESC order");
}

// --- GetDisplayMode ----------------------------------------------------------

class CDisplayModeSlotTest : public CFakeMachineTest
{
protected:
    CDisplayModeSlotTest()
    {
        // The machine starts with one adapter and one output. Each test arranges the outputs and
        // their modes first and calls CreateDevice() after that.
        m_pOutput = m_pFactory->AddAdapter(L"NVIDIA GeForce RTX 3070", 0x10DE, 0x2484, MiB(8192))->AddOutput();
    }
    CFakeDXGIOutput* m_pOutput;
};

TEST_F(CDisplayModeSlotTest, CountThenCapacityBoundedCopy)
{
    std::vector<DXGI_MODE_DESC> Twenty;
    // Width, height and rate all change with i, so an entry copied from the wrong index or a
    // swapped field shows up.
    for (UINT i = 0; i < 20; ++i)
        Twenty.push_back(MakeModeDesc(800 + 10 * i, 600 + i, 60 + i, 1));
    m_pOutput->SetModes(RGBA8, Twenty);
    ASSERT_NE(CreateDevice(), nullptr);

    // A null array asks for the number of modes, and the capacity is then ignored: 3 still gives
    // 20.
    EXPECT_EQ(m_pDevice->GetDisplayMode(nullptr, 0), 20u);
    EXPECT_EQ(m_pDevice->GetDisplayMode(nullptr, 3), 20u);

    DisplayModeInfo aModes[32];
    const DisplayModeInfo Marker = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    struct
    {
        UINT uCapacity;
        // Both the expected return value and the number of entries filled, the smaller of the
        // capacity and 20.
        UINT uWritten;
    } aCases[] = {{0, 0}, {5, 5}, {20, 20}, {32, 20}};
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(rCase.uCapacity);
        for (DisplayModeInfo& rMode : aModes)
            rMode = Marker;
        EXPECT_EQ(m_pDevice->GetDisplayMode(aModes, rCase.uCapacity), rCase.uWritten);
        for (UINT i = 0; i < rCase.uWritten; ++i)
        {
            EXPECT_EQ(aModes[i].uWidth, 800 + 10 * i);
            EXPECT_EQ(aModes[i].uHeight, 600 + i);
            EXPECT_EQ(aModes[i].uBitsPerPixel, 32u);
            EXPECT_EQ(aModes[i].uRefreshRate, 60 + i);
        }
        // The entry right after the last one written must still hold the marker. The highest index
        // used is 20, which lies inside the array of 32.
        EXPECT_EQ(aModes[rCase.uWritten].uWidth, 0xDEADu);
    }
}

TEST_F(CDisplayModeSlotTest, RefreshRateIsRoundedUpToWholeHertz)
{
    struct
    {
        // 59.9 and 59.94 become 60, and 1/3 becomes 1. A zero denominator gives 0 rather than a
        // division error, and the largest UINT must come through unchanged.
        UINT uNumerator;
        UINT uDenominator;
        UINT uHz;
    } aRates[] = {{599, 10, 60}, {60, 0, 60}, {0, 1, 0}, {60000, 1001, 60}, {144, 1, 144},
                  {1, 3, 1},     {0, 0, 0},   {4294967295u, 1, 4294967295u}, {119999, 1000, 120},
                  {60000001, 1000000, 60}}; // the float quotient is 60 exactly
    std::vector<DXGI_MODE_DESC> Modes;
    // Each rate gets a width of its own. With one shared resolution the modes would merge and only
    // the highest rate would be left to check.
    for (UINT i = 0; i < sizeof(aRates) / sizeof(aRates[0]); ++i)
        Modes.push_back(MakeModeDesc(1000 + i, 1000, aRates[i].uNumerator, aRates[i].uDenominator));
    m_pOutput->SetModes(RGBA8, Modes);
    ASSERT_NE(CreateDevice(), nullptr);

    DisplayModeInfo aModes[16] = {};
    ASSERT_EQ(m_pDevice->GetDisplayMode(aModes, 16), (UINT)Modes.size());
    for (UINT i = 0; i < Modes.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << aRates[i].uNumerator << "/" << aRates[i].uDenominator);
        EXPECT_EQ(aModes[i].uRefreshRate, aRates[i].uHz);
    }
}

TEST_F(CDisplayModeSlotTest, BitsPerPixelFollowTheFormat)
{
    // No R8G8B8A8 modes are set, so the empty first answer brings in the other two formats. Four
    // channels of 16 bits make 64 bits per pixel; 10 + 10 + 10 + 2 make 32.
    m_pOutput->SetModes(RGBA16F, {MakeModeDesc(1920, 1080, 60, 1, RGBA16F)});
    m_pOutput->SetModes(RGB10A2, {MakeModeDesc(1920, 1080, 60, 1, RGB10A2)});
    ASSERT_NE(CreateDevice(), nullptr);
    DisplayModeInfo aModes[2] = {};
    ASSERT_EQ(m_pDevice->GetDisplayMode(aModes, 2), 2u);
    EXPECT_EQ(aModes[0].uBitsPerPixel, 64u);
    EXPECT_EQ(aModes[1].uBitsPerPixel, 32u);
}

TEST_F(CDisplayModeSlotTest, ARenderOnlyAdapterOffersTheCommonResolutions)
{
    // Turns the fixture's adapter into one without outputs before the device is made. The
    // reference is released by hand because clearing the vector only drops the pointer. m_pOutput
    // must not be used after this.
    m_pFactory->m_Adapters[0]->m_Outputs[0]->Release();
    m_pFactory->m_Adapters[0]->m_Outputs.clear();
    ASSERT_NE(CreateDevice(), nullptr);
    DisplayModeInfo aModes[17] = {};
    ASSERT_EQ(m_pDevice->GetDisplayMode(aModes, 17), 17u);
    EXPECT_EQ(aModes[0].uWidth, 1280u);
    EXPECT_EQ(aModes[0].uHeight, 768u);
    EXPECT_EQ(aModes[16].uWidth, 3840u);
    EXPECT_EQ(aModes[16].uHeight, 2160u);
    for (const DisplayModeInfo& rMode : aModes)
    {
        EXPECT_EQ(rMode.uBitsPerPixel, 32u);
        EXPECT_EQ(rMode.uRefreshRate, 60u);
    }
}

// Only the chosen adapter's modes are reported.
TEST_F(CDisplayModeSlotTest, ReportsTheChosenAdaptersModes)
{
    m_pOutput->SetModes(RGBA8, {MakeModeDesc(1920, 1080, 60, 1)});
    m_pFactory->AddAdapter(L"AMD Radeon RX 7900 XTX", 0x1002, 0x744C, MiB(24576))
        ->AddOutput()
        ->SetModes(RGBA8, {MakeModeDesc(3840, 2160, 120, 1), MakeModeDesc(2560, 1440, 165, 1)});
    ASSERT_NE(CreateDevice(), nullptr);
    DisplayModeInfo aModes[4] = {};
    // The array has room for all three modes of the machine, so a count of 2 shows that the first
    // adapter's 1920x1080 was left out and not merely cut off.
    ASSERT_EQ(m_pDevice->GetDisplayMode(aModes, 4), 2u);
    EXPECT_EQ(aModes[0].uWidth, 3840u);
    EXPECT_EQ(aModes[0].uRefreshRate, 120u);
    EXPECT_EQ(aModes[1].uWidth, 2560u);
    EXPECT_EQ(aModes[1].uRefreshRate, 165u);
}

} // namespace
