// Which adapter the factory chooses, what the log says about it, and what the
// host learns about it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AdapterTestKit.h"
#include "diagnostics/ErrorTrace.h"
#include "harness/RefusalTable.h"

using ko_graph_dx11::CDriver;
using ko_graph_dx11::CDriverList;
using ko_graph_dx11::CRenderDeviceD3D11;
using namespace ko_test;

namespace
{

// Builds machines out of fake adapters, runs the device's creation on them and checks the choice,
// the log, the reference counts and the answers given to the host. Each test prepares the factory
// and platform first, because the adapters are listed while the device is being created. A table
// of machines covers the choice itself; single tests then cover equal memory, failures at each
// stage, GetAdapterInfo and the state after UnInit. Expected log texts are compared literally, so
// a changed message breaks them.
struct AdapterRecord
{
    const wchar_t* pszDescription;
    // The same text as above in narrow characters: the wide one goes into the fake adapter, this
    // one is looked for in the log.
    const char*    pszAnsi;
    UINT           uVendorId;
    UINT           uDeviceId;
    // In mebibytes, as GetVideoMemorySize reports it; MiB() turns it into bytes for the fake.
    UINT           uMemoryMB;
};

// One row of the table: the adapters in the order they are listed, and what the device should make
// of them.
struct Machine
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char*              pszName;
    std::vector<AdapterRecord> Adapters;
    // An index into Adapters, which is also the index in the device's driver list.
    UINT                     uSelected;
    bool                     bPreferred;
};

const AdapterRecord NVIDIA_512   = {L"NVIDIA GeForce GT 710", "NVIDIA GeForce GT 710", 0x10DE, 0x128B, 512};
const AdapterRecord NVIDIA_8192  = {L"NVIDIA GeForce RTX 3070", "NVIDIA GeForce RTX 3070", 0x10DE, 0x2484, 8192};
const AdapterRecord AMD_8192     = {L"AMD Radeon RX 6600", "AMD Radeon RX 6600", 0x1002, 0x73FF, 8192};
const AdapterRecord INTEL_UHD    = {L"Intel(R) UHD Graphics 630", "Intel(R) UHD Graphics 630", 0x8086, 0x3E92, 128};
// Shares its vendor id with INTEL_UHD but is expected to compete with the other cards, so the
// vendor id alone cannot settle the matter.
const AdapterRecord INTEL_ARC    = {L"Intel(R) Arc(TM) A770 Graphics", "Intel(R) Arc(TM) A770 Graphics", 0x8086, 0x56A0,
                                  16384};
// Also vendor 0x8086, but its description is spelled in capitals. It is expected to be preferred,
// unlike INTEL_UHD.
const AdapterRecord INTEL_CAPS   = {L"INTEL HD Graphics", "INTEL HD Graphics", 0x8086, 0x0412, 256};
const AdapterRecord MS_BASIC     = {L"Microsoft Basic Render Driver", "Microsoft Basic Render Driver", 0x1414, 0x008C, 0};
// Has far more memory than any other record here, to show that size does not make a software
// adapter preferred.
const AdapterRecord MS_BASIC_BIG = {L"Microsoft Basic Render Driver", "Microsoft Basic Render Driver", 0x1414, 0x008C,
                                  65536};

class CSelectionTest : public CFakeMachineTest, public testing::WithParamInterface<Machine>
{
};

