// The assertion handler of the string utilities and the string's own check.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/Assert.h"
#include "diagnostics/NvString.h"

namespace
{

// Checks how a failed assertion is reported and how the string shares and counts its text. The two
// recording classes install themselves in their constructors and put the previous handler back in
// their destructors, so a handler is in force for the length of its scope. ReportAssertion hands
// its arguments to the assertion handler in force; the default one sends a formatted report to the
// message handler and then throws, which RuntimeErrorOf turns into a string to compare. The last
// string test uses the same recorder to observe the limit on the reference count.
struct AssertReport
{
    std::string sExp;
    std::string sFile;
    int         nLine;
    // Keeps a null function name apart from an empty one, since sFunc is "" for both.
    bool        bHasFunc;
    std::string sFunc;
};

// Records what it is given and answers with a chosen result.
class CRecordingHandler : public nv::AssertHandler
{
public:
    // The replaced handler is remembered, so nested recorders must end in reverse order of their
    // making, as scopes do.
    explicit CRecordingHandler(int nResult) : m_nResult(nResult) { m_pPrevious = nv::setAssertHandler(this); }
    ~CRecordingHandler() override { nv::setAssertHandler(m_pPrevious); }

    int reportAssertion(const char* pszExp, const char* pszFile, int nLine, const char* pszFunc) override
    {
        // The texts are copied, so a report stays readable after the call returns. Null is
        // replaced first because a std::string must not be built from a null pointer.
        m_aReports.push_back({pszExp ? pszExp : "<null>", pszFile ? pszFile : "<null>", nLine, pszFunc != nullptr,
                              pszFunc ? pszFunc : ""});
        // The answer travels back through ReportAssertion; with 0 a check site carries on.
        return m_nResult;
    }

    std::vector<AssertReport> m_aReports;

private:
    int                m_nResult;
    nv::AssertHandler* m_pPrevious;
};

class CRecordingMessages : public nv::MessageHandler
{
public:
    CRecordingMessages() { m_pPrevious = nv::setMessageHandler(this); }
    ~CRecordingMessages() override { nv::setMessageHandler(m_pPrevious); }
    void log(const char* pszText) override { m_aTexts.push_back(pszText); }

    std::vector<std::string> m_aTexts;

private:
    nv::MessageHandler* m_pPrevious;
};

// The default handler's exception text, or "" when nothing was thrown.
template <typename TCall>
std::string RuntimeErrorOf(TCall Call)
{
    try
    {
        Call();
    }
    catch (const std::runtime_error& rError)
    {
        // The text is copied into the returned string before the exception object goes. Other
        // exception types are not caught here and would fail the test.
        return rError.what();
    }
    return "";
}

} // namespace

TEST(AssertHandler, DefaultHandlerThrowsAndPrintsNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string sWhat  = RuntimeErrorOf([] { ReportAssertion("count < 0xFFFF", "String.cpp", 42, "nv::String::setRefCount"); });
    std::string sWhat2 = RuntimeErrorOf([] { ReportAssertion("p != 0", "a.cpp", 7, nullptr); });
    // Fetching the text also ends the capture, so it comes before the checks, whose failure
    // messages then reach the real output.
    std::string sOut   = testing::internal::GetCapturedStdout();
    std::string sErr   = testing::internal::GetCapturedStderr();

    // The exception text is the same for both calls; expression, file and line go only to the
    // message handler.
    EXPECT_EQ("Assertion failed", sWhat);
    EXPECT_EQ("Assertion failed", sWhat2);
    EXPECT_EQ("", sOut);
    EXPECT_EQ("", sErr);
}

TEST(AssertHandler, DefaultHandlerHandsItsReportToTheMessageHandler)
{
    CRecordingMessages Messages;
    EXPECT_EQ("Assertion failed",
              RuntimeErrorOf([] { ReportAssertion("count < 0xFFFF", "NvString.cpp", 42, "nv::String::setRefCount"); }));
    // A null function name drops the "On function" row from the report, and a line of -1 is
    // printed with its sign.
    EXPECT_EQ("Assertion failed", RuntimeErrorOf([] { ReportAssertion("p != 0", "a.cpp", -1, nullptr); }));

    std::vector<std::string> aExpected = {
        "*** Assertion failed: count < 0xFFFF\n    On file: NvString.cpp\n    On function: nv::String::setRefCount\n"
        "    On line: 42\n ",
        "*** Assertion failed: p != 0\n    On file: a.cpp\n    On line: -1\n ",
    };
    // Comparing whole vectors also proves that a report arrives as one log call, two in all.
    EXPECT_EQ(aExpected, Messages.m_aTexts);
}

