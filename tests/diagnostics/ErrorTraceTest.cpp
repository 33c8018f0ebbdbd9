// HRESULT names and descriptions, TraceDXError and the check-and-exit macros,
// read back from the log file they write.
#include <windows.h>

#include <d3d10.h>
#include <d3d11.h>
#include <d3d9.h>
#include <d2derr.h>
#include <ddraw.h>
#include <mmsystem.h>
#include <dsound.h>
#include <dxgi.h>
#include <wbemcli.h>
#include <winerror.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/ErrorTrace.h"
#include "diagnostics/Log.h"
#include "fakes/FakeUnknown.h"
#include "harness/LogFiles.h"

namespace
{

// Starts the module's log into a directory of its own (file output only) and
// leaves it closed with the full mask when it ends.
class CLogCapture
{
public:
    // A failed start isn't reported here, so a test must assert Started() before it trusts
    // Entries(). The default mask 255 lets the DEBUG lines of failed checks through, while 127
    // drops them.
    explicit CLogCapture(const std::string& sPath, unsigned uMask = 255)
    {
        LogParam Param = {};
        // snprintf cuts an overlong path to the buffer and still terminates it. m_sLogDir is built
        // from the uncut path, so a path that didn't fit would make Lines() look in a different
        // directory.
        snprintf(Param.szPath, sizeof(Param.szPath), "%s", sPath.c_str());
        snprintf(Param.szName, sizeof(Param.szName), "trace");
        Param.uOutputFlags     = LOG_OUTPUT_FILE;
        Param.nMaxLinesPerFile = 0;
        m_bStarted             = LogInit(&Param, nullptr) == 1;
        LogSetLevelMask(uMask);
        m_sLogDir = sPath + "/trace/";
    }
    // The level mask outlives this object, so a test that ran with 127 would otherwise hide DEBUG
    // lines from the tests after it.
    ~CLogCapture()
    {
        LogUninit(nullptr);
        LogSetLevelMask(255);
    }
    bool Started() const { return m_bStarted; }

    // The lines of the newest file, each without its dated header.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> aLines;
        std::vector<ko_test::LogFile> aFiles = ko_test::ListLogFiles(m_sLogDir);
        // With no file there is no last element to read, and back() on an empty vector is
        // undefined. The caller gets an empty list.
        if (aFiles.empty())
            return aLines;
        // Taking back() as the newest file relies on ListLogFiles returning the oldest first. The
        // log is still open at this point, so lines must have reached the file before LogUninit.
        std::string sText = ko_test::ReadFileBytes(aFiles.back().sPath);
        size_t uStart = 0;
        while (uStart < sText.size())
        {
            size_t uEnd = sText.find('\n', uStart);
            // uEnd is one past the newline, so the newline stays with its line, and a last line
            // without one runs to the end of the text. "a\nb" gives "a\n" and "b". uEnd is always
            // beyond uStart, so the loop ends.
            uEnd        = (uEnd == std::string::npos) ? sText.size() : uEnd + 1;
            aLines.push_back(sText.substr(uStart, uEnd - uStart));
            uStart = uEnd;
        }
        return aLines;
    }
    // "LEVEL|text" of each line: the level name from the header and the text after it.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> aEntries;
        for (const std::string& sLine : Lines())
        {
            size_t uLevel = sLine.find('<');
            size_t uText  = sLine.find(">: ");
            if (uLevel == std::string::npos || uText == std::string::npos)
            {
                // A line without the header marks is kept under "?" rather than skipped, so
                // unexpected output makes the comparison fail instead of vanishing.
                aEntries.push_back("?|" + sLine);
                continue;
            }
            // Level names fill five characters in the header, and the 3 steps over ">: ". A header
            // with "<ERROR" followed by ">: DXErr: x" becomes "ERROR|DXErr: x". The newline
            // survives, which is why the expected strings end in one.
            aEntries.push_back(sLine.substr(uLevel + 1, 5) + "|" + sLine.substr(uText + 3));
        }
        return aEntries;
    }