// Runs once per machine in the table below. It follows the choice from the driver list to the
// Direct3D device and into the log.
TEST_P(CSelectionTest, ChoosesByVendorThenMemoryAndLogsTheList)
{
    const Machine& rMachine = GetParam();
    std::vector<CFakeDXGIAdapter*> Adapters;
    // Added in table order, so Adapters[i], the record i and driver i belong together, and
    // uSelected can index each of them.
    for (const AdapterRecord& rRecord : rMachine.Adapters)
        Adapters.push_back(
            m_pFactory->AddAdapter(rRecord.pszDescription, rRecord.uVendorId, rRecord.uDeviceId, MiB(rRecord.uMemoryMB)));

    CRenderDeviceD3D11* pDevice = CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    std::string Log = ReadNewestDeviceLog();

    ASSERT_NE(pDevice->m_pCurDriver, nullptr);
    EXPECT_EQ(pDevice->m_pCurDriver, pDevice->m_pDriverList->GetDriver(rMachine.uSelected));
    EXPECT_EQ(pDevice->m_pCurDriver->m_pAdapter, Adapters[rMachine.uSelected]);
    EXPECT_EQ(pDevice->GetVideoMemorySize(), rMachine.Adapters[rMachine.uSelected].uMemoryMB);
    EXPECT_EQ(pDevice->IsPreferredAdapter(), rMachine.bPreferred);

    // The Direct3D device is made on the chosen adapter, with the runtime's levels.
    EXPECT_EQ(m_Platform.m_nCreateDevice, 1u);
    EXPECT_EQ(m_Platform.m_LastCreateDevice.pAdapter, Adapters[rMachine.uSelected]);
    // Direct3D demands this type when an adapter is passed explicitly; a hardware type together
    // with an adapter is refused as an invalid argument.
    EXPECT_EQ(m_Platform.m_LastCreateDevice.eDriverType, D3D_DRIVER_TYPE_UNKNOWN);
    EXPECT_EQ(m_Platform.m_LastCreateDevice.hSoftware, nullptr);
    EXPECT_EQ(m_Platform.m_LastCreateDevice.uFlags, 0u);
    EXPECT_EQ(m_Platform.m_LastCreateDevice.pFeatureLevels, nullptr);
    EXPECT_EQ(m_Platform.m_LastCreateDevice.uFeatureLevels, 0u);
    // The value of D3D11_SDK_VERSION, which D3D11CreateDevice expects from its callers.
    EXPECT_EQ(m_Platform.m_LastCreateDevice.uSDKVersion, 7u);
    EXPECT_EQ(m_Platform.m_LastCreateDevice.ePresetLevel, D3D_FEATURE_LEVEL_11_0);

    EXPECT_TRUE(LogHasLine(Log, "INFO ", "Enum Video Driver:\n")) << Log;
    // Every adapter is listed with an indent of two spaces, chosen or not; the line for the chosen
    // one has four and the word "Selected".
    for (const AdapterRecord& rRecord : rMachine.Adapters)
        EXPECT_TRUE(LogHasLine(Log, "INFO ", std::string("  ") + rRecord.pszAnsi + "\n")) << Log;
    EXPECT_TRUE(LogHasLine(Log, "INFO ",
                           std::string("    Selected ") + rMachine.Adapters[rMachine.uSelected].pszAnsi + "\n"))
        << Log;
    // A normal choice must not leave an error anywhere in the log, even on a machine with nothing
    // but a software adapter.
    EXPECT_EQ(Log.find("ERROR"), std::string::npos) << Log;
}

// In the first row 8192 beats 512, so index 1 is chosen. Rows two and three hold the same pair in
// both orders: neither adapter is preferred, and the last in the list is taken each time. In the
// row with INTEL_CAPS, 256 MiB is enough for index 0, because the software adapter does not
// compete.
INSTANTIATE_TEST_SUITE_P(
    Machines, CSelectionTest,
    testing::Values(Machine{"NvidiaAndAmd_MoreMemoryWins", {NVIDIA_512, AMD_8192}, 1, true},
                    Machine{"OldIntelAndSoftware_LastOneTaken", {INTEL_UHD, MS_BASIC}, 1, false},
                    Machine{"SoftwareAndOldIntel_LastOneTaken", {MS_BASIC, INTEL_UHD}, 1, false},
                    Machine{"Intel56xx_CompetesByMemory", {NVIDIA_8192, INTEL_ARC}, 1, true},
                    Machine{"IntelInCapitals_IsAnotherVendor", {INTEL_CAPS, MS_BASIC}, 0, true},
                    Machine{"SoftwareNeverPreferred_WhateverItsMemory", {MS_BASIC_BIG, NVIDIA_512}, 1, true},
                    Machine{"OneSoftwareAdapter", {MS_BASIC}, 0, false}),
    [](const testing::TestParamInfo<Machine>& rInfo) { return std::string(rInfo.param.pszName); });

