// The module-wide log: line format, levels, outputs, directories, rotation.
// Every test works below its own directory of the process's working
// directory and leaves the log parked (no file open, mask 255).
#include <gtest/gtest.h>

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/Log.h"
#include "harness/LogFiles.h"

using ko_test::CountLines;
using ko_test::ListLogFiles;
using ko_test::LogFile;
using ko_test::ReadFileBytes;

namespace
{

namespace fs = std::filesystem;

// "YYYYMMDD-hhmmss<LEVEL:0123456789ABCDEF>: "
const size_t HEADER_LEN = 41;
// What is left of a 1024-character line after the header.
const size_t TEXT_ROOM = 1024 - HEADER_LEN;

// Names are padded to five characters, so a header is 41 characters long whatever the level. The
// index is the level's lowest three bits.
const char* const LEVEL_NAMES[8] = {"RESR0", "RESR1", "RESR2", "ERROR", "WARN ", "RESR3", "INFO ", "DEBUG"};

// Clears the whole record first, so bytes past the two strings are zero. snprintf cuts a string
// that does not fit its field without a word, which is why the overlong path test measures the
// stored strings again.
LogParam MakeParam(const std::string& sPath, const std::string& sName, unsigned uFlags, int nMaxLines)
{
    LogParam Param;
    memset(&Param, 0, sizeof(Param));
    snprintf(Param.szPath, sizeof(Param.szPath), "%s", sPath.c_str());
    snprintf(Param.szName, sizeof(Param.szName), "%s", sName.c_str());
    Param.uOutputFlags     = uFlags;
    Param.nMaxLinesPerFile = nMaxLines;
    return Param;
}

// The directory that holds the day directories of a log.
std::string LogDirOf(const LogParam& Param)
{
    // Adds a slash only where the path lacks one, as the log is expected to do: "a" and "a/" with
    // the name "d3d11" both give "a/d3d11/".
    std::string sPath = Param.szPath;
    if (sPath.empty() || sPath.back() != '/')
        sPath += '/';
    return sPath + Param.szName + "/";
}

// Sixteen upper-case digits with leading zeros, the width the header reserves for the thread: id
// 4660 becomes 0000000000001234.
std::string ThreadHex(DWORD dwThreadId)
{
    char szId[32];
    snprintf(szId, sizeof(szId), "%016llX", (unsigned long long)dwThreadId);
    return szId;
}

// The range must lie inside the text, since nothing here looks at its length; HasHeader does so
// before it calls.
bool AllDigits(const std::string& sText, size_t uFrom, size_t uCount)
{
    for (size_t i = uFrom; i < uFrom + uCount; ++i)
        if (sText[i] < '0' || sText[i] > '9')
            return false;
    return true;
}

// Cuts the field out before converting, because in "20240131" atoi would otherwise read on past
// the month. A leading zero does no harm: "08" is read as decimal 8.
int Number(const std::string& sText, size_t uFrom, size_t uCount)
{
    return atoi(sText.substr(uFrom, uCount).c_str());
}

// sLine starts with a header that names pszLevel and dwThreadId and whose
// local date and time lie between tBefore and tAfter.
testing::AssertionResult HasHeader(const std::string& sLine, const char* pszLevel, DWORD dwThreadId, time_t tBefore,
                                   time_t tAfter)
{
    // Everything below indexes fixed positions up to 40, so a shorter line has to be turned away
    // first.
    if (sLine.size() < HEADER_LEN)
        return testing::AssertionFailure() << "line too short for a header: \"" << sLine << "\"";
    std::string sHeader = sLine.substr(0, HEADER_LEN);
    // Positions of the 41 characters: date 0 to 7, '-', time 9 to 14, '<', level 16 to 20, ':',
    // thread 22 to 37, and ">: " from 38.
    bool bShape = AllDigits(sHeader, 0, 8) && sHeader[8] == '-' && AllDigits(sHeader, 9, 6) && sHeader[15] == '<' &&
                  sHeader[21] == ':' && sHeader.compare(38, 3, ">: ") == 0;
    if (!bShape)
        return testing::AssertionFailure() << "malformed header \"" << sHeader << "\"";
    if (sHeader.compare(16, 5, pszLevel) != 0)
        return testing::AssertionFailure() << "level \"" << sHeader.substr(16, 5) << "\", expected \"" << pszLevel
                                           << "\"";
    if (sHeader.compare(22, 16, ThreadHex(dwThreadId)) != 0)
        return testing::AssertionFailure() << "thread \"" << sHeader.substr(22, 16) << "\", expected \""
                                           << ThreadHex(dwThreadId) << "\"";

    // Turns the printed local time back into a time_t. Years count from 1900 and months from 0 in
    // struct tm, and the negative tm_isdst lets mktime work out daylight saving time for that
    // date.
    struct tm Tm;
    memset(&Tm, 0, sizeof(Tm));
    Tm.tm_year  = Number(sHeader, 0, 4) - 1900;
    Tm.tm_mon   = Number(sHeader, 4, 2) - 1;
    Tm.tm_mday  = Number(sHeader, 6, 2);
    Tm.tm_hour  = Number(sHeader, 9, 2);
    Tm.tm_min   = Number(sHeader, 11, 2);
    Tm.tm_sec   = Number(sHeader, 13, 2);
    Tm.tm_isdst = -1;
    time_t tLine = mktime(&Tm);
    // Both ends are inclusive: the header has whole seconds, just like the time() values, so a
    // line written within one second has all three equal.
    if (tLine < tBefore || tLine > tAfter)
        return testing::AssertionFailure() << "time " << sHeader.substr(0, 15) << " outside the call";
    return testing::AssertionSuccess();
}

// Sends one of the C runtime's standard streams into a file until Stop().
class CStreamCapture
{
public:
    // The order matters. Text still buffered is flushed to the old target first, then the
    // descriptor is duplicated so that it can be put back, and only then is the file laid over it.
    // The file is opened binary so that a newline stays one byte and can be compared exactly.
    CStreamCapture(FILE* pStream, const std::string& sFile) : m_pStream(pStream), m_sFile(sFile)
    {
        fflush(m_pStream);
        m_nStreamFd = _fileno(m_pStream);
        m_nSavedFd  = _dup(m_nStreamFd);
        int nFd     = _open(sFile.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (nFd != -1)
        {
            _dup2(nFd, m_nStreamFd);
            // The stream's own descriptor now keeps the file open, so this second handle is no
            // longer needed.
            _close(nFd);
        }
    }
    // Puts the stream back when an ASSERT leaves the test before Stop() is reached.
    ~CStreamCapture() { Stop(); }

    // Can be called repeatedly: the first call restores the stream and stores the text, later
    // ones, the destructor's included, find m_nSavedFd at -1 and return the stored text.
    std::string Stop()
    {
        if (m_nSavedFd != -1)
        {
            // Flushed while the file is still the target; afterwards the buffered rest would go to
            // the real stream and be absent from the captured text.
            fflush(m_pStream);
            // Besides restoring the stream this closes the capture file, so the read below sees
            // all of it.
            _dup2(m_nSavedFd, m_nStreamFd);
            _close(m_nSavedFd);
            m_nSavedFd = -1;
            m_sText    = ReadFileBytes(m_sFile);
        }
        return m_sText;
    }

private:
    FILE*       m_pStream;
    std::string m_sFile;
    std::string m_sText;
    int         m_nStreamFd = -1;
    // -1 means that there is nothing to restore.
    int         m_nSavedFd  = -1;
};

// Gives each test a log with no file open, all levels on and a directory prefix of its own. Tests
// whose file count depends on the line limit begin with StartAtLineZero, as the line counter
// outlives both LogInit and LogUninit.
class LogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogUninit(nullptr);
        LogSetLevelMask(255);
        // A relative path built from the test's name, so tests do not find each other's files.
        // Variants append a suffix such as "_other" and become sibling directories.
        m_sRoot = std::string("logtest_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // The log is shared by the whole process: leave it as after a device's
    // destruction (file output selected, no file open) with every level on.
    void TearDown() override
    {
        // LogUninit closes the file but keeps the parameters, and a later line could still rotate
        // into this test's directory. The idle start replaces the parameters, and the second
        // LogUninit closes the file which that start opened.
        LogUninit(nullptr);
        LogSetLevelMask(255);
        LogParam Idle = MakeParam("logtest_idle", "idle", LOG_OUTPUT_FILE, 65536);
        LogInit(&Idle, nullptr);
        LogUninit(nullptr);
    }

    // Starts Param with the line counter at 0, which no start resets: a
    // one-line log is rotated first, and the counter is 0 right after a rotation.
    void StartAtLineZero(const LogParam& Param)
    {
        // With a limit of 1 the rotation comes with the second line at the latest: a counter at 0
        // goes to 1 and then 2, which passes the limit, while a counter already at 1 or more
        // passes it with the first line.
        LogParam Sync = MakeParam(m_sRoot + "_sync", "sync", LOG_OUTPUT_FILE, 1);
        ASSERT_EQ(1, LogInit(&Sync, nullptr));
        std::string sSyncDir = LogDirOf(Sync);
        size_t      uFiles   = ListLogFiles(sSyncDir).size();
        // Stops at the first new file. One line more would leave the counter at 1 instead of 0.
        for (int i = 0; i < 2 && ListLogFiles(sSyncDir).size() == uFiles; ++i)
            LogPrintf(LOG_ERROR, "sync");
        // An ASSERT in a helper leaves only the helper, so callers wrap this method in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(uFiles + 1, ListLogFiles(sSyncDir).size());
        ASSERT_EQ(1, LogInit(&Param, nullptr));
    }

    // The newest file of a log, empty when there is none.
    static std::string CurrentFile(const LogParam& Param)
    {
        std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
        return aFiles.empty() ? std::string() : aFiles.back().sPath;
    }

    // Lies beside the log's root, not in it, so capturing a stream never creates the directory
    // whose existence a test examines. A second capture under the same name in one test truncates
    // the first one's file.
    std::string CaptureFile(const char* pszWhat) const { return m_sRoot + "_" + pszWhat + ".txt"; }

    std::string m_sRoot;
};

// The bytes one LogPrintf(nLevel, "%s", pszText) appends to a file-only log.
std::string AppendedLine(const LogParam& Param, int nLevel, const std::string& sText, int* pnResult = nullptr)
{
    // The file is picked before the line is printed and read again under the same path, so a line
    // that sets off a rotation is still found in the file it was written to.
    std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
    if (aFiles.empty())
        return "<no log file>";
    std::string sBefore = ReadFileBytes(aFiles.back().sPath);
    // Passed as an argument, not as the format, so a percent sign in the text stays as it is.
    int nResult = LogPrintf(nLevel, "%s", sText.c_str());
    if (pnResult)
        *pnResult = nResult;
    std::string sAfter = ReadFileBytes(aFiles.back().sPath);
    // The old content must still be the beginning of the new one; otherwise the file was truncated
    // or overwritten. The marker texts returned here and above are shorter than a header, so a
    // caller's test against HEADER_LEN catches them.
    if (sAfter.compare(0, sBefore.size(), sBefore) != 0)
        return "<file rewritten>";
    return sAfter.substr(sBefore.size());
}

} // namespace

// Goes through levels inside and outside 0 to 7 and expects the name chosen by nLevel & 7, along
// with the calling thread's id and a time within the call.
TEST_F(LogTest, HeaderCarriesDateTimeLevelNameAndThread)
{
    LogParam Param = MakeParam(m_sRoot, "levels", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Param, nullptr));

