// The fixed lines of the module entry, the adapter list and the display
// modes, provoked on a machine of fakes.
#include <gtest/gtest.h>

#include "AdapterTestKit.h"
#include "adapters/DriverList.h"
#include "adapters/VideoModeList.h"
#include "harness/RefusalTable.h"

using ko_graph_dx11::CDriver;
using ko_graph_dx11::CDriverList;
using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::CVideoModeList;
using namespace ko_test;

// Unreachable from outside and so not listed: 1481 and 47 (allocation
// failures), 1485 and 1486 (a chosen driver always has an adapter), 3964 (a
// driver makes its mode list again when asked).
TEST_F(CFakeMachineTest, RefusalsAreLoggedAtTheirFixedLines)
{
    CFakeDXGIAdapter* pAdapter = m_pFactory->AddAdapter(L"NVIDIA GeForce GT 710", 0x10DE, 0x128B, MiB(512));
    CRenderDeviceD3D11 Device; // before the verbose log: a device sets the mask
    CVerboseLog        Verbose;

    const LoggedCase aCases[] = {
        {ProcessErrorLine("m_pD3DDevice", 869, "CRenderDeviceD3D11::Init"), [&] { EXPECT_FALSE(Device.Init()); }},
        {ProcessErrorLine("m_pCurDriver", 3961, "CRenderDeviceD3D11::GetDisplayMode"),
         [&] {
             DisplayModeInfo Mode = {};
             EXPECT_EQ(Device.GetDisplayMode(&Mode, 1), 0u);
         }},
        {ProcessErrorLine("m_pDriver", 32, "CVideoModeList::Enumerate"),
         [] {
             CVideoModeList List(nullptr);
             EXPECT_EQ(List.GetCount(), 0u);
         }},
        {ProcessErrorLine("m_pDriver->m_pAdapter", 33, "CVideoModeList::Enumerate"), [] { CDriver Driver(nullptr); }},
        {DXErrorLine(E_FAIL, "CVideoModeList::Enumerate", 44, "EnumOutputs"),
         [&] {
             pAdapter->m_hrEnumOutputsEnd = E_FAIL;
             pAdapter->AddRef(); // the record takes one reference
             CDriver Driver(pAdapter);
             pAdapter->m_hrEnumOutputsEnd = DXGI_ERROR_NOT_FOUND;
         }},
        {ProcessErrorLine("m_pFactory", 42, "CDriverList::Enumerate"),
         [&] {
             m_Platform.SetFactory(nullptr);
             CDriverList List;
             EXPECT_EQ(List.GetCount(), 0);
             m_Platform.SetFactory(m_pFactory);
         }},
        {ProcessErrorLine("nRetCode", 1484, "CRenderDeviceD3D11::PreInit"),
         [&] {
             m_Platform.FailCreateFactory(E_FAIL);
             EXPECT_FALSE(Device.PreInit());
             m_Platform.SetFactory(m_pFactory);
         }},
    };
    ExpectEachLoggedOnce(aCases);
}
