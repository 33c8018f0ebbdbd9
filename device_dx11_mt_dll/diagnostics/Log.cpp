#include "diagnostics/Log.h"

#include <windows.h>

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

namespace
{

const int  LOG_DIR_SIZE       = 1040;
const int  LOG_LINE_TEXT      = 1024;
const int  LOG_DEFAULT_LINES  = 32768;
const int  LOG_OPEN_FLAGS     = _O_WRONLY | _O_APPEND | _O_CREAT | _O_TRUNC | _O_BINARY; // 0x8309
const int  LOG_OPEN_MODE      = _S_IWRITE;                                            // 0x80
const int  LOG_MAX_NAME_TRIES = 1000;

const char* const s_aszLevelName[8] = {"RESR0", "RESR1", "RESR2", "ERROR", "WARN ", "RESR3", "INFO ", "DEBUG"};

LogParam s_LogParam;
char     s_szLogDir[LOG_DIR_SIZE];
int      s_nLogFile      = -1;
unsigned s_uLevelMask    = 255;
int      s_nLineCount    = 0;

// The lock lives as long as the module: created at load, deleted at unload.
class CLogLock
{
public:
    CLogLock() { InitializeCriticalSection(&m_Lock); }
    ~CLogLock() { DeleteCriticalSection(&m_Lock); }
    void Enter() { EnterCriticalSection(&m_Lock); }
    void Leave() { LeaveCriticalSection(&m_Lock); }

private:
    CRITICAL_SECTION m_Lock;
};
CLogLock s_LogLock;

// Safe on several threads at once: the result goes to the caller's record.
bool LocalTime(struct tm* pTm)
{
    time_t tNow = time(nullptr);
    return localtime_s(pTm, &tNow) == 0;
}

// The header's %p must be the C runtime's own conversion (zero-padded,
// upper-case, pointer width); MinGW's C99 printf prints it in lower case.
#if defined(__MINGW32__)
#define KO_CRT_SNPRINTF _snprintf
#else
#define KO_CRT_SNPRINTF snprintf
#endif

// True when snprintf's result says the whole text fitted into uSize.
bool Fits(int nWritten, size_t uSize)
{
    return nWritten >= 0 && (size_t)nWritten < uSize;
}

// Creates the last component of pszPath; "already exists" is success.
bool MakeDirectory(const char* pszPath)
{
    if (_mkdir(pszPath) == 0 || errno == EEXIST)
        return true;
    fprintf(stderr, "LOG: KOMkdir(\"%s\") failed = %s\n", pszPath, strerror(errno));
    return false;
}

} // namespace

int LogInit(const LogParam* pParam, void* pReserved)
{
    if (pReserved || !pParam || pParam->szPath[0] == '\0' || pParam->szName[0] == '\0')
        return 0;

    // Built on locals: a refused start leaves the running log's outputs,
    // line limit, name and directory as they were.
    LogParam Param = *pParam;
    Param.szPath[LOG_MAX_PATH] = '\0';
    Param.szName[LOG_MAX_PATH] = '\0';
    if (Param.uOutputFlags == 0)
        Param.uOutputFlags = LOG_OUTPUT_FILE;
    if (Param.nMaxLinesPerFile < 1)
        Param.nMaxLinesPerFile = LOG_DEFAULT_LINES;

    if (!(Param.uOutputFlags & LOG_OUTPUT_FILE))
    {
        s_LogParam = Param;
        return 1;
    }

    size_t uPathLen = strlen(Param.szPath);
    if (Param.szPath[uPathLen - 1] != '/')
    {
        if (uPathLen == LOG_MAX_PATH)
            return 0;
        Param.szPath[uPathLen]     = '/';
        Param.szPath[uPathLen + 1] = '\0';
    }

    // A joined directory that does not fit is refused rather than cut short.
    if (strlen(Param.szPath) + strlen(Param.szName) + 1 >= (size_t)LOG_DIR_SIZE)
        return 0;

    if (!MakeDirectory(Param.szPath))
        return 0;

    char szLogDir[LOG_DIR_SIZE];
    snprintf(szLogDir, sizeof(szLogDir), "%s%s/", Param.szPath, Param.szName);
    if (!MakeDirectory(szLogDir))
        return 0;

    s_LogParam = Param;
    memcpy(s_szLogDir, szLogDir, sizeof(s_szLogDir));
    return LogOpenFile();
}