    // Only the lowest three bits of a level count.
    const int anLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 14, 15, -1, -5};
    // For example 11 & 7 is 3 and gives ERROR, 14 & 7 is 6 and gives INFO. Negative levels work on
    // their two's complement bits: -1 gives 7, DEBUG, and -5 gives 3, ERROR.
    for (int nLevel : anLevels)
    {
        SCOPED_TRACE(nLevel);
        time_t      tBefore = time(nullptr);
        std::string sLine   = AppendedLine(Param, nLevel, "level text");
        time_t      tAfter  = time(nullptr);
        EXPECT_TRUE(HasHeader(sLine, LEVEL_NAMES[nLevel & 7], GetCurrentThreadId(), tBefore, tAfter));
        EXPECT_EQ("level text\n", sLine.substr(HEADER_LEN));
    }
}

// Only the last character decides: a newline is added unless the text already ends in "\n" or
// "\r". Line breaks further in are left alone, and two at the end are both kept.
TEST_F(LogTest, LineEndsInOneNewline)
{
    LogParam Param = MakeParam(m_sRoot, "newline", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Param, nullptr));

    struct
    {
        const char* pszText;
        const char* pszWritten;
    } aCases[] = {
        {"abc", "abc\n"},         {"abc\n", "abc\n"}, {"abc\r", "abc\r"}, {"", "\n"},
        {"abc\r\n", "abc\r\n"},   {"\n", "\n"},       {"a\nb", "a\nb\n"}, {"abc\n\n", "abc\n\n"},
    };
    for (const auto& Case : aCases)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(Case.pszText)));
        std::string sLine = AppendedLine(Param, LOG_ERROR, Case.pszText);
        ASSERT_GE(sLine.size(), HEADER_LEN);
        EXPECT_EQ(Case.pszWritten, sLine.substr(HEADER_LEN));
    }
}

