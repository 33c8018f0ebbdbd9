// The factory on the real machine (Wine's one adapter and output), and the
// device's first and last lifecycle steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AdapterTestKit.h"
#include "RenderDeviceDX.h"
#include "harness/TestDevice.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using namespace ko_test;

namespace
{

// Follows one device from the factory through Init, the adapter and mode queries and UnInit, then
// checks what each call answers once the device is gone.
TEST(ModuleEntry, FactoryMakesADeviceOfFeatureLevel11OnTheRealAdapter)
{
    KO_REQUIRE_D3D();
    CRenderDeviceDX* pInterface = CreateRenderDeviceDX();
    ASSERT_NE(pInterface, nullptr);
    CRenderDeviceD3D11* pDevice = static_cast<CRenderDeviceD3D11*>(pInterface);
    // Read before Init, so the log checks below concern what creation itself wrote.
    std::string Log = ReadNewestDeviceLog();

    ASSERT_NE(pDevice->m_pD3DDevice, nullptr);
    ASSERT_NE(pDevice->m_pD3DImmediateContext, nullptr);
    EXPECT_EQ(pDevice->m_pD3DDevice->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    EXPECT_TRUE(pDevice->Init());
    EXPECT_TRUE(pDevice->Init()); // changes nothing
    // Wine's device offers offset binding: constants take the ring unless the
    // setting keeps the whole buffers.
    const char* pszRing = getenv("KO_DX11_CONSTANT_RING");
    // Only the exact text "0" turns the ring off. Unset, or set to "1", the test expects the
    // ring's context to be there.
    const bool  bForcedOff = pszRing && strcmp(pszRing, "0") == 0;
    EXPECT_EQ(pDevice->m_ShaderConstants.m_Ring.m_pContext1 != nullptr, !bForcedOff);

    ASSERT_NE(pDevice->m_pDriverList, nullptr);
    ASSERT_GE(pDevice->m_pDriverList->GetCount(), 1);
    ASSERT_NE(pDevice->m_pCurDriver, nullptr);
    EXPECT_NE(pDevice->m_pCurDriver->m_pAdapter, nullptr);

    // The log lists every adapter and the chosen one.
    EXPECT_TRUE(LogHasLine(Log, "INFO ", "Enum Video Driver:\n")) << Log;
    // The match is exact, so each adapter line must be two spaces, the driver's description and a
    // newline, with nothing added.
    for (int i = 0; i < pDevice->m_pDriverList->GetCount(); ++i)
        EXPECT_TRUE(LogHasLine(Log, "INFO ",
                               std::string("  ") + pDevice->m_pDriverList->GetDriver((UINT)i)->GetDescription() + "\n"))
            << Log;

    char szDescription[256] = "";
    char szMode[64]         = "";
    UINT uMemoryMB          = 0;
    ASSERT_TRUE(pDevice->GetAdapterInfo(szDescription, sizeof(szDescription), 0, 0, szMode, sizeof(szMode),
                                        &uMemoryMB));
    EXPECT_NE(szDescription[0], '\0');
    // The name GetAdapterInfo returns must be the one logged as selected, which ties the query to
    // the adapter chosen at creation.
    EXPECT_TRUE(LogHasLine(Log, "INFO ", std::string("    Selected ") + szDescription + "\n")) << Log;
    // A second enumeration during creation would repeat this heading.
    EXPECT_EQ(CountLogLines(Log, "Enum Video Driver:\n"), 1);
    EXPECT_EQ(uMemoryMB, pDevice->GetVideoMemorySize());

    DEVMODEA Desktop = {};
    // EnumDisplaySettingsA needs the structure's size filled in before the call.
    Desktop.dmSize   = sizeof(Desktop);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &Desktop));
    char szExpected[64];
    // The expected mode text is built from the desktop's current settings: 1920x1080 at 60 Hz
    // gives "1920x1080,60,28".
    snprintf(szExpected, sizeof(szExpected), "%dx%d,%d,28", (int)Desktop.dmPelsWidth, (int)Desktop.dmPelsHeight,
             (int)Desktop.dmDisplayFrequency);
    EXPECT_STREQ(szMode, szExpected);