// Records of equal memory: the one at the lower address wins, wherever it
// stands in the list.
TEST_F(CFakeMachineTest, EqualMemoryLowerRecordAddressWins)
{
    // Two different vendors with the same 8192 MiB, so neither vendor nor memory can decide.
    m_pFactory->AddAdapter(L"NVIDIA GeForce RTX 4060", 0x10DE, 0x2882, MiB(8192));
    m_pFactory->AddAdapter(L"AMD Radeon RX 7600", 0x1002, 0x7480, MiB(8192));

    // Tries both list orders. The winner has to be the record with the lower address each time,
    // first in one round and second in the other.
    for (int nOrder = 0; nOrder < 2; ++nOrder)
    {
        SCOPED_TRACE(nOrder ? "lower address second" : "lower address first");
        // Built by hand instead of through the factory, so that the list can be rearranged between
        // its enumeration and the choice.
        CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
        pDevice->m_pDriverList      = new CDriverList;
        std::vector<CDriver*>& rDrivers = pDevice->m_pDriverList->m_Drivers;
        ASSERT_EQ(rDrivers.size(), 2u);
        // Swaps when the order is not the wanted one. In round 0 that is when the first address is
        // the higher, in round 1 when it is the lower, so the lower one ends up at index nOrder.
        if ((rDrivers[0] < rDrivers[1]) == (nOrder == 1))
            std::swap(rDrivers[0], rDrivers[1]);
        CDriver* pLower = rDrivers[0] < rDrivers[1] ? rDrivers[0] : rDrivers[1];

        EXPECT_TRUE(pDevice->_SelectDriver());
        EXPECT_EQ(pDevice->m_pCurDriver, pLower);
        std::string Log = ReadNewestDeviceLog();
        EXPECT_TRUE(LogHasLine(Log, "INFO ", "  NVIDIA GeForce RTX 4060\n")) << Log;
        EXPECT_TRUE(LogHasLine(Log, "INFO ", "  AMD Radeon RX 7600\n")) << Log;
        // Which card gets the lower address depends on the allocator, so the expected name is
        // taken from the record and not written out.
        EXPECT_TRUE(LogHasLine(Log, "INFO ", std::string("    Selected ") + pLower->GetDescription() + "\n")) << Log;

        pDevice->UnInit();
        delete pDevice;
    }
}

// An empty machine: the factory returns null and the log says why.
TEST_F(CFakeMachineTest, NoAdapterFailsTheFactory)
{
    const ULONG uFactoryRefs = m_pFactory->Refs();
    EXPECT_EQ(CreateDevice(), nullptr);
    std::string Log = ReadNewestDeviceLog();
    EXPECT_TRUE(LogHasLine(Log, "ERROR", "Not find the video driver.\n")) << Log;
    // The heading of the list is missing as well, since there was nothing to list.
    EXPECT_EQ(Log.find("Enum Video Driver"), std::string::npos) << Log;
    // Creation stops before Direct3D is asked for a device.
    EXPECT_EQ(m_Platform.m_nCreateDevice, 0u);
    EXPECT_EQ(m_pFactory->Refs(), uFactoryRefs); // the list and its factory are gone
}

TEST_F(CFakeMachineTest, FailedFactoryCreationIsTracedAndFailsTheFactory)
{
    m_Platform.FailCreateFactory(E_FAIL);
    EXPECT_EQ(CreateDevice(), nullptr);
    std::string Log = ReadNewestDeviceLog();
    // The number is the line the message names. It is part of the expected text, so the log has to
    // keep reporting 41 for this call.
    EXPECT_TRUE(LogHasLine(Log, "ERROR",
                           DXErrorLine(E_FAIL, "CDriverList::Enumerate", 41, "CreateDXGIFactory")))
        << Log;
    // The trace of the cause is followed by the general message, which also appears when the
    // machine has no adapters.
    EXPECT_TRUE(LogHasLine(Log, "ERROR", "Not find the video driver.\n")) << Log;
}

