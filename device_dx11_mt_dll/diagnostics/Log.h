// Module-wide dated text log: one directory per day, one file per start or
// rotation, up to three outputs.
#pragma once

enum
{
    LOG_RESR0 = 0,
    LOG_RESR1 = 1,
    LOG_RESR2 = 2,
    LOG_ERROR = 3,
    LOG_WARN  = 4,
    LOG_RESR3 = 5,
    LOG_INFO  = 6,
    LOG_DEBUG = 7,
};

enum
{
    LOG_OUTPUT_FILE   = 1,
    LOG_OUTPUT_STDOUT = 2,
    LOG_OUTPUT_STDERR = 4,
};

#define LOG_MAX_PATH 1024

struct LogParam
{
    char     szPath[LOG_MAX_PATH + 1];
    char     szName[LOG_MAX_PATH + 1];
    unsigned uOutputFlags;
    int      nMaxLinesPerFile;
};

int LogInit(const LogParam* pParam, void* pReserved);
int LogUninit(void* pReserved);
int LogSetLevelMask(unsigned uMask);
int LogOpenFile();

#if defined(__GNUC__)
int LogPrintf(int nLevel, const char* pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));
#else
int LogPrintf(int nLevel, const char* pszFormat, ...);
#endif