// TEXT_ROOM is 1024 - 41 = 983 characters. The cut is made first and the ending is looked at
// afterwards, so an ending that falls beyond the room is lost and a newline is added in its place.
TEST_F(LogTest, LongTextIsCutToLinesOf1024Characters)
{
    LogParam Param = MakeParam(m_sRoot, "long", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Param, nullptr));

    struct
    {
        // With 982 characters and "\r" the ending is the 983rd character and stays. With 983
        // characters and "\r" it is the 984th, is cut off, and the line ends in "\n".
        size_t      uLength; // of the text, before its ending
        const char* pszEnding;
        size_t      uWritten; // characters of the text written
        const char* pszWrittenEnding;
    } aCases[] = {
        {TEXT_ROOM - 1, "", TEXT_ROOM - 1, "\n"},   {TEXT_ROOM, "", TEXT_ROOM, "\n"},
        {TEXT_ROOM + 1, "", TEXT_ROOM, "\n"},       {5000, "", TEXT_ROOM, "\n"},
        {TEXT_ROOM - 1, "\n", TEXT_ROOM - 1, "\n"}, {TEXT_ROOM, "\n", TEXT_ROOM, "\n"},
        {TEXT_ROOM - 1, "\r", TEXT_ROOM - 1, "\r"}, {TEXT_ROOM, "\r", TEXT_ROOM, "\n"},
    };
    for (const auto& Case : aCases)
    {
        SCOPED_TRACE(testing::Message() << Case.uLength << " + "
                                        << testing::PrintToString(std::string(Case.pszEnding)));
        std::string sText;
        // A running alphabet instead of one repeated letter, so that a shifted or doubled piece
        // would show in the comparison.
        for (size_t i = 0; i < Case.uLength; ++i)
            sText += (char)('a' + i % 26);
        std::string sLine = AppendedLine(Param, LOG_ERROR, sText + Case.pszEnding);
        ASSERT_GE(sLine.size(), HEADER_LEN);
        // 1024 characters plus the newline added after a full line.
        EXPECT_LE(sLine.size(), 1025u);
        EXPECT_EQ(sText.substr(0, Case.uWritten) + Case.pszWrittenEnding, sLine.substr(HEADER_LEN));
    }
}

// Bit n of the mask stands for level n, so 127 leaves out level 7 alone. The levels 15 and -1 also
// have 7 in their lowest bits and are filtered, while 8 counts as level 0 and is written.
TEST_F(LogTest, MaskFiltersOnTheLowestThreeBitsOfTheLevel)
{
    LogParam Param = MakeParam(m_sRoot, "mask", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Param, nullptr));
    ASSERT_EQ(1, LogSetLevelMask(127));

    struct
    {
        int  nLevel;
        bool bWritten;
    } aCases[] = {{7, false}, {15, false}, {-1, false}, {LOG_DEBUG, false}, {6, true},
                  {11, true}, {0, true},   {3, true},   {8, true}};
    for (const auto& Case : aCases)
    {
        SCOPED_TRACE(Case.nLevel);
        int nResult = 0;
        std::string sLine = AppendedLine(Param, Case.nLevel, "masked", &nResult);
        // A filtered line is a success too; the result does not tell whether anything was written.
        EXPECT_EQ(1, nResult);
        EXPECT_EQ(Case.bWritten, !sLine.empty()) << sLine;
    }
}

// The steps build on each other: each 0 must repeat the row before it, so their order cannot be
// changed. Bits above the lowest eight have no effect, as the step with 0xFFFFFF00 shows, which
// leaves only INFO on.
TEST_F(LogTest, ZeroMaskKeepsTheCurrentMask)
{
    LogParam Param = MakeParam(m_sRoot, "mask", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Param, nullptr));

    struct
    {
        unsigned    uMask;
        const char* pszWrittenLevels; // one character per level 0 to 7
    } aSteps[] = {{127, "11111110"}, {0, "11111110"}, {1u << LOG_ERROR, "00010000"}, {0, "00010000"},
                  {0xFFFFFF00u | (1u << LOG_INFO), "00000010"}, {255, "11111111"}};
    for (const auto& Step : aSteps)
    {
        SCOPED_TRACE(testing::Message() << "mask " << Step.uMask);
        EXPECT_EQ(1, LogSetLevelMask(Step.uMask));
        for (int nLevel = 0; nLevel < 8; ++nLevel)
            EXPECT_EQ(Step.pszWrittenLevels[nLevel] == '1', !AppendedLine(Param, nLevel, "mask step").empty())
                << "level " << nLevel;
    }
}