// Here no failure is set up: there is just no factory to be had. The outcome is the same message.
TEST_F(CFakeMachineTest, NullFactoryFailsTheFactory)
{
    m_Platform.SetFactory(nullptr);
    EXPECT_EQ(CreateDevice(), nullptr);
    EXPECT_TRUE(LogHasLine(ReadNewestDeviceLog(), "ERROR", "Not find the video driver.\n"));
}

// An enumeration error other than "not found" ends the list; the adapters
// found before it stay and are used.
TEST_F(CFakeMachineTest, EnumerationErrorKeepsTheAdaptersFoundSoFar)
{
    CFakeDXGIAdapter* pAdapter = m_pFactory->AddAdapter(L"NVIDIA GeForce GT 710", 0x10DE, 0x128B, MiB(512));
    // What the fake answers once its adapters run out, in place of the usual "not found".
    m_pFactory->m_hrEnumAdaptersEnd = DXGI_ERROR_DEVICE_REMOVED;

    CRenderDeviceD3D11* pDevice = CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    // Index 0 gave the adapter and index 1 the error; there must be no third try.
    EXPECT_EQ(m_pFactory->m_nEnumAdapters, 2u);
    EXPECT_EQ(pDevice->m_pDriverList->GetCount(), 1);
    EXPECT_EQ(pDevice->m_pCurDriver->m_pAdapter, pAdapter);
    std::string Log = ReadNewestDeviceLog();
    // Checks the message in three pieces, which leaves its line number open.
    EXPECT_NE(Log.find("DXGI_ERROR_DEVICE_REMOVED"), std::string::npos) << Log;
    EXPECT_NE(Log.find("@ ko_graph_dx11::CDriverList::Enumerate:"), std::string::npos) << Log;
    EXPECT_NE(Log.find(", EnumAdapters\n"), std::string::npos) << Log;
}

// With the error at index 0 the list stays empty, so this ends like a machine without adapters,
// after a single call.
TEST_F(CFakeMachineTest, EnumerationErrorAtTheFirstAdapterMeansNoAdapter)
{
    m_pFactory->m_hrEnumAdaptersEnd = E_FAIL;
    EXPECT_EQ(CreateDevice(), nullptr);
    EXPECT_EQ(m_pFactory->m_nEnumAdapters, 1u);
    EXPECT_TRUE(LogHasLine(ReadNewestDeviceLog(), "ERROR", "Not find the video driver.\n"));
}

// Direct3D creates the device successfully here, but at level 10.1. The refusal therefore comes
// after the adapter was chosen, when there is already a device and a context to give back.
TEST_F(CFakeMachineTest, FeatureLevel10_1FailsTheFactoryAndReleasesEverything)
{
    CFakeDXGIAdapter* pAdapter = m_pFactory->AddAdapter(L"NVIDIA GeForce GT 710", 0x10DE, 0x128B, MiB(512));
    m_Platform.SetCreatedDevice(S_OK, D3D_FEATURE_LEVEL_10_1, m_pD3DDevice, m_pD3DDevice->Context());
    // Counts taken before creation; the checks at the end compare against them to show that
    // nothing is still held.
    const ULONG uDeviceRefs  = m_pD3DDevice->Refs();
    const ULONG uContextRefs = m_pD3DDevice->Context()->Refs();
    const ULONG uFactoryRefs = m_pFactory->Refs();

    EXPECT_EQ(CreateDevice(), nullptr);
    std::string Log = ReadNewestDeviceLog();
    EXPECT_TRUE(LogHasLine(Log, "ERROR", "Direct3D Feature Level 11 unsupported.\n")) << Log;
    EXPECT_TRUE(LogHasLine(Log, "INFO ", "    Selected NVIDIA GeForce GT 710\n")) << Log;
    EXPECT_EQ(m_pD3DDevice->Refs(), uDeviceRefs);
    EXPECT_EQ(m_pD3DDevice->Context()->Refs(), uContextRefs);
    EXPECT_EQ(pAdapter->Refs(), 1u);
    EXPECT_EQ(m_pFactory->Refs(), uFactoryRefs);
}