private:
    bool        m_bStarted;
    std::string m_sLogDir;
};

// The suite and test names keep one test's log files out of another's directory.
// current_test_info() is null outside a running test, so call this from a test body.
std::string TestDir()
{
    const testing::TestInfo* pInfo = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("errtrace_") + pInfo->test_suite_name() + "_" + pInfo->name();
}

const char* const FUNCTION = "ko_graph_dx11::CRenderDeviceD3D11::EndFrame";

} // namespace

TEST(TraceDXError, WritesNameDescriptionPlaceLineAndCallAtErrorLevel)
{
    CLogCapture Log(TestDir());
    ASSERT_TRUE(Log.Started());
    TraceDXError(0x887A0005u, FUNCTION, 1042, "Present");
    // A null call text drops the comma along with the text, so the entry ends right after the line
    // number.
    TraceDXError(0x80070057u, FUNCTION, 7, nullptr);
    // The line is printed as a signed number, and the call text is copied as it stands, with its
    // full stop.
    TraceDXError(0x8007000Eu, "ko_graph_dx11::CDriverList::Enumerate", -3, "LockRect error.");

    std::vector<std::string> aExpected = {
        "ERROR|DXErr: DXGI_ERROR_DEVICE_REMOVED(Hardware device removed.) @ "
        "ko_graph_dx11::CRenderDeviceD3D11::EndFrame:1042, Present\n",
        "ERROR|DXErr: E_INVALIDARG(An invalid parameter was passed to the returning function) @ "
        "ko_graph_dx11::CRenderDeviceD3D11::EndFrame:7\n",
        "ERROR|DXErr: E_OUTOFMEMORY(Ran out of memory) @ ko_graph_dx11::CDriverList::Enumerate:-3, LockRect error.\n",
    };
    // Comparing whole vectors checks the order and number of entries too, so a stray extra line
    // fails the test.
    EXPECT_EQ(aExpected, Log.Entries());
}

TEST(TraceDXError, NullFunctionWritesNothingAndUnknownCodesSayUnknown)
{
    CLogCapture Log(TestDir());
    ASSERT_TRUE(Log.Started());
    // Without a function name the trace is dropped whether or not there is a call text. These two
    // calls therefore have no counterpart in aExpected, which holds two entries for four calls.
    TraceDXError(0x887A0005u, nullptr, 10, "Present");
    TraceDXError(0x887A0005u, nullptr, 10, nullptr);
    // Customer bit set: no system definition can have this value.
    TraceDXError(0xA0DE0001u, FUNCTION, 11, "CreateBuffer");
    TraceDXError(0xA0DE0001u, FUNCTION, 12, nullptr);

    std::vector<std::string> aExpected = {
        "ERROR|DXErr: Unknown(n/a) @ ko_graph_dx11::CRenderDeviceD3D11::EndFrame:11, CreateBuffer\n",
        "ERROR|DXErr: Unknown(n/a) @ ko_graph_dx11::CRenderDeviceD3D11::EndFrame:12\n",
    };
    EXPECT_EQ(aExpected, Log.Entries());
}

TEST(HResultTables, ExampleRows)
{
    struct Row
    {
        // Unsigned, because 0x887A0005 doesn't fit a signed 32-bit HRESULT and brace
        // initialization rejects the narrowing. The cast happens at the lookup.
        unsigned    uValue;
        const char* pszName;
        const char* pszDescription;
    };
    const Row aRows[] = {
        {0x887A0005u, "DXGI_ERROR_DEVICE_REMOVED", "Hardware device removed."},
        {0x80070057u, "E_INVALIDARG", "An invalid parameter was passed to the returning function"},
        {0x8007000Eu, "E_OUTOFMEMORY", "Ran out of memory"},
    };
    for (const Row& R : aRows)
    {
        EXPECT_STREQ(R.pszName, GetDXErrorString((HRESULT)R.uValue)) << std::hex << R.uValue;
        EXPECT_STREQ(R.pszDescription, GetDXErrorDescription((HRESULT)R.uValue)) << std::hex << R.uValue;
    }
}