// With a limit of 3 the fourth counted line starts the next file. Had the five filtered lines been
// counted, the rotation would have come before the three errors were written.
TEST_F(LogTest, FilteredLinesAreNotCounted)
{
    LogParam Param = MakeParam(m_sRoot, "count", LOG_OUTPUT_FILE, 3);
    ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Param));
    LogSetLevelMask(127);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, LogPrintf(LOG_DEBUG, "filtered %d", i));
    for (int i = 0; i < 3; ++i)
        LogPrintf(LOG_ERROR, "counted %d", i);
    EXPECT_EQ(1u, ListLogFiles(LogDirOf(Param)).size());
    LogPrintf(LOG_ERROR, "counted 3");
    std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
    ASSERT_EQ(2u, aFiles.size());
    // The line that passes the limit still goes into the old file, which therefore holds four.
    EXPECT_EQ(4u, CountLines(ReadFileBytes(aFiles[0].sPath)));
}

// Runs all eight combinations of the three output bits and expects the same line on each selected
// output and nothing on the others.
TEST_F(LogTest, OutputFlagsSelectFileStdoutAndStderr)
{
    const unsigned auFlags[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (unsigned uFlags : auFlags)
    {
        SCOPED_TRACE(testing::Message() << "flags " << uFlags);
        std::string sRoot  = m_sRoot + "_" + std::to_string(uFlags);
        LogParam    Param  = MakeParam(sRoot, "out", uFlags, 65536);
        // No flag at all means the file output, so 0 behaves like LOG_OUTPUT_FILE.
        bool        bFile  = uFlags == 0 || (uFlags & LOG_OUTPUT_FILE);
        std::string sText  = "to the outputs " + std::to_string(uFlags);
        DWORD       dwThis = GetCurrentThreadId();

        time_t         tBefore = time(nullptr);
        // Set up before LogInit, so that anything the start itself prints is captured as well.
        // Both are stopped before the first EXPECT, which keeps the test's own messages out of the
        // captured text.
        CStreamCapture Out(stdout, CaptureFile("stdout"));
        CStreamCapture Err(stderr, CaptureFile("stderr"));
        int            nInit  = LogInit(&Param, nullptr);
        int            nPrint = LogPrintf(LOG_INFO, "%s", sText.c_str());
        std::string    sOut   = Out.Stop();
        std::string    sErr   = Err.Stop();
        time_t         tAfter = time(nullptr);

        EXPECT_EQ(1, nInit);
        EXPECT_EQ(1, nPrint);
        // Without the file output the start must not even create the directory.
        EXPECT_EQ(bFile, fs::exists(sRoot));
        std::string sFileText = bFile ? ReadFileBytes(CurrentFile(Param)) : std::string();

        const struct
        {
            const char*        pszOutput;
            bool               bSelected;
            const std::string& sWritten;
        } aOutputs[] = {{"file", bFile, sFileText},
                        {"stdout", (uFlags & LOG_OUTPUT_STDOUT) != 0, sOut},
                        {"stderr", (uFlags & LOG_OUTPUT_STDERR) != 0, sErr}};
        for (const auto& Output : aOutputs)
        {
            SCOPED_TRACE(Output.pszOutput);
            if (!Output.bSelected)
            {
                EXPECT_EQ("", Output.sWritten);
                continue;
            }
            EXPECT_TRUE(HasHeader(Output.sWritten, "INFO ", dwThis, tBefore, tAfter));
            // The start is limited to the length because substr throws when it lies beyond the
            // end; a line that is too short then simply fails the comparison.
            EXPECT_EQ(sText + "\n", Output.sWritten.substr(std::min(HEADER_LEN, Output.sWritten.size())));
        }
        LogUninit(nullptr);
    }
}

// A start with bad arguments must return 0 and leave the running log as it was. The refused
// records ask for stdout and another directory, so settings taken over by mistake would show up as
// text on stdout or as a new directory.
TEST_F(LogTest, RejectedStartChangesNothing)
{
    LogParam Keep = MakeParam(m_sRoot + "_keep", "keep", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Keep, nullptr));
    std::string sKeepFile = CurrentFile(Keep);

    // Its value does not matter: any non-null second argument makes LogInit refuse, even with a
    // record that is otherwise complete.
    int      nReserved = 0;
    LogParam Other     = MakeParam(m_sRoot + "_other", "other", LOG_OUTPUT_FILE | LOG_OUTPUT_STDOUT, 5);
    LogParam NoPath    = MakeParam("", "other", LOG_OUTPUT_FILE | LOG_OUTPUT_STDOUT, 5);
    LogParam NoName    = MakeParam(m_sRoot + "_other", "", LOG_OUTPUT_FILE | LOG_OUTPUT_STDOUT, 5);
    struct
    {
        const char*     pszWhat;
        const LogParam* pParam;
        void*           pReserved;
    } aCases[] = {{"reserved pointer", &Other, &nReserved},
                  {"empty path", &NoPath, nullptr},
                  {"empty name", &NoName, nullptr},
                  {"no record", nullptr, nullptr}};
    for (const auto& Case : aCases)
    {
        SCOPED_TRACE(Case.pszWhat);
        CStreamCapture Out(stdout, CaptureFile("stdout"));
        CStreamCapture Err(stderr, CaptureFile("stderr"));
        int            nInit = LogInit(Case.pParam, Case.pReserved);
        // Printed while both streams are captured: the line has to reach the old file and neither
        // stream.
        std::string    sLine = AppendedLine(Keep, LOG_ERROR, "still here");
        std::string    sOut  = Out.Stop();
        std::string    sErr  = Err.Stop();

        EXPECT_EQ(0, nInit);
        EXPECT_EQ("", sErr);
        EXPECT_EQ("", sOut); // the old outputs are still the ones selected
        EXPECT_FALSE(fs::exists(m_sRoot + "_other"));
        EXPECT_EQ(sKeepFile, CurrentFile(Keep));
        ASSERT_GE(sLine.size(), HEADER_LEN);
        EXPECT_EQ("still here\n", sLine.substr(HEADER_LEN));
    }
}

