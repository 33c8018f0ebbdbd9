// Every test process works in a fresh temporary directory, so the logs that
// devices write never land in the source or build tree. A test that leaves
// references on the shared Direct3D device (an object it made and did not
// release) or fake platform objects alive fails the process. A crash ends
// the process at once with the exception's code: under Wine the crash
// debugger's end of the process may report success.
#include <windows.h>

#include <direct.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeUnknown.h"
#include "harness/FaultText.h"
#include "harness/TestDevice.h"

namespace
{

class CDeviceLeakListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        m_uRefsBefore  = ko_test::SharedD3DDeviceRefs();
        m_nFakesBefore = ko_test::FakeObjectsAlive() - ko_test::SharedD3DDeviceFakes();
    }

    void OnTestEnd(const testing::TestInfo& rInfo) override
    {
        ULONG uBefore = m_uRefsBefore ? m_uRefsBefore : ko_test::SharedD3DDeviceInitialRefs();
        ULONG uAfter  = ko_test::SharedD3DDeviceRefs();
        if (uAfter > uBefore)
        {
            m_Leaks.push_back(std::string(rInfo.test_suite_name()) + "." + rInfo.name() + ": " +
                              std::to_string(uAfter - uBefore) + " reference(s) left on the device");
        }
        long nFakes = ko_test::FakeObjectsAlive() - ko_test::SharedD3DDeviceFakes();
        if (nFakes > m_nFakesBefore)
        {
            m_Leaks.push_back(std::string(rInfo.test_suite_name()) + "." + rInfo.name() + ": " +
                              std::to_string(nFakes - m_nFakesBefore) + " fake object(s) left alive");
        }
    }

    const std::vector<std::string>& Leaks() const { return m_Leaks; }

private:
    ULONG                    m_uRefsBefore  = 0;
    long                     m_nFakesBefore = 0;
    std::vector<std::string> m_Leaks;
};

// Names the crash and where it happened (module and offset, for addr2line),
// then ends the process with the exception's code, without the debugger.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* pPointers)
{
    char szFault[MAX_PATH + 128];
    ko_test::FaultText(pPointers, szFault, sizeof(szFault));
    const testing::TestInfo* pTest = testing::UnitTest::GetInstance()->current_test_info();
    fflush(stdout);
    fprintf(stderr, "CRASH in %s.%s: %s\n", pTest ? pTest->test_suite_name() : "?", pTest ? pTest->name() : "?",
            szFault);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), pPointers->ExceptionRecord ? pPointers->ExceptionRecord->ExceptionCode : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv)
{
    char szTemp[MAX_PATH];
    char szDir[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    snprintf(szDir, sizeof(szDir), "%sko_test_%lu_%lu", szTemp, GetCurrentProcessId(), GetTickCount());
    _mkdir(szDir);
    _chdir(szDir);

    SetUnhandledExceptionFilter(EndOnCrash);
    // The tests' devices keep their calls on the test's thread unless the run
    // asks for the submission thread (the <binary>_submit_thread entries):
    // many tests read the context behind the device.
    if (!GetEnvironmentVariableA("KO_DX11_SUBMIT_THREAD", nullptr, 0))
        SetEnvironmentVariableA("KO_DX11_SUBMIT_THREAD", "0");
    testing::InitGoogleTest(&argc, argv);
    CDeviceLeakListener* pLeaks = new CDeviceLeakListener; // owned by the listener list
    testing::UnitTest::GetInstance()->listeners().Append(pLeaks);
    int nResult = RUN_ALL_TESTS();
    for (const std::string& rLeak : pLeaks->Leaks())
        fprintf(stderr, "LEAK %s\n", rLeak.c_str());
    if (!pLeaks->Leaks().empty())
        nResult = 1;
    ko_test::ReleaseSharedD3DDevice();
    return nResult;
}
