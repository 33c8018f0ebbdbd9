/*
 * Runs tables of calls and expects each to add exactly one given line to the device's log, by
 * counting matches in the log's text before and after the call. A line is matched either as exact
 * text or as a head and tail with a number between them. The builder functions compose such lines,
 * so their wording has to follow the log's own format character for character.
 */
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
        // Counted afresh for each case, since earlier cases may have logged the same line.
        const size_t uBefore = CountOccurrences(ReadDeviceLog(), rCase.sLine);
        rCase.Call();
        EXPECT_EQ(CountOccurrences(ReadDeviceLog(), rCase.sLine), uBefore + 1);
    }
}

AnyLine ProcessErrorAtAnyLine(const char* pszCheck, const char* pszFunction)
{
    return {std::string("LOG_PROCESS_ERROR(") + pszCheck + ") at line ",
            std::string(" in ko_graph_dx11::") + pszFunction + "\n"};
}

AnyLine DXErrorAtAnyLine(HRESULT hr, const char* pszFunction, const char* pszCall)
{
    return {std::string("DXErr: ") + GetDXErrorString(hr) + "(" + GetDXErrorDescription(hr) + ") @ ko_graph_dx11::" +
                pszFunction + ":",
            std::string(", ") + pszCall + "\n"};
}

size_t CountAnyLine(const std::string& sText, const AnyLine& rLine)
{
    size_t uCount = 0;
    for (size_t uAt = sText.find(rLine.sHead); uAt != std::string::npos; uAt = sText.find(rLine.sHead, uAt + 1))
    {
        size_t uDigits = uAt + rLine.sHead.size();
        size_t uEnd    = sText.find_first_not_of("0123456789", uDigits);
        if (uEnd != std::string::npos && uEnd > uDigits && sText.compare(uEnd, rLine.sTail.size(), rLine.sTail) == 0)
            ++uCount;
    }
    return uCount;
}

void ExpectEachLoggedOnce(const AnyLineCase* pCases, size_t uCount)
{
    for (size_t i = 0; i < uCount; ++i)
    {
        const AnyLineCase& rCase = pCases[i];
        SCOPED_TRACE(rCase.Line.sHead + "<n>" + rCase.Line.sTail);
        const size_t uBefore = CountAnyLine(ReadDeviceLog(), rCase.Line);
        rCase.Call();
        EXPECT_EQ(CountAnyLine(ReadDeviceLog(), rCase.Line), uBefore + 1);
    }
}

std::string DXErrorLine(HRESULT hr, const char* pszFunction, int nLine, const char* pszCall)
{
    char szLine[512];
    snprintf(szLine, sizeof(szLine), "DXErr: %s(%s) @ ko_graph_dx11::%s:%d, %s\n", GetDXErrorString(hr),
             GetDXErrorDescription(hr), pszFunction, nLine, pszCall);
    return szLine;
}

// 255 is the device's mask 127 with bit 7 (128) added.
CVerboseLog::CVerboseLog()
{
    LogSetLevelMask(255);
}

// Sets a fixed mask and not the one found before, so with nested scopes the inner one already ends
// the verbose logging.
CVerboseLog::~CVerboseLog()
{
    LogSetLevelMask(127); // the device's own mask
}

} // namespace ko_test