    // Wine's output lists at least the desktop's own mode.
    UINT uModes = pDevice->GetDisplayMode(nullptr, 0);
    EXPECT_GE(uModes, 1u);
    DisplayModeInfo aModes[256] = {};
    UINT uWritten = pDevice->GetDisplayMode(aModes, 256);
    // The array's size caps what is written: 300 modes would give 256 entries, 40 modes give 40.
    EXPECT_EQ(uWritten, uModes < 256 ? uModes : 256);
    bool bDesktopListed = false;
    // One entry with the desktop's width, height and 32 bits is enough; the refresh rate isn't
    // compared.
    for (UINT i = 0; i < uWritten; ++i)
        bDesktopListed |= aModes[i].uWidth == Desktop.dmPelsWidth && aModes[i].uHeight == Desktop.dmPelsHeight &&
                          aModes[i].uBitsPerPixel == 32;
    EXPECT_TRUE(bDesktopListed);

    pDevice->UnInit();
    // UnInit must clear these pointers as well as release what they held, since the calls that
    // follow run on the same object.
    EXPECT_EQ(pDevice->m_pD3DDevice, nullptr);
    EXPECT_EQ(pDevice->m_ShaderConstants.m_Ring.m_pContext1, nullptr);
    EXPECT_EQ(pDevice->m_pD3DImmediateContext, nullptr);
    EXPECT_EQ(pDevice->m_pDriverList, nullptr);
    EXPECT_EQ(pDevice->m_pCurDriver, nullptr);
    // A device can't be brought back after UnInit: Init fails, and so does the adapter query,
    // while the mode count is 0.
    EXPECT_FALSE(pDevice->Init());
    EXPECT_FALSE(pDevice->GetAdapterInfo(szDescription, sizeof(szDescription), 0, 0, szMode, sizeof(szMode),
                                         &uMemoryMB));
    EXPECT_EQ(pDevice->GetDisplayMode(nullptr, 0), 0u);
    // Without an adapter the size is this fixed value and not 0. It still fits a 32-bit UINT,
    // whose largest value is 4294967295.
    EXPECT_EQ(pDevice->GetVideoMemorySize(), 4000000000u);
    // A second UnInit finds nothing left to release and must do no harm.
    pDevice->UnInit();
    DestroyRenderDeviceDX(pInterface);
}

TEST(ModuleEntry, DestroyIgnoresNull)
{
    DestroyRenderDeviceDX(nullptr);
}

// The device is constructed directly, not by the factory, so no Direct3D device was ever set. Init
// must refuse, and UnInit must cope with the empty object twice in a row.
TEST(ModuleEntry, InitWithoutDirect3DDeviceFails)
{
    CRenderDeviceD3D11 Device;
    EXPECT_FALSE(Device.Init());
    Device.UnInit();
    Device.UnInit();
}

// Releasing the Direct3D device is UnInit's: the destructor leaves it alive.
TEST(ModuleEntry, DestroyWithoutUnInitReleasesNoDirect3DObject)
{
    CFakeD3D11Device* pFake = new CFakeD3D11Device;
    CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
    pDevice->m_pD3DDevice           = pFake;
    pDevice->m_pD3DImmediateContext = pFake->Context();
    // These two references stand for the ones the render device would own. The counts are taken
    // after them, so a Release in the destructor would show as a lower number.
    pFake->AddRef();
    pFake->Context()->AddRef();
    const ULONG uDeviceRefs  = pFake->Refs();
    const ULONG uContextRefs = pFake->Context()->Refs();

    DestroyRenderDeviceDX(pDevice);
    EXPECT_EQ(pFake->Refs(), uDeviceRefs);
    EXPECT_EQ(pFake->Context()->Refs(), uContextRefs);
    // The context gets one Release, for the AddRef above. The device gets two, one for its AddRef
    // and one for the reference it was created with.
    pFake->Context()->Release();
    pFake->Release();
    pFake->Release();
}

// The shared device the harness injects counts as pre-initialised.
TEST(ModuleEntry, InitConfirmsAnInjectedDevice)
{
    KO_REQUIRE_D3D();
    CTestDevice Device;
    EXPECT_TRUE(Device->Init());
}