// The other way creation can fail: Direct3D itself returns an error and no device, and that error
// is traced.
TEST_F(CFakeMachineTest, FailedDeviceCreationIsTracedAtItsLine)
{
    m_pFactory->AddAdapter(L"NVIDIA GeForce GT 710", 0x10DE, 0x128B, MiB(512));
    m_Platform.SetCreatedDevice(DXGI_ERROR_UNSUPPORTED, D3D_FEATURE_LEVEL_11_0, nullptr, nullptr);
    EXPECT_EQ(CreateDevice(), nullptr);
    std::string Log = ReadNewestDeviceLog();
    EXPECT_TRUE(LogHasLine(Log, "ERROR",
                           DXErrorLine(DXGI_ERROR_UNSUPPORTED, "CRenderDeviceD3D11::PreInit", 1490,
                                       "D3D11CreateDevice")))
        << Log;
}

// One byte less than 10241 MiB. The expected 10240 shows that the remainder is cut off and not
// rounded to the nearest.
TEST_F(CFakeMachineTest, VideoMemoryIsWholeMebibytes)
{
    m_pFactory->AddAdapter(L"NVIDIA GeForce RTX 3080", 0x10DE, 0x2206, MiB(10240) + MiB(1) - 1);
    CRenderDeviceD3D11* pDevice = CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->GetVideoMemorySize(), 10240u);
}

// --- GetAdapterInfo ----------------------------------------------------------

class CAdapterInfoTest : public CFakeMachineTest
{
protected:
    // Adds the adapter but leaves creating the device to each test, so a test can change the
    // desktop first. Both buffers are filled with '#' so that any written byte shows.
    CAdapterInfoTest()
    {
        // The extra 12345 bytes are less than a mebibyte and must vanish from the reported size.
        m_pFactory->AddAdapter(L"NVIDIA GeForce RTX 3080", 0x10DE, 0x2206, MiB(10240) + 12345);
        memset(m_szDescription, '#', sizeof(m_szDescription));
        memset(m_szMode, '#', sizeof(m_szMode));
    }

    // Passes on what the tests vary and keeps the two middle arguments at 0. CreateDevice has to
    // have succeeded before.
    bool Call(char* pszDescription, INT nDescriptionSize, char* pszMode, INT nModeSize, UINT* pMemory)
    {
        return m_pDevice->GetAdapterInfo(pszDescription, nDescriptionSize, 0, 0, pszMode, nModeSize, pMemory);
    }
    bool Untouched(const char* pBuffer, size_t uSize) const
    {
        for (size_t i = 0; i < uSize; ++i)
            if (pBuffer[i] != '#')
                return false;
        return true;
    }

    static const INT DESCRIPTION_NEEDED = 24; // "NVIDIA GeForce RTX 3080" and its terminator
    static const INT MODE_NEEDED        = 16; // "1920x1080,60,28" and its terminator
    char m_szDescription[64];
    char m_szMode[32];
    // A starting value that no test expects as an answer; finding it again means nothing was
    // written.
    UINT m_uMemory = 7;
};

TEST_F(CAdapterInfoTest, FillsDescriptionDesktopModeAndMemory)
{
    ASSERT_NE(CreateDevice(), nullptr);
    // Buffers of exactly the needed size, terminator included, have to be accepted.
    EXPECT_TRUE(Call(m_szDescription, DESCRIPTION_NEEDED, m_szMode, MODE_NEEDED, &m_uMemory));
    EXPECT_STREQ(m_szDescription, "NVIDIA GeForce RTX 3080");
    EXPECT_STREQ(m_szMode, "1920x1080,60,28");
    EXPECT_EQ(m_uMemory, 10240u);
    // The first byte after each text and its terminator is still the filler, so the call stayed
    // within the size it was given.
    EXPECT_EQ(m_szDescription[DESCRIPTION_NEEDED], '#');
    EXPECT_EQ(m_szMode[MODE_NEEDED], '#');

    // Changed after the device was created: the new mode must show up, so the desktop is read on
    // each call and not remembered.
    m_Platform.SetDesktopMode(2560, 1440, 144);
    EXPECT_TRUE(Call(m_szDescription, sizeof(m_szDescription), m_szMode, sizeof(m_szMode), &m_uMemory));
    EXPECT_STREQ(m_szMode, "2560x1440,144,28");
}

