#include "harness/RefusalTable.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include "diagnostics/ErrorTrace.h"
#include "harness/LogFiles.h"

namespace ko_test
{

void ExpectEachLoggedOnce(const LoggedCase* pCases, size_t uCount)
{
    for (size_t i = 0; i < uCount; ++i)
    {
        const LoggedCase& rCase = pCases[i];
        SCOPED_TRACE(rCase.sLine);
        const size_t uBefore = CountOccurrences(ReadDeviceLog(), rCase.sLine);
        rCase.Call();
        EXPECT_EQ(CountOccurrences(ReadDeviceLog(), rCase.sLine), uBefore + 1);
    }
}

std::string DXErrorLine(HRESULT hr, const char* pszFunction, int nLine, const char* pszCall)
{
    char szLine[512];
    snprintf(szLine, sizeof(szLine), "DXErr: %s(%s) @ ko_graph_dx11::%s:%d, %s\n", GetDXErrorString(hr),
             GetDXErrorDescription(hr), pszFunction, nLine, pszCall);
    return szLine;
}

CVerboseLog::CVerboseLog()
{
    LogSetLevelMask(255);
}

CVerboseLog::~CVerboseLog()
{
    LogSetLevelMask(127); // the device's own mask
}

} // namespace ko_test