// Tries the lengths on both sides of the limit: 1000 + 39 + 1 = 1040 is refused, 1000 + 38 + 1 =
// 1039 is accepted. The path of 1024 characters is too long by itself.
TEST_F(LogTest, OverlongPathIsRefusedWithoutMessage)
{
    std::string s1024(1024, 'p');
    std::string s1000 = std::string(999, 'q') + "/";
    LogParam    Full  = MakeParam(s1024, "name", LOG_OUTPUT_FILE, 65536);
    // path, name and "/" would take 1040 characters; the room is 1039
    LogParam    Joined = MakeParam(s1000, std::string(39, 'n'), LOG_OUTPUT_FILE, 65536);
    LogParam    Fits   = MakeParam(s1000, std::string(38, 'n'), LOG_OUTPUT_FILE, 65536);
    // Makes sure that MakeParam stored the strings uncut; with shortened ones the cases would miss
    // the limit.
    ASSERT_EQ(1024u, strlen(Full.szPath));
    ASSERT_EQ(1040u, strlen(Joined.szPath) + strlen(Joined.szName) + 1);

    for (const LogParam* pParam : {&Full, &Joined})
    {
        CStreamCapture Err(stderr, CaptureFile("stderr"));
        int            nInit = LogInit(pParam, nullptr);
        std::string    sErr  = Err.Stop();
        EXPECT_EQ(0, nInit);
        EXPECT_EQ("", sErr); // refused before any directory is tried
    }

    // One character less is accepted and goes on to the directories, which
    // this platform cannot make at that length: the failure is reported.
    CStreamCapture Err(stderr, CaptureFile("stderr"));
    LogInit(&Fits, nullptr);
    std::string sErr = Err.Stop();
    // Position 0 makes this a test of the beginning only; the system's error text after it is left
    // open.
    EXPECT_EQ(0u, sErr.find("LOG: KOMkdir(\"" + s1000 + "\") failed = ")) << sErr.substr(0, 40);
}

// Starts twice for a path without and one with a closing slash; the slash must not be doubled.
// Each start makes a file of its own, even within the same second.
TEST_F(LogTest, StartCreatesPathThenNameDirectories)
{
    struct
    {
        std::string sPath;
        std::string sDir; // that the log's days lie in
    } aCases[] = {{m_sRoot, m_sRoot + "/d3d11/"}, {m_sRoot + "_slash/", m_sRoot + "_slash/d3d11/"}};
    for (const auto& Case : aCases)
    {
        SCOPED_TRACE(Case.sPath);
        LogParam Param = MakeParam(Case.sPath, "d3d11", LOG_OUTPUT_FILE, 65536);
        ASSERT_EQ(Case.sDir, LogDirOf(Param));
        // The directory has to be absent, or the first start would not prove that it is created.
        ASSERT_FALSE(fs::exists(Case.sDir));

        // the second start finds both directories made
        for (int nStart = 0; nStart < 2; ++nStart)
        {
            CStreamCapture Err(stderr, CaptureFile("stderr"));
            int            nInit = LogInit(&Param, nullptr);
            std::string    sErr  = Err.Stop();
            EXPECT_EQ(1, nInit);
            EXPECT_EQ("", sErr);
            EXPECT_TRUE(fs::is_directory(Case.sDir));
            EXPECT_EQ((size_t)nStart + 1, ListLogFiles(Case.sDir).size());
        }
    }
}

// Just one directory level is made for the path and one for the name. If the parent of either is
// absent, the start returns 0 and reports the whole directory with its closing slash.
TEST_F(LogTest, MissingParentDirectoryFailsTheStart)
{
    // Copied at once, as later calls of strerror may reuse its buffer.
    std::string sNoErrorText = strerror(ENOENT);
    struct
    {
        std::string sPath;
        std::string sName;
        std::string sReported;
    } aCases[] = {
        {m_sRoot + "_none/log", "d3d11", m_sRoot + "_none/log/"},
        {m_sRoot + "_base", "none/d3d11", m_sRoot + "_base/none/d3d11/"},
        {m_sRoot + "_slash/", "none/d3d11", m_sRoot + "_slash/none/d3d11/"},
    };
    for (const auto& Case : aCases)
    {
        SCOPED_TRACE(Case.sReported);
        LogParam       Param = MakeParam(Case.sPath, Case.sName, LOG_OUTPUT_FILE, 65536);
        CStreamCapture Err(stderr, CaptureFile("stderr"));
        int            nInit = LogInit(&Param, nullptr);
        std::string    sErr  = Err.Stop();
        EXPECT_EQ(0, nInit);
        EXPECT_EQ("LOG: KOMkdir(\"" + Case.sReported + "\") failed = " + sNoErrorText + "\n", sErr);
        EXPECT_FALSE(fs::exists(Case.sReported));
    }
    EXPECT_TRUE(fs::is_directory(m_sRoot + "_base")); // only the last component failed
}

// Takes the path apart and ties its pieces together: the day directory equals the first ten
// characters of the file's stamp, and the stamp is the local time of the LogInit call.
TEST_F(LogTest, FileLiesInItsDayDirectoryAndIsNamedByItsStart)
{
    LogParam Param   = MakeParam(m_sRoot, "d3d11", LOG_OUTPUT_FILE, 65536);
    time_t   tBefore = time(nullptr);
    ASSERT_EQ(1, LogInit(&Param, nullptr));
    time_t tAfter = time(nullptr);

    std::vector<std::string> aDays;
    for (const auto& Entry : fs::directory_iterator(m_sRoot + "/d3d11"))
        aDays.push_back(Entry.path().filename().string());
    ASSERT_EQ(1u, aDays.size());
    std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
    ASSERT_EQ(1u, aFiles.size());
    const LogFile& File = aFiles[0];
    EXPECT_EQ(aDays[0], File.sDay);
    // 4 digits for the year, five fields of 2 and five underscores make 19.
    ASSERT_EQ(19u, File.sStamp.size()) << File.sPath;
    // The first file of its second carries no serial number, so the path expected below ends right
    // after the stamp.
    EXPECT_EQ(0, File.nSerial);
    EXPECT_EQ(m_sRoot + "/d3d11/" + File.sDay + "/d3d11_" + File.sStamp + ".log", File.sPath);

    // YYYY_MM_DD_hh_mm_ss, zero-padded, of the moment of the start
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    // The widths keep each field to its own digits, and %d reads "08" as decimal.
    ASSERT_EQ(6, sscanf(File.sStamp.c_str(), "%4d_%2d_%2d_%2d_%2d_%2d", &nYear, &nMonth, &nDay, &nHour, &nMinute,
                        &nSecond));
    char szDay[32];
    snprintf(szDay, sizeof(szDay), "%d_%2.2d_%2.2d", nYear, nMonth, nDay);
    EXPECT_EQ(szDay, File.sDay);
    EXPECT_EQ(File.sDay, File.sStamp.substr(0, 10));
    struct tm Tm;
    memset(&Tm, 0, sizeof(Tm));
    Tm.tm_year  = nYear - 1900;
    Tm.tm_mon   = nMonth - 1;
    Tm.tm_mday  = nDay;
    Tm.tm_hour  = nHour;
    Tm.tm_min   = nMinute;
    Tm.tm_sec   = nSecond;
    Tm.tm_isdst = -1;
    time_t tStart = mktime(&Tm);
    EXPECT_LE(tBefore, tStart);
    EXPECT_GE(tAfter, tStart);
}