// A text that does not fit is refused and nothing at all is written.
TEST_F(CAdapterInfoTest, RefusesBuffersTooSmallWithoutWritingAnything)
{
    ASSERT_NE(CreateDevice(), nullptr);
    // Each row spoils one argument and leaves the others good, so a refusal can be put down to
    // that argument.
    struct
    {
        const char* pszCase;
        bool        bDescription;
        INT         nDescriptionSize;
        bool        bMode;
        INT         nModeSize;
        bool        bMemory;
    } aCases[] = {
        {"description one byte short", true, DESCRIPTION_NEEDED - 1, true, MODE_NEEDED, true},
        {"description size 0", true, 0, true, MODE_NEEDED, true},
        {"description size negative", true, -1, true, MODE_NEEDED, true},
        {"no description buffer", false, DESCRIPTION_NEEDED, true, MODE_NEEDED, true},
        {"mode one byte short", true, DESCRIPTION_NEEDED, true, MODE_NEEDED - 1, true},
        {"no mode buffer", true, DESCRIPTION_NEEDED, false, MODE_NEEDED, true},
        {"mode size negative", true, DESCRIPTION_NEEDED, true, -5, true},
        {"no memory out", true, DESCRIPTION_NEEDED, true, MODE_NEEDED, false},
    };
    // The buffers are not refilled between rows. That works because a refused call must leave them
    // alone; if one row fails, the rows after it may fail with it.
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszCase);
        EXPECT_FALSE(Call(rCase.bDescription ? m_szDescription : nullptr, rCase.nDescriptionSize,
                          rCase.bMode ? m_szMode : nullptr, rCase.nModeSize, rCase.bMemory ? &m_uMemory : nullptr));
        // The arguments that were good must be untouched too, which means that everything is
        // checked before the first write.
        EXPECT_TRUE(Untouched(m_szDescription, sizeof(m_szDescription)));
        EXPECT_TRUE(Untouched(m_szMode, sizeof(m_szMode)));
        EXPECT_EQ(m_uMemory, 7u);
    }
}

TEST_F(CAdapterInfoTest, UnreadableDesktopLeavesTheModeTextAlone)
{
    m_Platform.SetNoDesktopMode();
    ASSERT_NE(CreateDevice(), nullptr);
    // A size of 1 could not hold any mode text, yet the call succeeds: with no desktop mode there
    // is nothing to store, so the size does not matter.
    EXPECT_TRUE(Call(m_szDescription, DESCRIPTION_NEEDED, m_szMode, 1, &m_uMemory));
    EXPECT_STREQ(m_szDescription, "NVIDIA GeForce RTX 3080");
    EXPECT_TRUE(Untouched(m_szMode, sizeof(m_szMode)));
    EXPECT_EQ(m_uMemory, 10240u);
    // For the same reason even a missing mode buffer is accepted here, though it is refused when
    // the mode is known.
    EXPECT_TRUE(Call(m_szDescription, DESCRIPTION_NEEDED, nullptr, 0, &m_uMemory));
}

// --- without an adapter ------------------------------------------------------

void ExpectAnswersWithoutAdapter(CRenderDeviceD3D11* pDevice)
{
    // The "#" and the 7 are markers that have to survive the refused call.
    char szDescription[64] = "#";
    char szMode[32]        = "#";
    UINT uMemory           = 7;
    EXPECT_FALSE(pDevice->GetAdapterInfo(szDescription, sizeof(szDescription), 0, 0, szMode, sizeof(szMode),
                                         &uMemory));
    EXPECT_STREQ(szDescription, "#");
    EXPECT_STREQ(szMode, "#");
    EXPECT_EQ(uMemory, 7u);
    // The fixed answer when no adapter is chosen. It is not 0, and it fits in a 32-bit UINT.
    EXPECT_EQ(pDevice->GetVideoMemorySize(), 4000000000u);
    EXPECT_FALSE(pDevice->IsPreferredAdapter());
    DisplayModeInfo aModes[4] = {};
    EXPECT_EQ(pDevice->GetDisplayMode(nullptr, 0), 0u);
    EXPECT_EQ(pDevice->GetDisplayMode(aModes, 4), 0u);
    // The array was zeroed, so this shows that no mode was written along with the count of 0.
    EXPECT_EQ(aModes[0].uWidth, 0u);
}