// Values from the toolchain's own headers, so the table is checked against
// the platform's definitions rather than against itself.
TEST(HResultTables, NamesAcrossFamilies)
{
    struct Row
    {
        HRESULT     hr;
        const char* pszName;
        bool        bDescribed; // false: the name has no description ("n/a")
    };
    // Some values could carry two names, and the rows pin the one reported. Win32 access denied
    // wrapped as an HRESULT is 0x80070005, which is E_ACCESSDENIED. ERROR_MOD_NOT_FOUND is found
    // both raw (126) and wrapped (0x8007007E). Raw ERROR_OUTOFMEMORY (14) keeps its Win32 name,
    // while 0x8007000E is E_OUTOFMEMORY. MAKE_HRESULT with 0x876 and 2901 gives 0x88760B55.
    const Row aRows[] = {
        {DXGI_ERROR_INVALID_CALL, "DXGI_ERROR_INVALID_CALL", true},
        {DXGI_ERROR_DEVICE_HUNG, "DXGI_ERROR_DEVICE_HUNG", true},
        {DXGI_ERROR_WAS_STILL_DRAWING, "DXGI_ERROR_WAS_STILL_DRAWING", true},
        {DXGI_STATUS_OCCLUDED, "DXGI_STATUS_OCCLUDED", true},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", true},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", true},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", true}, // shared with DDERR_OUTOFVIDEOMEMORY
        {D3D11_ERROR_FILE_NOT_FOUND, "D3D11_ERROR_FILE_NOT_FOUND", true},
        {D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS, "D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS", true},
        {D3D10_ERROR_FILE_NOT_FOUND, "D3D10_ERROR_FILE_NOT_FOUND", true},
        // D3DX11 shares its values with D3DX10 and D3DX9 (no header of them in the toolchain).
        {MAKE_HRESULT(SEVERITY_ERROR, 0x876, 2901), "D3DX11_ERR_INVALID_MESH", true},
        {MAKE_HRESULT(SEVERITY_ERROR, 0x876, 2908), "D3DX11_ERR_CANNOT_REMOVE_LAST_ITEM", true},
        {E_NOINTERFACE, "E_NOINTERFACE", true},
        {E_FAIL, "E_FAIL", true},
        {E_POINTER, "E_POINTER", true},
        {E_NOTIMPL, "E_NOTIMPL", true},
        {S_OK, "S_OK", true},
        {S_FALSE, "S_FALSE", true},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", true},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", true},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND", true},
        {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "ERROR_MOD_NOT_FOUND", true},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "E_ACCESSDENIED", true},
        {(HRESULT)ERROR_MOD_NOT_FOUND, "ERROR_MOD_NOT_FOUND", true},
        {(HRESULT)ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY", true},
        {DDERR_SURFACELOST, "DDERR_SURFACELOST", false},
        {DDERR_NOTFOUND, "DDERR_NOTFOUND", false},
        {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", false},
        {DSERR_NODRIVER, "DSERR_NODRIVER", false},
        {(HRESULT)D2DERR_RECREATE_TARGET, "D2DERR_RECREATE_TARGET", false},
        {(HRESULT)WBEM_E_FAILED, "WBEM_E_FAILED", false},
        {SCARD_E_NO_SMARTCARD, "SCARD_E_NO_SMARTCARD", false},
        {HRESULT_FROM_WIN32(WSAECONNREFUSED), "WSAECONNREFUSED", false},
    };
    for (const Row& R : aRows)
    {
        EXPECT_STREQ(R.pszName, GetDXErrorString(R.hr)) << std::hex << (unsigned)R.hr;
        const char* pszDescription = GetDXErrorDescription(R.hr);
        // EXPECT_STRNE counts a null pointer as different from "n/a", so without this assertion a
        // missing description would pass as a real one.
        ASSERT_NE(nullptr, pszDescription);
        if (R.bDescribed)
            EXPECT_STRNE("n/a", pszDescription) << R.pszName;
        else
            EXPECT_STREQ("n/a", pszDescription) << R.pszName;
    }
}