// The start can make or find its directories and still fail at the file itself. That must give one
// message on stderr and a result of 0.
TEST_F(LogTest, FailedOpenIsReportedAndLeavesNoFile)
{
    // A plain file in place of today's directory: making the directory finds
    // "already exists", the open fails.
    std::string sDay = ko_test::TodayDirName();
    fs::create_directories(m_sRoot + "/d3d11");
    FILE* pBlock = fopen((m_sRoot + "/d3d11/" + sDay).c_str(), "wb");
    ASSERT_NE(nullptr, pBlock);
    fclose(pBlock);

    LogParam       Param = MakeParam(m_sRoot, "d3d11", LOG_OUTPUT_FILE, 65536);
    CStreamCapture Err(stderr, CaptureFile("stderr"));
    int            nInit = LogInit(&Param, nullptr);
    std::string    sErr  = Err.Stop();
    // If midnight passed, the log went to another day's directory, which the plain file does not
    // block, and the expectations below would not apply.
    if (ko_test::TodayDirName() != sDay)
        GTEST_SKIP() << "the day changed during the test";

    EXPECT_EQ(0, nInit);
    // Stops after the day, since the time of the open is not known here.
    std::string sPrefix = "LOG: open(\"" + m_sRoot + "/d3d11/" + sDay + "/d3d11_" + sDay + "_";
    EXPECT_EQ(0u, sErr.find(sPrefix)) << sErr;
    EXPECT_NE(std::string::npos, sErr.find(".log\") failed = ")) << sErr;
    EXPECT_EQ('\n', sErr.empty() ? 0 : sErr.back());
    EXPECT_EQ(1u, CountLines(sErr)); // and no directory message
    EXPECT_EQ(1, LogPrintf(LOG_ERROR, "no file to reach"));
}

// Ten lines at a limit of 3 make files of 4, 4 and 2 lines: 1 to 4, 5 to 8, and 9 and 10.
TEST_F(LogTest, EveryFileTakesMaxLinesPlusOne)
{
    // All files of this test start within a second or two: each needs a name
    // of its own, and none may be truncated by a later one.
    LogParam Param = MakeParam(m_sRoot, "rot", LOG_OUTPUT_FILE, 3);
    ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Param));
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(1, LogPrintf(LOG_ERROR, "line %d", i));

    std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
    ASSERT_EQ(3u, aFiles.size());
    std::set<std::string> Names;
    int nNext = 1;
    for (const LogFile& File : aFiles)
    {
        SCOPED_TRACE(File.sPath);
        EXPECT_FALSE(File.sStamp.empty());
        Names.insert(File.sPath);
        std::string sText = ReadFileBytes(File.sPath);
        size_t uLines = CountLines(sText);
        // Evaluated before the inner loop moves nNext, so it is the number of the file's first
        // line: 1, 5 or 9.
        EXPECT_EQ(nNext < 9 ? 4u : 2u, uLines);
        size_t uAt = 0;
        for (size_t uLine = 0; uLine < uLines; ++uLine, ++nNext)
        {
            size_t uEnd = sText.find('\n', uAt);
            EXPECT_EQ("line " + std::to_string(nNext), sText.substr(uAt + HEADER_LEN, uEnd - uAt - HEADER_LEN));
            uAt = uEnd + 1;
        }
    }
    // nNext goes up once per line found, so 11 means that all ten were there, in order across the
    // files.
    EXPECT_EQ(11, nNext);
    EXPECT_EQ(3u, Names.size());
}

// For 0 and for a negative limit the first file takes 32768 + 1 lines. The first 32768 leave one
// file, the next one brings the second.
TEST_F(LogTest, MaxLinesBelowOneMeans32768)
{
    const int anMaxLines[] = {0, -7};
    for (int nMaxLines : anMaxLines)
    {
        SCOPED_TRACE(nMaxLines);
        LogParam Param = MakeParam(m_sRoot + "_" + std::to_string(-nMaxLines), "many", LOG_OUTPUT_FILE, nMaxLines);
        ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Param));
        for (int i = 0; i < 32768; ++i)
            LogPrintf(LOG_ERROR, "%d", i);
        EXPECT_EQ(1u, ListLogFiles(LogDirOf(Param)).size());
        LogPrintf(LOG_ERROR, "32769th");
        std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
        ASSERT_EQ(2u, aFiles.size());
        EXPECT_EQ(32769u, CountLines(ReadFileBytes(aFiles[0].sPath)));
        // The new file exists but is empty: rotation follows directly after the line that passes
        // the limit and does not wait for the next one.
        EXPECT_EQ("", ReadFileBytes(aFiles[1].sPath));
        LogUninit(nullptr);
    }
}

