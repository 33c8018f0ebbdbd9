// The device starts the module's log when it is made and closes it when it
// is destroyed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/Log.h"
#include "harness/LogFiles.h"

using ko_test::ListLogFiles;
using ko_test::LogFile;
using ko_test::ReadFileBytes;

// Creating a device has to add one log file to the day's folder, and deleting that device has to
// end the writing to it. The test finds the file by comparing folder listings from before and
// after the constructor, writes lines at three levels, deletes the device and checks that a later
// line reached no file.
TEST(DeviceLog, DeviceOpensItsLogFileAndClosesItWhenDestroyed)
{
    const std::string sLogDir = "log/d3d11/";
    // Earlier devices may have left files here, so only paths missing from this set count as new.
    std::set<std::string> Before;
    for (const LogFile& File : ListLogFiles(sLogDir))
        Before.insert(File.sPath);

    auto* pDevice = new ko_graph_dx11::CRenderDeviceD3D11;
    std::string sDay = ko_test::TodayDirName();
    std::vector<std::string> aNew;
    for (const LogFile& File : ListLogFiles(sLogDir))
        if (!Before.count(File.sPath))
            aNew.push_back(File.sPath);
    ASSERT_EQ(1u, aNew.size());
    const std::string& sFile = aNew[0];
    EXPECT_EQ(0u, sFile.find(sLogDir + sDay + "/d3d11_" + sDay + "_")) << sFile;

    LogPrintf(LOG_ERROR, "device log: error line\n");
    LogPrintf(LOG_INFO, "device log: info line\n");
    LogPrintf(LOG_DEBUG, "device log: debug line\n");
    std::string sText = ReadFileBytes(sFile);
    EXPECT_NE(std::string::npos, sText.find("<ERROR:")) << sText;
    EXPECT_NE(std::string::npos, sText.find(">: device log: error line\n")) << sText;
    EXPECT_NE(std::string::npos, sText.find(">: device log: info line\n")) << sText;
    EXPECT_EQ(std::string::npos, sText.find("debug line")) << sText; // mask 127 drops level 7

    delete pDevice;
    LogPrintf(LOG_ERROR, "device log: after the device\n");
    EXPECT_EQ(sText, ReadFileBytes(sFile));
    // Searching every file also catches a late line that went to a newly opened log instead.
    for (const LogFile& File : ListLogFiles(sLogDir))
        EXPECT_EQ(std::string::npos, ReadFileBytes(File.sPath).find("after the device")) << File.sPath;
}
