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

// A line the log writes with the number of a source line, which the log does
// not promise: the text before the number and the text after it.
struct AnyLine
{
    std::string sHead;
    std::string sTail; // with its "\n"
};

// "LOG_PROCESS_ERROR(<check>) at line <n> in ko_graph_dx11::<function>\n".
AnyLine ProcessErrorAtAnyLine(const char* pszCheck, const char* pszFunction);
// "DXErr: <name>(<description>) @ ko_graph_dx11::<function>:<n>, <call>\n".
AnyLine DXErrorAtAnyLine(HRESULT hr, const char* pszFunction, const char* pszCall);
// How many lines of sText are rLine, whatever their number.
size_t CountAnyLine(const std::string& sText, const AnyLine& rLine);

struct AnyLineCase
{
    AnyLine               Line;
    std::function<void()> Call;
};

void ExpectEachLoggedOnce(const AnyLineCase* pCases, size_t uCount);

template <size_t N>
void ExpectEachLoggedOnce(const AnyLineCase (&aCases)[N])
{
    ExpectEachLoggedOnce(aCases, N);
}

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