TEST_F(CFakeMachineTest, BeforeAnAdapterIsChosenTheSlotsAnswerWithoutOne)
{
    // Only constructed: it has neither a list nor a chosen driver.
    CRenderDeviceD3D11 Device;
    ExpectAnswersWithoutAdapter(&Device);
    EXPECT_FALSE(Device._SelectDriver()); // no list
}

// UnInit frees the list the chosen record lives in; the slots must not read it.
TEST_F(CFakeMachineTest, UnInitReleasesTheAdaptersAndForgetsTheChoice)
{
    CFakeDXGIAdapter* pNvidia = m_pFactory->AddAdapter(L"NVIDIA GeForce GT 710", 0x10DE, 0x128B, MiB(512));
    CFakeDXGIAdapter* pAmd    = m_pFactory->AddAdapter(L"AMD Radeon RX 6600", 0x1002, 0x73FF, MiB(8192));
    // Gives the adapter an output with one mode, so that listing the modes takes a reference that
    // has to be released again.
    pAmd->AddOutput()->SetModes(DXGI_FORMAT_R8G8B8A8_UNORM, {MakeModeDesc(1920, 1080, 60, 1)});
    const ULONG uFactoryRefs = m_pFactory->Refs();
    const ULONG uDeviceRefs  = m_pD3DDevice->Refs();
    CRenderDeviceD3D11* pDevice = CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    // One reference was there from the start; the second belongs to the device's driver record.
    // The adapter that was not chosen is held as well.
    EXPECT_EQ(pNvidia->Refs(), 2u);
    EXPECT_EQ(pAmd->Refs(), 2u);
    EXPECT_EQ(pAmd->m_Outputs[0]->Refs(), 1u); // released after listing its modes
    // The driver list keeps the factory for as long as it lives.
    EXPECT_EQ(m_pFactory->Refs(), uFactoryRefs + 1);
    EXPECT_EQ(m_pD3DDevice->Refs(), uDeviceRefs + 1);

    // Puts a value other than 0 in the context, so that the check after UnInit can tell a cleared
    // state from one that was never set.
    pDevice->m_pD3DImmediateContext->OMSetDepthStencilState(nullptr, 7);
    pDevice->UnInit();
    EXPECT_EQ(m_pD3DDevice->Context()->m_uStencilRef, 0u); // the context's state was cleared
    EXPECT_EQ(pDevice->m_pD3DDevice, nullptr);
    EXPECT_EQ(pDevice->m_pD3DImmediateContext, nullptr);
    EXPECT_EQ(pDevice->m_pDriverList, nullptr);
    EXPECT_EQ(pDevice->m_pCurDriver, nullptr);
    EXPECT_EQ(pNvidia->Refs(), 1u);
    EXPECT_EQ(pAmd->Refs(), 1u);
    EXPECT_EQ(m_pFactory->Refs(), uFactoryRefs);
    EXPECT_EQ(m_pD3DDevice->Refs(), uDeviceRefs);
    // UnInit cannot be undone by Init alone, because the Direct3D device is gone.
    EXPECT_FALSE(pDevice->Init());
    ExpectAnswersWithoutAdapter(pDevice);

    // A second call has to find null pointers and leave the counts as they are.
    pDevice->UnInit(); // nothing left to release
    EXPECT_EQ(m_pD3DDevice->Refs(), uDeviceRefs);
    ExpectAnswersWithoutAdapter(pDevice);
}

} // namespace
