#include "diagnostics/Assert.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

namespace
{

std::atomic<nv::AssertHandler*>  s_pAssertHandler{nullptr};
std::atomic<nv::MessageHandler*> s_pMessageHandler{nullptr};
// Set once the default handler has been destroyed at unload.
std::atomic<bool> s_bDefaultHandlerGone{false};

// The module's default handler: created on the first report (a thread-safe
// local static), destroyed at unload.
struct DefaultHandlerHolder
{
    nv::Win32AssertHandler Handler;
    ~DefaultHandlerHolder() { s_bDefaultHandlerGone.store(true); }
};

nv::AssertHandler& DefaultHandler()
{
    static DefaultHandlerHolder s_DefaultHandler;
    return s_DefaultHandler.Handler;
}

const char* AssertText(const char* psz)
{
    return psz ? psz : "(null)";
}

void AppendFormat(std::string& rText, const char* pszFormat, ...)
{
    va_list Args;
    va_start(Args, pszFormat);
    va_list ArgsCopy;
    va_copy(ArgsCopy, Args);
    int nLength = vsnprintf(nullptr, 0, pszFormat, Args);
    va_end(Args);
    if (nLength > 0)
    {
        size_t uOldSize = rText.size();
        rText.resize(uOldSize + (size_t)nLength + 1);
        vsnprintf(&rText[uOldSize], (size_t)nLength + 1, pszFormat, ArgsCopy);
        rText.resize(uOldSize + (size_t)nLength);
    }
    va_end(ArgsCopy);
}

} // namespace

namespace nv
{

AssertHandler* setAssertHandler(AssertHandler* pHandler)
{
    return s_pAssertHandler.exchange(pHandler);
}

void resetAssertHandler()
{
    s_pAssertHandler.store(nullptr);
}

MessageHandler* setMessageHandler(MessageHandler* pHandler)
{
    return s_pMessageHandler.exchange(pHandler);
}

int Win32AssertHandler::reportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc)
{
    // Only a message handler ever sees the report, so none is formatted without one.
    if (MessageHandler* pMessageHandler = s_pMessageHandler.load())
    {
        std::string Report;
        bool        bFormatted = true;
        try
        {
            if (pszFunc)
                AppendFormat(Report,
                             "*** Assertion failed: %s\n    On file: %s\n    On function: %s\n    On line: %d\n ",
                             AssertText(pszExp), AssertText(pszFile), pszFunc, nLine);
            else
                AppendFormat(Report, "*** Assertion failed: %s\n    On file: %s\n    On line: %d\n ",
                             AssertText(pszExp), AssertText(pszFile), nLine);
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory: the report is lost, the exception below still ends the call.
            bFormatted = false;
        }
        if (bFormatted)
            pMessageHandler->log(Report.c_str());
    }

    throw std::runtime_error("Assertion failed");
}

} // namespace nv

int ReportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc)
{
    // A check that runs at unload after the default handler is gone is dropped:
    // nothing is left to report it to.
    if (s_bDefaultHandlerGone.load())
    {
        nv::AssertHandler* pHandler = s_pAssertHandler.load();
        return pHandler ? pHandler->reportAssertion(pszExp, pszFile, nLine, pszFunc) : 0;
    }

    nv::AssertHandler& rDefaultHandler = DefaultHandler();
    if (nv::AssertHandler* pHandler = s_pAssertHandler.load())
        return pHandler->reportAssertion(pszExp, pszFile, nLine, pszFunc);
    return rDefaultHandler.reportAssertion(pszExp, pszFile, nLine, pszFunc);
}