int LogOpenFile()
{
    if (s_nLogFile != -1)
    {
        _close(s_nLogFile);
        s_nLogFile = -1;
    }

    struct tm Tm;
    memset(&Tm, 0, sizeof(Tm));
    LocalTime(&Tm);

    // A cut path would name some other directory or file: such a path is
    // reported as too long instead of being created.
    char szDayDir[LOG_MAX_PATH];
    int  nDayDir = snprintf(szDayDir, sizeof(szDayDir), "%s%d_%2.2d_%2.2d/", s_szLogDir, Tm.tm_year + 1900,
                            Tm.tm_mon + 1, Tm.tm_mday);
    if (Fits(nDayDir, sizeof(szDayDir)))
        MakeDirectory(szDayDir);
    else
        fprintf(stderr, "LOG: KOMkdir(\"%s\") failed = %s\n", szDayDir, strerror(ENAMETOOLONG));

    // File names have a resolution of one second; a file started within the
    // same second as an existing one gets a counter so that none is truncated.
    char szFileName[LOG_MAX_PATH];
    for (int nTry = 0; nTry < LOG_MAX_NAME_TRIES; ++nTry)
    {
        char szSuffix[16] = "";
        if (nTry > 0)
            snprintf(szSuffix, sizeof(szSuffix), "_%d", nTry);
        int nName = snprintf(szFileName, sizeof(szFileName), "%s%s_%d_%2.2d_%2.2d_%2.2d_%2.2d_%2.2d%s.log", szDayDir,
                             s_LogParam.szName, Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour, Tm.tm_min,
                             Tm.tm_sec, szSuffix);
        if (!Fits(nDayDir, sizeof(szDayDir)) || !Fits(nName, sizeof(szFileName)))
        {
            errno = ENAMETOOLONG;
            break;
        }
        s_nLogFile = _open(szFileName, LOG_OPEN_FLAGS | _O_EXCL, LOG_OPEN_MODE);
        if (s_nLogFile != -1 || errno != EEXIST)
            break;
    }

    if (s_nLogFile == -1)
    {
        fprintf(stderr, "LOG: open(\"%s\") failed = %s\n", szFileName, strerror(errno));
        return 0;
    }
    return 1;
}

int LogPrintf(int nLevel, const char* pszFormat, ...)
{
    unsigned uLevel = (unsigned)nLevel & 7u;
    if (!(s_uLevelMask & (1u << uLevel)))
        return 1;

    char szLine[LOG_LINE_TEXT + 2];
    memset(szLine, 0, sizeof(szLine));

    struct tm Tm;
    memset(&Tm, 0, sizeof(Tm));
    LocalTime(&Tm);
    uintptr_t uThreadId = (uintptr_t)GetCurrentThreadId();

    int nHeader = KO_CRT_SNPRINTF(szLine, LOG_LINE_TEXT, "%d%2.2d%2.2d-%2.2d%2.2d%2.2d<%s:%p>: ",
                                  Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour, Tm.tm_min, Tm.tm_sec,
                                  s_aszLevelName[uLevel], (void*)uThreadId);
    if (nHeader < 0 || nHeader >= LOG_LINE_TEXT)
        nHeader = LOG_LINE_TEXT;

    if (nHeader < LOG_LINE_TEXT && pszFormat)
    {
        // The room left includes the NUL, so a long text fills the line to
        // exactly LOG_LINE_TEXT characters.
        va_list Args;
        va_start(Args, pszFormat);
        int nText = vsnprintf(szLine + nHeader, (size_t)(LOG_LINE_TEXT - nHeader) + 1, pszFormat, Args);
        va_end(Args);
        if (nText < 0)
            szLine[nHeader] = '\0'; // an unformattable text leaves the header alone
    }
    szLine[LOG_LINE_TEXT] = '\0';
    int nLength = (int)strlen(szLine);

    if (nLength == 0 || (szLine[nLength - 1] != '\n' && szLine[nLength - 1] != '\r'))
    {
        szLine[nLength++] = '\n';
        szLine[nLength]   = '\0';
    }

    unsigned uFlags = s_LogParam.uOutputFlags;
    if (uFlags & LOG_OUTPUT_STDOUT)
        fputs(szLine, stdout);
    if (uFlags & LOG_OUTPUT_STDERR)
        fputs(szLine, stderr);

    int nResult = 1;
    if (uFlags & LOG_OUTPUT_FILE)
    {
        s_LogLock.Enter();
        if (s_nLogFile != -1 && _write(s_nLogFile, szLine, (unsigned)nLength) != nLength)
            fputs("warning : error on write log file, please check your hard disk!\n", stdout);
        ++s_nLineCount;
        if (s_nLineCount > s_LogParam.nMaxLinesPerFile)
        {
            s_nLineCount = 0;
            if (!LogOpenFile())
                nResult = 0;
        }
        s_LogLock.Leave();
    }
    return nResult;
}

int LogSetLevelMask(unsigned uMask)
{
    if (uMask)
        s_uLevelMask = uMask;
    return 1;
}

int LogUninit(void* pReserved)
{
    if (pReserved)
        return 0;
    if (s_nLogFile != -1)
    {
        _close(s_nLogFile);
        s_nLogFile = -1;
    }
    return 1;
}