// Blocks the day directory, lets a rotation fail and then clears the way. The limit of 1 makes
// every second counted line a rotation.
TEST_F(LogTest, FailedRotationReturnsZeroAndLeavesNoFileOpen)
{
    LogParam Param = MakeParam(m_sRoot, "rotfail", LOG_OUTPUT_FILE, 1);
    ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Param));
    std::string sDay = ko_test::TodayDirName();
    // The log must let go of its file before the directory is removed, since Windows does not
    // normally delete a file that is held open.
    ASSERT_EQ(1, LogUninit(nullptr));

    // Today's directory becomes a plain file: the next file cannot be opened.
    std::string sDayDir = LogDirOf(Param) + sDay;
    fs::remove_all(sDayDir);
    FILE* pBlock = fopen(sDayDir.c_str(), "wb");
    ASSERT_NE(nullptr, pBlock);
    fclose(pBlock);

    EXPECT_EQ(1, LogPrintf(LOG_ERROR, "counted without a file"));
    CStreamCapture Err(stderr, CaptureFile("stderr"));
    // The second counted line passes the limit of 1. LogPrintf then returns 0 because the next
    // file cannot be opened.
    int            nRotate = LogPrintf(LOG_ERROR, "starts the next file");
    std::string    sErr    = Err.Stop();
    if (ko_test::TodayDirName() != sDay)
        GTEST_SKIP() << "the day changed during the test";
    EXPECT_EQ(0, nRotate);
    EXPECT_EQ(0u, sErr.find("LOG: open(\"" + sDayDir + "/rotfail_")) << sErr;
    EXPECT_EQ(1u, CountLines(sErr));

    // The next lines are counted again from zero, without a file.
    EXPECT_EQ(1, LogPrintf(LOG_ERROR, "after the failure"));
    // The counter stands at 1 again after the line above, so with the plain file gone the next
    // line passes the limit and opens a file.
    fs::remove(sDayDir);
    EXPECT_EQ(1, LogPrintf(LOG_ERROR, "a rotation that succeeds"));
    EXPECT_EQ(1u, ListLogFiles(LogDirOf(Param)).size());
}

// As with LogInit, a non-null argument is refused with 0. The file must stay open and take the
// next line.
TEST_F(LogTest, UninitWithArgumentDoesNothing)
{
    LogParam Param = MakeParam(m_sRoot, "keep", LOG_OUTPUT_FILE, 65536);
    ASSERT_EQ(1, LogInit(&Param, nullptr));
    int nReserved = 0;
    EXPECT_EQ(0, LogUninit(&nReserved));
    std::string sLine = AppendedLine(Param, LOG_ERROR, "still open");
    ASSERT_GE(sLine.size(), HEADER_LEN);
    EXPECT_EQ("still open\n", sLine.substr(HEADER_LEN));
}

// Two lines are written, two more only counted. Closing twice is allowed, and both calls return 1.
TEST_F(LogTest, UninitClosesTheFileButLinesAreStillCounted)
{
    LogParam Param = MakeParam(m_sRoot, "closed", LOG_OUTPUT_FILE, 3);
    ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Param));
    LogPrintf(LOG_ERROR, "one");
    LogPrintf(LOG_ERROR, "two");
    std::string sFirst = CurrentFile(Param);

    EXPECT_EQ(1, LogUninit(nullptr));
    EXPECT_EQ(1, LogUninit(nullptr));
    EXPECT_EQ(1, LogPrintf(LOG_ERROR, "three, counted only"));
    EXPECT_EQ(1u, ListLogFiles(LogDirOf(Param)).size());
    EXPECT_EQ(2u, CountLines(ReadFileBytes(sFirst)));

    // The fourth counted line passes the limit: the parameters still select
    // a file, so a new one is started and takes the next line.
    EXPECT_EQ(1, LogPrintf(LOG_ERROR, "four, counted only"));
    std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
    ASSERT_EQ(2u, aFiles.size());
    EXPECT_EQ(sFirst, aFiles[0].sPath);
    // Lines three and four are in neither file: the first was closed before them, and the second
    // was opened only after line four had been counted.
    EXPECT_EQ(2u, CountLines(ReadFileBytes(sFirst)));
    std::string sLine = AppendedLine(Param, LOG_ERROR, "five");
    ASSERT_GE(sLine.size(), HEADER_LEN);
    EXPECT_EQ("five\n", sLine.substr(HEADER_LEN));
}

// Starts the same log twice and then another one, without LogUninit in between. Each line holds
// the path of the file that was current, so a line in the wrong file gives itself away.
TEST_F(LogTest, SecondStartClosesTheFirstFile)
{
    LogParam First  = MakeParam(m_sRoot, "same", LOG_OUTPUT_FILE, 65536);
    LogParam Second = MakeParam(m_sRoot + "_second", "other", LOG_OUTPUT_FILE, 65536);
    const LogParam* apStarts[] = {&First, &First, &Second};

    std::vector<std::string> aFiles;
    for (const LogParam* pStart : apStarts)
    {
        ASSERT_EQ(1, LogInit(pStart, nullptr));
        aFiles.push_back(CurrentFile(*pStart));
        LogPrintf(LOG_ERROR, "into %s", aFiles.back().c_str());
    }
    // the same log started twice within a second still has two files
    EXPECT_EQ(2u, ListLogFiles(LogDirOf(First)).size());
    EXPECT_NE(aFiles[0], aFiles[1]);
    for (const std::string& sFile : aFiles)
    {
        std::string sText = ReadFileBytes(sFile);
        // Exactly one line also shows that a file received nothing after the next start.
        ASSERT_EQ(1u, CountLines(sText)) << sFile;
        EXPECT_EQ("into " + sFile + "\n", sText.substr(HEADER_LEN));
    }
}

