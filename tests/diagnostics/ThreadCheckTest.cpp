// The thread check: with the setting on, the first slot called from a thread
// other than the device's maker writes one WARN line naming both threads;
// the maker's own calls never do, and with the setting off nothing is written.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "harness/LogFiles.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using ko_test::CountOccurrences;
using ko_test::CTestDevice;
using ko_test::ReadDeviceLog;
using namespace ko_graph_dx11;

namespace
{

// Sets KO_DX11_THREAD_CHECK (null: unset) for the devices made while it lives.
class CThreadCheckSetting
{
public:
    explicit CThreadCheckSetting(const char* pszValue) { SetEnvironmentVariableA("KO_DX11_THREAD_CHECK", pszValue); }
    ~CThreadCheckSetting() { SetEnvironmentVariableA("KO_DX11_THREAD_CHECK", nullptr); }
};

// A few slots of every kind: lifecycle, states, draws, resources, frames.
void CallSlots(CRenderDeviceD3D11* pDevice)
{
    pDevice->ReturnOne();
    pDevice->Init();
    pDevice->SetRenderState(RS_BLEND_ENABLE, 1);
    pDevice->SetSamplerState(0, SS_MAG_FILTER, HOST_FILTER_POINT);
    pDevice->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
    pDevice->SetTexture(0, 0);
    pDevice->ReleaseVertexBuffer(1);
    pDevice->IsOccluded();
}

std::string LogSince(const std::string& rBefore)
{
    std::string Log = ReadDeviceLog();
    return Log.size() >= rBefore.size() ? Log.substr(rBefore.size()) : Log;
}

} // namespace

TEST(ThreadCheck, ASlotFromAnotherThreadIsLoggedOnceNamingBothThreads)
{
    CThreadCheckSetting Setting("1");
    CTestDevice         Device(CTestDevice::Fake);
    const DWORD         dwMaker = GetCurrentThreadId();
    ASSERT_EQ(Device->m_ThreadCheck.OwnerThread(), dwMaker);
    const std::string Before = ReadDeviceLog();

    CallSlots(Device.Get());
    EXPECT_EQ(CountOccurrences(LogSince(Before), "Thread check:"), 0u) << "the maker's own calls";

    DWORD       dwOther = 0;
    std::thread Other([&] {
        dwOther = GetCurrentThreadId();
        Device->SetRenderState(RS_DEPTH_ENABLE, 0);
        CallSlots(Device.Get());
    });
    Other.join();
    std::thread Third([&] { CallSlots(Device.Get()); });
    Third.join();
    CallSlots(Device.Get());

    const std::string Log = LogSince(Before);
    EXPECT_EQ(CountOccurrences(Log, "Thread check:"), 1u) << Log;
    const std::string Line = "<WARN :";
    const std::string Text = "Thread check: ko_graph_dx11::CRenderDeviceD3D11::SetRenderState called on thread " +
                             std::to_string(dwOther) + "; the device was made on thread " + std::to_string(dwMaker) +
                             ", whose calls alone it expects (reported once).\n";
    EXPECT_EQ(CountOccurrences(Log, Text), 1u) << Log;
    EXPECT_NE(Log.find(Line), std::string::npos) << Log;
}

// Off unless the setting says 1: unset (the build's default), 0, and a value
// that is not a setting leave the check off.
TEST(ThreadCheck, OffByDefaultAndWithZero)
{
    for (const char* pszValue : {(const char*)nullptr, "0", "yes"})
    {
        SCOPED_TRACE(pszValue ? pszValue : "(unset)");
        CThreadCheckSetting Setting(pszValue);
        CTestDevice         Device(CTestDevice::Fake);
        EXPECT_EQ(Device->m_ThreadCheck.OwnerThread(), 0u);
        const std::string Before = ReadDeviceLog();
        std::thread       Other([&] { CallSlots(Device.Get()); });
        Other.join();
        EXPECT_EQ(CountOccurrences(LogSince(Before), "Thread check:"), 0u);
    }
}
