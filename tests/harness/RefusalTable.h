// Refusal tables: each case is one call and the line it must add to the
// device's log exactly once.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace ko_test
{

struct LoggedCase
{
    std::string           sLine; // with its "\n"
    std::function<void()> Call;
};

// Runs each case in order and expects its line once more in the log than
// before the call.
void ExpectEachLoggedOnce(const LoggedCase* pCases, size_t uCount);

template <size_t N>
void ExpectEachLoggedOnce(const LoggedCase (&aCases)[N])
{
    ExpectEachLoggedOnce(aCases, N);
}

// A check the log reports at its source line (no fixed number promised):
// "LOG_PROCESS_ERROR(<pszCheck>) at line <any> in ko_graph_dx11::<pszFunction>\n".
struct CheckedCase
{
    const char*           pszCheck;
    const char*           pszFunction;
    std::function<void()> Call;
};

// Runs each case in order and expects its check once more in the log.
void ExpectEachCheckedOnce(const CheckedCase* pCases, size_t uCount);

template <size_t N>
void ExpectEachCheckedOnce(const CheckedCase (&aCases)[N])
{
    ExpectEachCheckedOnce(aCases, N);
}

// How many lines of sText report that check, at any line.
size_t CountChecks(const std::string& sText, const char* pszCheck, const char* pszFunction);

// The text of a traced HRESULT: "DXErr: <name>(<description>) @
// ko_graph_dx11::<function>:<line>, <call>\n".
std::string DXErrorLine(HRESULT hr, const char* pszFunction, int nLine, const char* pszCall);

// Lets the level-7 refusal lines into the log for the scope. Make every
// device object before: a new one sets the device's mask again.
class CVerboseLog
{
public:
    CVerboseLog();
    ~CVerboseLog();
    CVerboseLog(const CVerboseLog&) = delete;
    CVerboseLog& operator=(const CVerboseLog&) = delete;
};

} // namespace ko_test
