// Assertion reporting of the string utilities.
#pragma once

#include <intrin.h>

namespace nv
{

class AssertHandler
{
public:
    // 1 asks the caller to break into the debugger.
    virtual int reportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc) = 0;
    virtual ~AssertHandler() {}
};

class MessageHandler
{
public:
    virtual void log(const char* pszText) = 0;
    virtual ~MessageHandler() {}
};

// The library installs neither handler; the setters return the previous one.
AssertHandler* setAssertHandler(AssertHandler* pHandler);
void resetAssertHandler();
MessageHandler* setMessageHandler(MessageHandler* pHandler);

// Formats the report for the message handler, if any, and throws
// std::runtime_error("Assertion failed"): no dialog, no debugger break.
class Win32AssertHandler : public AssertHandler
{
public:
    int reportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc) override;
};

} // namespace nv

// Hands a failed check to the installed handler, or to the default handler,
// which throws std::runtime_error("Assertion failed").
int ReportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc);

#define KO_DEBUG_BREAK() __debugbreak()

#define KO_ASSERT_FUNC(Expression, pszFunc)                                          \
    do                                                                               \
    {                                                                                \
        if (!(Expression))                                                           \
        {                                                                            \
            if (ReportAssertion(#Expression, __FILE__, __LINE__, (pszFunc)) == 1)    \
                KO_DEBUG_BREAK();                                                    \
        }                                                                            \
    } while (0)