TEST(HResultTables, LookupIsByTheExactValue)
{
    // Neither severity nor facility is masked off: without its severity bit
    // DXGI_ERROR_DEVICE_REMOVED is another code.
    EXPECT_STREQ("DXGI_STATUS_NO_DESKTOP_ACCESS", GetDXErrorString((HRESULT)(0x887A0005u & 0x7FFFFFFFu)));
    // This differs from DXGI_ERROR_DEVICE_REMOVED in the facility alone, 0x879 instead of 0x87A,
    // and must not fall back to it.
    EXPECT_STREQ("Unknown", GetDXErrorString((HRESULT)0x88790005u));
    EXPECT_STREQ("n/a", GetDXErrorDescription((HRESULT)0xA0DE0001u));
    EXPECT_STREQ("Unknown", GetDXErrorString((HRESULT)0xFFFFFFFFu));
}

namespace
{

// An operation written in the check-and-exit convention: it takes a reference
// on pSource, then checks, and must let the reference go on every exit.
const int CHECK_LINE = __LINE__ + 9;
bool CheckedOperation(IUnknown* pSource, int nValue, bool* pbPassed)
{
    KO_FUNCTION("CErrorProbe::Run");
    bool      bResult = false;
    IUnknown* pHeld   = nullptr;

    pSource->AddRef();
    pHeld = pSource;
    LOG_PROCESS_ERROR((nValue >= 0) && (nValue < 2));
    *pbPassed = true;
    // CHECK_LINE counts nine lines down from its own definition to the first check, so adding or
    // removing a line between them breaks the expected log text. This second check passes its line
    // explicitly and doesn't depend on its position. *pbPassed tells the caller which of the two
    // stopped the call.
    LOG_PROCESS_ERROR_AT(nValue != 1, 1481);
    bResult = true;
// Success falls through to this label and failed checks jump to it with bResult still false. C++
// forbids a jump past an initialized variable, so the locals are declared before the first check.
Exit0:
    KO_RELEASE(pHeld);
    return bResult;
}

// The same shape as CheckedOperation, but the check is on an HRESULT and a failure is logged as an
// ERROR trace with the name and description of the code.
bool TracedOperation(IUnknown* pSource, HRESULT hrCall, bool* pbPassed)
{
    KO_FUNCTION("CErrorProbe::Create");
    bool      bResult = false;
    IUnknown* pHeld   = nullptr;

    pSource->AddRef();
    pHeld = pSource;
    LOG_COM_PROCESS_ERROR_AT(hrCall, "CreateBuffer", 1481);
    *pbPassed = true;
    bResult   = true;
Exit0:
    KO_RELEASE(pHeld);
    return bResult;
}

// The count is 1 after construction, and the tests expect that value back after each operation. A
// higher count would mean an exit path that skipped KO_RELEASE.
class CProbeObject : public ko_test::CFakeUnknown<IUnknown>
{
};

} // namespace

