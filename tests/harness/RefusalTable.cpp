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

size_t CountChecks(const std::string& sText, const char* pszCheck, const char* pszFunction)
{
    const std::string sHead = std::string("LOG_PROCESS_ERROR(") + pszCheck + ") at line ";
    const std::string sTail = std::string(" in ko_graph_dx11::") + pszFunction + "\n";
    size_t uCount = 0;
    for (size_t uAt = sText.find(sHead); uAt != std::string::npos; uAt = sText.find(sHead, uAt + 1))
    {
        size_t uDigits = uAt + sHead.size();
        size_t uEnd    = sText.find_first_not_of("0123456789", uDigits);
        if (uEnd != std::string::npos && uEnd > uDigits && sText.compare(uEnd, sTail.size(), sTail) == 0)
            ++uCount;
    }
    return uCount;
}

void ExpectEachCheckedOnce(const CheckedCase* pCases, size_t uCount)
{
    for (size_t i = 0; i < uCount; ++i)
    {
        const CheckedCase& rCase = pCases[i];
        SCOPED_TRACE(testing::Message() << rCase.pszFunction << ": " << rCase.pszCheck);
        const size_t uBefore = CountChecks(ReadDeviceLog(), rCase.pszCheck, rCase.pszFunction);
        rCase.Call();
        EXPECT_EQ(CountChecks(ReadDeviceLog(), rCase.pszCheck, rCase.pszFunction), uBefore + 1);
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
