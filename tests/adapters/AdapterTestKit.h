// A fake machine for the adapter tests, and reading the device's log back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device/RenderDeviceD3D11.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/LogFiles.h"

namespace ko_test
{

// True when the log holds a line of the given level name ("INFO ", "ERROR")
// whose text is exactly pszText (with its "\n").
bool LogHasLine(const std::string& rLog, const char* pszLevel, const std::string& rText);

// Number of lines whose text is exactly rText, at any level.
int CountLogLines(const std::string& rLog, const std::string& rText);

// A machine made of fakes: the factory that CreateDXGIFactory answers, a
// fake Direct3D 11 device of feature level 11_0 that D3D11CreateDevice
// answers, a 1920x1080 desktop at 60 Hz and a local session.
class CFakeMachineTest : public testing::Test
{
protected:
    CFakeMachineTest();
    ~CFakeMachineTest() override;

    // The device the factory makes on this machine (null when it fails),
    // destroyed with UnInit by the fixture.
    ko_graph_dx11::CRenderDeviceD3D11* CreateDevice();
    void                               DestroyDevice();

    CFakePlatform                      m_Platform;
    CFakeDXGIFactory*                  m_pFactory   = nullptr;
    CFakeD3D11Device*                  m_pD3DDevice = nullptr;
    ko_graph_dx11::CRenderDeviceD3D11* m_pDevice    = nullptr;
};

} // namespace ko_test