TEST(CheckAndExit, FailedCheckLogsItsTextAtDebugLevelAndReleasesOnExit)
{
    CLogCapture Log(TestDir());
    ASSERT_TRUE(Log.Started());
    CProbeObject* pObject = new CProbeObject;

    bool bPassed = false;
    // 5 fails the upper bound of the first check, so *pbPassed is never set.
    EXPECT_FALSE(CheckedOperation(pObject, 5, &bPassed));
    EXPECT_FALSE(bPassed);
    EXPECT_EQ(1u, pObject->Refs());

    bPassed = false;
    EXPECT_FALSE(CheckedOperation(pObject, 1, &bPassed)); // the second check, with its fixed line
    EXPECT_TRUE(bPassed);
    EXPECT_EQ(1u, pObject->Refs());

    bPassed = false;
    // 0 satisfies both checks and logs nothing, so three calls leave two entries.
    EXPECT_TRUE(CheckedOperation(pObject, 0, &bPassed));
    EXPECT_TRUE(bPassed);
    EXPECT_EQ(1u, pObject->Refs());

    // The logged condition is the source text of the macro argument, inner parentheses included.
    // The _AT form logs under the plain LOG_PROCESS_ERROR name, and the name given to KO_FUNCTION
    // gains the ko_graph_dx11:: prefix.
    std::vector<std::string> aExpected = {
        "DEBUG|LOG_PROCESS_ERROR((nValue >= 0) && (nValue < 2)) at line " + std::to_string(CHECK_LINE) +
            " in ko_graph_dx11::CErrorProbe::Run\n",
        "DEBUG|LOG_PROCESS_ERROR(nValue != 1) at line 1481 in ko_graph_dx11::CErrorProbe::Run\n",
    };
    EXPECT_EQ(aExpected, Log.Entries());
    pObject->Release();
}

TEST(CheckAndExit, DeviceMaskDropsFailedChecksButKeepsTraces)
{
    // 127 is 255 without the bit 128, which is the one that lets DEBUG lines through. ERROR lines
    // still pass.
    CLogCapture Log(TestDir(), 127);
    ASSERT_TRUE(Log.Started());
    CProbeObject* pObject = new CProbeObject;

    bool bPassed = false;
    // -1 fails the lower bound. Masking the message must not change the control flow: the call
    // still returns false and releases its reference.
    EXPECT_FALSE(CheckedOperation(pObject, -1, &bPassed));
    EXPECT_FALSE(bPassed);
    EXPECT_EQ(1u, pObject->Refs());

    EXPECT_FALSE(TracedOperation(pObject, DXGI_ERROR_DEVICE_REMOVED, &bPassed));
    EXPECT_FALSE(bPassed);
    EXPECT_EQ(1u, pObject->Refs());

    std::vector<std::string> aExpected = {
        "ERROR|DXErr: DXGI_ERROR_DEVICE_REMOVED(Hardware device removed.) @ "
        "ko_graph_dx11::CErrorProbe::Create:1481, CreateBuffer\n",
    };
    EXPECT_EQ(aExpected, Log.Entries());
    pObject->Release();
}

TEST(CheckAndExit, ComCheckTracesOnlyNegativeResults)
{
    CLogCapture Log(TestDir());
    ASSERT_TRUE(Log.Started());
    CProbeObject* pObject = new CProbeObject;

    bool bPassed = false;
    EXPECT_TRUE(TracedOperation(pObject, S_FALSE, &bPassed)); // success codes other than S_OK pass
    EXPECT_TRUE(bPassed);
    bPassed = false;
    // The check goes by sign. DXGI_STATUS_OCCLUDED is 0x087A0001, positive as a signed value, so
    // it passes like S_FALSE. E_OUTOFMEMORY, 0x8007000E, has the top bit set and is negative.
    EXPECT_TRUE(TracedOperation(pObject, DXGI_STATUS_OCCLUDED, &bPassed));
    EXPECT_TRUE(bPassed);
    bPassed = false;
    EXPECT_FALSE(TracedOperation(pObject, E_OUTOFMEMORY, &bPassed));
    EXPECT_FALSE(bPassed);
    // Checked once after three calls, so a reference leaked by any of them would show here.
    EXPECT_EQ(1u, pObject->Refs());

    std::vector<std::string> aExpected = {
        "ERROR|DXErr: E_OUTOFMEMORY(Ran out of memory) @ ko_graph_dx11::CErrorProbe::Create:1481, CreateBuffer\n",
    };
    EXPECT_EQ(aExpected, Log.Entries());
    pObject->Release();
}