// The exported words the hybrid-graphics drivers look for.
TEST(ModuleEntry, HybridGraphicsWordsAreOne)
{
    HMODULE hDll = LoadLibraryA("device_dx11_mt.dll");
    if (!hDll)
        GTEST_SKIP() << "device_dx11_mt.dll is not beside the test";
    // The exports are variables, not functions, so GetProcAddress returns the address of the DWORD
    // itself.
    const DWORD* pdwNv  = reinterpret_cast<const DWORD*>(GetProcAddress(hDll, "NvOptimusEnablement"));
    const DWORD* pdwAmd = reinterpret_cast<const DWORD*>(GetProcAddress(hDll, "AmdPowerXpressRequestHighPerformance"));
    ASSERT_NE(pdwNv, nullptr);
    ASSERT_NE(pdwAmd, nullptr);
    EXPECT_EQ(*pdwNv, 1u);
    EXPECT_EQ(*pdwAmd, 1u);
    // The pointers lead into the loaded module, so both values are read before it is freed.
    FreeLibrary(hDll);
}

// The version a host asks for and the one Explorer and crash reporters show
// are both the project's.
TEST(ModuleEntry, VersionExportAndResourceGiveTheProjectVersion)
{
    HMODULE hDll = LoadLibraryA("device_dx11_mt.dll");
    ASSERT_NE(hDll, nullptr) << "device_dx11_mt.dll is built beside the test";
    // The detour through void* avoids a direct cast between two unrelated function pointer types,
    // which some compilers warn about.
    PFN_GetRenderDeviceVersionDX pfnVersion = reinterpret_cast<PFN_GetRenderDeviceVersionDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "GetRenderDeviceVersionDX")));
    ASSERT_NE(pfnVersion, nullptr);
    EXPECT_EQ(pfnVersion(), (UINT)KO_DEVICE_VERSION);
    EXPECT_EQ(KO_DEVICE_VERSION_GET_MAJOR(pfnVersion()), (UINT)KO_DEVICE_VERSION_MAJOR);
    char szPath[MAX_PATH] = "";
    // The path is taken while the module is loaded. The version functions below read the file by
    // that path, so the module can be freed first.
    ASSERT_GT(GetModuleFileNameA(hDll, szPath, sizeof(szPath)), 0u);
    FreeLibrary(hDll);

    DWORD dwHandle = 0;
    DWORD dwSize   = GetFileVersionInfoSizeA(szPath, &dwHandle);
    ASSERT_GT(dwSize, 0u) << "no version resource in " << szPath;
    // VerQueryValueA returns pointers into this buffer, so it has to outlive pFixed and each
    // pszValue.
    std::string Info(dwSize, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(szPath, 0, dwSize, &Info[0]));

    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT              uLength = 0;
    // The path "\\" selects the root block, which holds the fixed numeric version data.
    ASSERT_TRUE(VerQueryValueA(&Info[0], "\\", reinterpret_cast<void**>(&pFixed), &uLength));
    ASSERT_GE(uLength, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(pFixed->dwSignature, 0xFEEF04BDu);
    // Major goes in the high word and minor in the low word: 2.3 gives 0x00020003.
    EXPECT_EQ(pFixed->dwFileVersionMS, (DWORD)((KO_DEVICE_VERSION_MAJOR << 16) | KO_DEVICE_VERSION_MINOR));
    // The patch number fills the high word and the low word stays 0, so patch 4 gives 0x00040000.
    EXPECT_EQ(pFixed->dwFileVersionLS, (DWORD)(KO_DEVICE_VERSION_PATCH << 16));
    EXPECT_EQ(pFixed->dwProductVersionMS, pFixed->dwFileVersionMS);
    EXPECT_EQ(pFixed->dwFileType, (DWORD)VFT_DLL);

    for (const char* pszKey : {"FileVersion", "ProductVersion", "OriginalFilename"})
    {
        char* pszValue = nullptr;
        // The strings are looked up in one named string table, so the resource must keep its table
        // under that same name.
        ASSERT_TRUE(VerQueryValueA(&Info[0], (std::string("\\StringFileInfo\\040904B0\\") + pszKey).c_str(),
                                   reinterpret_cast<void**>(&pszValue), &uLength))
            << pszKey;
        // Both version keys must hold the project's version text; only OriginalFilename is
        // compared with the DLL's name.
        EXPECT_STREQ(pszValue, strcmp(pszKey, "OriginalFilename") == 0 ? "device_dx11_mt.dll" : KO_DEVICE_VERSION_STRING)
            << pszKey;
    }
}

} // namespace