TEST(AssertHandler, InstalledHandlerGetsTheArgumentsAndItsResultIsReturned)
{
    {
        // Each block ends its handler before the next is installed.
        CRecordingHandler Handler(0);
        EXPECT_EQ(0, ReportAssertion("a == b", "x.cpp", 12, "ns::C::f"));
        EXPECT_EQ(0, ReportAssertion("c", "y.cpp", 0, nullptr));
        ASSERT_EQ(2u, Handler.m_aReports.size());
        EXPECT_EQ("a == b", Handler.m_aReports[0].sExp);
        EXPECT_EQ("x.cpp", Handler.m_aReports[0].sFile);
        EXPECT_EQ(12, Handler.m_aReports[0].nLine);
        EXPECT_TRUE(Handler.m_aReports[0].bHasFunc);
        EXPECT_EQ("ns::C::f", Handler.m_aReports[0].sFunc);
        EXPECT_FALSE(Handler.m_aReports[1].bHasFunc);
    }
    {
        CRecordingHandler Handler(1);
        EXPECT_EQ(1, ReportAssertion("a", "b", 3, "c"));
    }
    {
        // A negative answer comes back unchanged, not reduced to 0 or 1.
        CRecordingHandler Handler(-7);
        EXPECT_EQ(-7, ReportAssertion("a", "b", 3, "c"));
    }
    // Handler removed again: the default handler is back.
    EXPECT_EQ("Assertion failed", RuntimeErrorOf([] { ReportAssertion("a", "b", 3, "c"); }));
}

TEST(AssertHandler, AnotherDefaultHandlerInstanceLeavesTheModulesOwnInForce)
{
    {
        // Called directly and never installed: neither its life nor its end may change which
        // handler ReportAssertion uses.
        nv::Win32AssertHandler Local;
        EXPECT_EQ("Assertion failed", RuntimeErrorOf([&] { Local.reportAssertion("a", "b", 1, nullptr); }));
    }
    EXPECT_EQ("Assertion failed", RuntimeErrorOf([] { ReportAssertion("a", "b", 1, nullptr); }));
}

TEST(AssertHandler, CheckSiteContinuesWhenTheHandlerDoesNotAskForABreak)
{
    CRecordingHandler Handler(0);
    int nValue = 3;
    KO_ASSERT_FUNC(nValue == 4, "ko_test::Check");
    // A condition that holds reports nothing, so only the failed check above is counted.
    KO_ASSERT_FUNC(nValue == 3, "ko_test::Check");
    ASSERT_EQ(1u, Handler.m_aReports.size());
    EXPECT_EQ("nValue == 4", Handler.m_aReports[0].sExp);
    EXPECT_EQ("ko_test::Check", Handler.m_aReports[0].sFunc);
    // Searched for, not compared, because the compiler may put a directory before the file name.
    EXPECT_NE(std::string::npos, Handler.m_aReports[0].sFile.find("AssertTest.cpp"));
}

TEST(NvString, CopiesShareTheTextAndCountIt)
{
    nv::String Text("abc");
    EXPECT_STREQ("abc", Text.str());
    EXPECT_EQ(1, Text.getRefCount());
    {
        nv::String Copy(Text);
        nv::String Assigned;
        Assigned = Copy;
        // EXPECT_EQ on two char pointers compares addresses, so this proves shared storage, where
        // EXPECT_STREQ would only prove equal text.
        EXPECT_EQ(Text.str(), Copy.str());
        EXPECT_EQ(Text.str(), Assigned.str());
        // Text, Copy and Assigned make three.
        EXPECT_EQ(3, Text.getRefCount());
    }
    EXPECT_EQ(1, Text.getRefCount());

    nv::String Empty1;
    nv::String Empty2("");
    EXPECT_STREQ("", Empty1.str());
    EXPECT_EQ(Empty1.str(), Empty2.str()); // the one shared empty string
    // Other empty strings may be alive in the program, so the tests below look at the change in
    // the count and at a lower bound, not at an exact number.
    int nShared = Empty1.getRefCount();
    {
        nv::String Empty3;
        EXPECT_EQ(nShared + 1, Empty1.getRefCount());
    }
    EXPECT_EQ(nShared, Empty1.getRefCount());
    EXPECT_GE(nShared, 3); // the module's own reference and the two above
}

TEST(NvString, CountLimitIsReportedThroughTheAssertionHandler)
{
    nv::String Text("abc");
    {
        CRecordingHandler Handler(0);
        // 0xFFFE (65534) is the largest count the check accepts; 0xFFFF is the first that is
        // reported.
        Text.setRefCount(0xFFFE);
        EXPECT_TRUE(Handler.m_aReports.empty());
        Text.setRefCount(0xFFFF);
        ASSERT_EQ(1u, Handler.m_aReports.size());
        EXPECT_EQ("count < 0xFFFF", Handler.m_aReports[0].sExp);
        EXPECT_EQ("nv::String::setRefCount", Handler.m_aReports[0].sFunc);
        EXPECT_NE(std::string::npos, Handler.m_aReports[0].sFile.find("NvString.cpp"));
        // Only one reference really exists, so the count is put back before Text is destroyed and
        // before the check of the count below.
        Text.setRefCount(1);
    }

    // With the default handler the check ends the call before the count changes.
    EXPECT_EQ("Assertion failed", RuntimeErrorOf([&] { Text.setRefCount(0xFFFF); }));
    EXPECT_EQ(1, Text.getRefCount());
}
