/*
 * Finds, orders and reads the files that the log left in its day directories, so that tests can
 * compare the text before and after an action. ListLogFiles walks the directories and takes the
 * sort key from each file name; ReadDeviceLog joins the files in that order, and LogGained counts
 * a line in the result against an earlier copy. Nothing is cached, so each question reads the disk
 * again.
 */
#include "harness/LogFiles.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace ko_test
{

namespace
{

// True when sBase ends in "_YYYY_MM_DD_hh_mm_ss"; the stamp goes to psStamp.
bool EndsInStamp(const std::string& sBase, std::string* psStamp)
{
    // Four digits for the year, then five times a separator and two digits: 4 + 5 * 3 = 19.
    const size_t uStampLen = 19;
    if (sBase.size() < uStampLen + 1 || sBase[sBase.size() - uStampLen - 1] != '_')
        return false;
    std::string sStamp = sBase.substr(sBase.size() - uStampLen);
    for (size_t i = 0; i < uStampLen; ++i)
    {
        bool bSeparator = (i == 4 || i == 7 || i == 10 || i == 13 || i == 16);
        if (bSeparator ? sStamp[i] != '_' : (sStamp[i] < '0' || sStamp[i] > '9'))
            return false;
    }
    *psStamp = sStamp;
    return true;
}

// Splits "<name>_YYYY_MM_DD_hh_mm_ss[_k].log" into its stamp and serial.
bool ParseLogFileName(const std::string& sFile, std::string* psStamp, int* pnSerial)
{
    const std::string sExt = ".log";
    if (sFile.size() < sExt.size() || sFile.compare(sFile.size() - sExt.size(), sExt.size(), sExt) != 0)
        return false;
    std::string sBase = sFile.substr(0, sFile.size() - sExt.size());
    *pnSerial = 0;
    // The form without a serial is tried first. Otherwise the seconds of the stamp would be taken
    // for a serial.
    if (EndsInStamp(sBase, psStamp))
        return true;

    size_t uLast = sBase.rfind('_');
    if (uLast == std::string::npos)
        return false;
    std::string sSerial = sBase.substr(uLast + 1);
    if (sSerial.empty() || sSerial.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *pnSerial = atoi(sSerial.c_str());
    return EndsInStamp(sBase.substr(0, uLast), psStamp);
}

} // namespace

std::vector<LogFile> ListLogFiles(const std::string& sLogDir)
{
    namespace fs = std::filesystem;
    std::vector<LogFile> aFiles;
    std::error_code Error;
    // The overloads with an error code do not throw when opening or advancing: a log directory
    // that does not exist gives an empty list.
    for (fs::directory_iterator itDay(sLogDir, Error), itEnd; !Error && itDay != itEnd; itDay.increment(Error))
    {
        if (!itDay->is_directory())
            continue;
        std::string sDay = itDay->path().filename().string();
        // An error code of its own, so that a day directory that cannot be read loses only its own
        // files and the outer walk goes on.
        std::error_code FileError;
        for (fs::directory_iterator it(itDay->path(), FileError); !FileError && it != itEnd; it.increment(FileError))
        {
            std::string sFile = it->path().filename().string();
            if (sFile.size() < 4 || sFile.compare(sFile.size() - 4, 4, ".log") != 0)
                continue;
            LogFile File;
            // No separator is added after sLogDir, so the caller has to end it with a slash.
            File.sPath   = sLogDir + sDay + "/" + sFile;
            File.sDay    = sDay;
            File.nSerial = 0;
            if (!ParseLogFileName(sFile, &File.sStamp, &File.nSerial))
                File.sStamp.clear();
            aFiles.push_back(File);
        }
    }
    // The serial is compared as a number, which puts 10 after 9. Files with an empty stamp come
    // first.
    std::sort(aFiles.begin(), aFiles.end(), [](const LogFile& a, const LogFile& b) {
        return std::tie(a.sStamp, a.nSerial, a.sPath) < std::tie(b.sStamp, b.nSerial, b.sPath);
    });
    return aFiles;
}

std::string ReadFileBytes(const std::string& sPath)
{
    std::string sText;
    FILE* pFile = fopen(sPath.c_str(), "rb");
    if (!pFile)
        return sText;
    char acBuffer[65536];
    size_t uRead;
    while ((uRead = fread(acBuffer, 1, sizeof(acBuffer), pFile)) > 0)
        sText.append(acBuffer, uRead);
    fclose(pFile);
    return sText;
}

size_t CountLines(const std::string& sText)
{
    return (size_t)std::count(sText.begin(), sText.end(), '\n');
}

std::string ReadDeviceLog()
{
    std::string sText;
    for (const LogFile& rFile : ListLogFiles("log/d3d11/"))
        sText += ReadFileBytes(rFile.sPath);
    return sText;
}

std::string ReadNewestDeviceLog()
{
    std::vector<LogFile> aFiles = ListLogFiles("log/d3d11/");
    return aFiles.empty() ? std::string() : ReadFileBytes(aFiles.back().sPath);
}

size_t CountOccurrences(const std::string& sText, const std::string& sPart)
{
    size_t uCount = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t uAt = sText.find(sPart); uAt != std::string::npos; uAt = sText.find(sPart, uAt + 1))
        ++uCount;
    return uCount;
}

bool LogGained(const std::string& sBefore, const std::string& sLine)
{
    // Compares counts, not presence, since the same line may already stand in the earlier text.
    return CountOccurrences(ReadDeviceLog(), sLine) > CountOccurrences(sBefore, sLine);
}

std::string ProcessErrorLine(const char* pszCheck, int nLine, const char* pszFunction)
{
    return std::string("LOG_PROCESS_ERROR(") + pszCheck + ") at line " + std::to_string(nLine) +
           " in ko_graph_dx11::" + pszFunction + "\n";
}

std::string TodayDirName()
{
    time_t tNow = time(nullptr);
    struct tm Tm;
    localtime_s(&Tm, &tNow);
    char szDay[32];
    // Month and day are padded to two digits, as in 2024_03_07.
    snprintf(szDay, sizeof(szDay), "%d_%2.2d_%2.2d", Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday);
    return szDay;
}

std::string Joined(const std::vector<std::string>& rItems)
{
    std::string sText;
    for (const std::string& rItem : rItems)
        sText += rItem + "; ";
    return sText;
}

} // namespace ko_test
