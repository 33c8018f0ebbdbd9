// Assertion reporting of the string utilities.
#pragma once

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

AssertHandler* setAssertHandler(AssertHandler* pHandler);
void resetAssertHandler();
MessageHandler* setMessageHandler(MessageHandler* pHandler);

} // namespace nv

// Hands a failed check to the installed handler, or to the default handler,
// which throws std::runtime_error("Assertion failed").
int ReportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc);

#if defined(_MSC_VER)
#define KO_DEBUG_BREAK() __debugbreak()
#else
#define KO_DEBUG_BREAK() __builtin_trap()
#endif

#define KO_ASSERT_FUNC(Expression, pszFunc)                                          \
    do                                                                               \
    {                                                                                \
        if (!(Expression))                                                           \
        {                                                                            \
            if (ReportAssertion(#Expression, __FILE__, __LINE__, (pszFunc)) == 1)    \
                KO_DEBUG_BREAK();                                                    \
        }                                                                            \
    } while (0)