// Eight threads write 2000 lines while the log keeps rotating. Files take 101 lines each, so 19
// are full with 1919 lines and the twentieth holds the remaining 81.
TEST_F(LogTest, ThreadsWriteWholeLines)
{
    const int NUM_THREADS = 8;
    const int NUM_LINES   = 250;
    const int MAX_LINES   = 100;
    LogParam  Param       = MakeParam(m_sRoot, "threads", LOG_OUTPUT_FILE, MAX_LINES);
    ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Param));

    // Each thread writes only its own element, and the array is read after the joins, so it needs
    // no lock.
    DWORD             adwThreadIds[NUM_THREADS] = {};
    std::atomic<int>  nReady(0);
    std::atomic<int>  nFailed(0);
    std::vector<std::thread> aThreads;
    time_t tBefore = time(nullptr);
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        // t is captured by value because the loop variable moves on while the thread is starting;
        // the rest is shared by reference and outlives the joins.
        aThreads.emplace_back([&, t]() {
            adwThreadIds[t] = GetCurrentThreadId();
            // A long run of the thread's own letter, so a line mixed from two threads cannot match
            // the expected text.
            std::string sPad(300, (char)('a' + t));
            // Each thread waits here until all have arrived, so that their lines really compete.
            ++nReady;
            while (nReady.load() < NUM_THREADS)
                std::this_thread::yield();
            for (int i = 0; i < NUM_LINES; ++i)
                if (LogPrintf(LOG_INFO, "thread %d line %d %s", t, i, sPad.c_str()) != 1)
                    ++nFailed;
        });
    }
    for (std::thread& Thread : aThreads)
        Thread.join();
    time_t tAfter = time(nullptr);
    EXPECT_EQ(0, nFailed.load());

    std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Param));
    const size_t uTotal = NUM_THREADS * NUM_LINES;
    ASSERT_EQ(uTotal / (MAX_LINES + 1) + 1, aFiles.size());
    // The line number expected next from each thread. Threads may interleave freely, but each
    // one's lines must appear in order, across file boundaries too.
    int anNext[NUM_THREADS] = {};
    size_t uLines = 0;
    for (size_t f = 0; f < aFiles.size(); ++f)
    {
        SCOPED_TRACE(aFiles[f].sPath);
        std::string sText = ReadFileBytes(aFiles[f].sPath);
        size_t uFileLines = CountLines(sText);
        EXPECT_EQ(f + 1 < aFiles.size() ? (size_t)MAX_LINES + 1 : uTotal % (MAX_LINES + 1), uFileLines);
        for (size_t uAt = 0; uAt < sText.size();)
        {
            size_t uEnd = sText.find('\n', uAt);
            ASSERT_NE(std::string::npos, uEnd) << "unfinished last line";
            std::string sLine = sText.substr(uAt, uEnd - uAt + 1);
            uAt = uEnd + 1;
            ++uLines;

            int t = -1, i = -1;
            ASSERT_EQ(2, sscanf(sLine.c_str() + std::min(HEADER_LEN, sLine.size()), "thread %d line %d", &t, &i))
                << sLine;
            // Has to come before t is used as an index into adwThreadIds and anNext.
            ASSERT_TRUE(t >= 0 && t < NUM_THREADS) << sLine;
            std::string sExpected = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                    std::string(300, (char)('a' + t)) + "\n";
            ASSERT_EQ(sExpected, sLine.substr(HEADER_LEN));
            ASSERT_TRUE(HasHeader(sLine, "INFO ", adwThreadIds[t], tBefore, tAfter));
            EXPECT_EQ(anNext[t], i) << "thread " << t;
            anNext[t] = i + 1;
        }
    }
    EXPECT_EQ(uTotal, uLines);
    for (int t = 0; t < NUM_THREADS; ++t)
        EXPECT_EQ(NUM_LINES, anNext[t]) << "thread " << t;
}

// Starts that get past the argument checks and are refused at the path or
// its directories: the running log keeps its outputs, line limit and name,
// and its next rotation opens a file where it always did.
TEST_F(LogTest, StartRefusedAtItsPathKeepsTheRunningLog)
{
    // The limit of 2 differs from the 5 in the refused records, so a limit taken over by mistake
    // would show in the place of the rotation.
    LogParam Keep = MakeParam(m_sRoot + "_keep", "keep", LOG_OUTPUT_FILE, 2);
    ASSERT_NO_FATAL_FAILURE(StartAtLineZero(Keep));

    const unsigned uOther   = LOG_OUTPUT_FILE | LOG_OUTPUT_STDOUT;
    std::string    s1024(1024, 'p');
    LogParam       aRefused[] = {
        MakeParam(s1024, "other", uOther, 5),                                        // no room for the '/'
        MakeParam(std::string(999, 'q') + "/", std::string(39, 'n'), uOther, 5),     // joined too long
        MakeParam(m_sRoot + "_none/log", "other", uOther, 5),                        // path not made
        MakeParam(m_sRoot + "_base", "none/other", uOther, 5),                       // name not made
    };
    size_t uFiles = ListLogFiles(LogDirOf(Keep)).size();
    for (const LogParam& Param : aRefused)
    {
        SCOPED_TRACE(std::string(Param.szPath).substr(0, 40) + " / " + std::string(Param.szName).substr(0, 40));
        CStreamCapture Err(stderr, CaptureFile("stderr"));
        int            nInit = LogInit(&Param, nullptr);
        // The text is not compared: overlong paths are refused silently, while directories that
        // cannot be made are reported.
        Err.Stop();
        ASSERT_EQ(0, nInit);

        // Lines 1 and 2 fill the current file; line 3 rotates (limit 2, not 5).
        CStreamCapture Out(stdout, CaptureFile("stdout"));
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(1, LogPrintf(LOG_ERROR, "kept %d", i));
        EXPECT_EQ("", Out.Stop()); // stdout was not selected
        std::vector<LogFile> aFiles = ListLogFiles(LogDirOf(Keep));
        // Three lines per pass cause exactly one rotation and leave the counter at 0, so the next
        // refused record begins under the same conditions.
        ASSERT_EQ(++uFiles, aFiles.size());
        // rfind with position 0 can only match at the beginning, so this asks whether the path
        // starts with the old directory, day and name.
        EXPECT_EQ(0u, aFiles.back().sPath.rfind(LogDirOf(Keep) + aFiles.back().sDay + "/keep_", 0))
            << aFiles.back().sPath;
        // The last file is the new one; the one before it was filled during this pass and holds
        // limit plus one lines.
        EXPECT_EQ(3u, CountLines(ReadFileBytes(aFiles[aFiles.size() - 2].sPath)));
    }
    EXPECT_FALSE(fs::exists(m_sRoot + "_base/none"));
}
