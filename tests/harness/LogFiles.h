// Reading what the log wrote: its files in creation order, their bytes.
#pragma once

#include <string>
#include <vector>

namespace ko_test
{

// One log file: <dir>/<YYYY_MM_DD>/<name>_<YYYY_MM_DD_hh_mm_ss>[_<serial>].log
struct LogFile
{
    std::string sPath;  // as the log names it, '/' separated
    std::string sDay;   // YYYY_MM_DD, the directory it lies in
    std::string sStamp; // YYYY_MM_DD_hh_mm_ss from the file name
    int         nSerial; // 0 for the first file of a second, then 1, 2, ...
};

// Every *.log file below sLogDir (the log's "szPath + szName" directory),
// oldest first. Names that do not have the form above are returned with an
// empty sStamp, so a test can see them.
std::vector<LogFile> ListLogFiles(const std::string& sLogDir);

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFileBytes(const std::string& sPath);

// Number of '\n' in sText.
size_t CountLines(const std::string& sText);

// Everything the device's log (log/d3d11/ below the working directory) holds
// now, its files in creation order.
std::string ReadDeviceLog();

// The newest file of the device's log; empty when there is none.
std::string ReadNewestDeviceLog();

// How often sPart occurs in sText.
size_t CountOccurrences(const std::string& sText, const std::string& sPart);

// True when the device's log gained sLine since sBefore was read from it.
bool LogGained(const std::string& sBefore, const std::string& sLine);

// The line a failed check writes: "LOG_PROCESS_ERROR(<check>) at line <n> in
// ko_graph_dx11::<function>\n".
std::string ProcessErrorLine(const char* pszCheck, int nLine, const char* pszFunction);

// The items, each followed by "; ": a list for a failure message.
std::string Joined(const std::vector<std::string>& rItems);

// Local time now as "YYYY_MM_DD".
std::string TodayDirName();

} // namespace ko_test
