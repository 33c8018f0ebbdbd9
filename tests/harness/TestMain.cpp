// Every test process works in a fresh temporary directory, so the logs that
// devices write never land in the source or build tree.
#include <windows.h>

#include <direct.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "harness/TestDevice.h"

int main(int argc, char** argv)
{
    char szTemp[MAX_PATH];
    char szDir[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    snprintf(szDir, sizeof(szDir), "%sko_test_%lu_%lu", szTemp, GetCurrentProcessId(), GetTickCount());
    _mkdir(szDir);
    _chdir(szDir);

    testing::InitGoogleTest(&argc, argv);
    int nResult = RUN_ALL_TESTS();
    ko_test::ReleaseSharedD3DDevice();
    return nResult;
}
