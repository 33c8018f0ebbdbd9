// The settings a device reads when it is made: the defaults, the file next to
// the host's executable, the environment (which wins), and bad values logged
// once and ignored; then the log's own settings at work.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "fakes/FakePlatform.h"
#include "harness/LogFiles.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::DeviceOptions;
using ko_test::CFakePlatform;

namespace
{

// The tests here run settings through a real device constructor and judge the result by the
// options record it fills and the lines it logs. MakeDevice puts the settings into a fake
// platform, builds the device and reads its log; the table tests then compare fields and count
// lines. One test skips the device and calls the production file reader on a real file, and the
// last one follows the log to another folder.
struct Setting
{
    const char* pszKey;
    const char* pszValue;
};

// A device made under the settings given; its log's newest file afterwards.
struct MadeDevice
{
    std::unique_ptr<CRenderDeviceD3D11> pDevice;
    std::string                         sLog;
};

// Everything goes into the platform before the constructor runs, because the device takes its
// settings there and a later change would not show in m_Options. A null pszFile stands for no
// settings file, and a null value in rEnvironment for an unset variable.
MadeDevice MakeDevice(CFakePlatform& rPlatform, const std::vector<Setting>& rEnvironment, const char* pszFile)
{
    // This comes before the loop so that a case naming the same key still has the last word.
    rPlatform.SetEnvironment("KO_DX11_SUBMIT_THREAD", nullptr); // not the run's own
    for (const Setting& rSetting : rEnvironment)
        rPlatform.SetEnvironment(rSetting.pszKey, rSetting.pszValue);
    rPlatform.SetOptionsFile(pszFile);
    MadeDevice Made;
    Made.pDevice.reset(new CRenderDeviceD3D11);
    // Read while the device is still alive, so the text covers construction only and nothing that
    // destruction might log.
    Made.sLog = ko_test::ReadNewestDeviceLog();
    return Made;
}

const char s_szFilePath[] = "C:\\host\\device_dx11_mt.conf";

} // namespace

// Every case builds its own device from an environment and a file text, then compares the whole
// record, so a setting the case leaves out must show its default. The file is applied first and
// the environment over it, key by key: in "both" the interval goes from 12 to 5, while the HUD
// value from the file stays.
TEST(DeviceOptions, TheFileAndTheEnvironmentSetTheRecordAndTheEnvironmentWins)
{
    struct Case
    {
        const char*              pszName;
        std::vector<Setting>     Environment;
        const char*              pszFile;
        bool                     bRing;
        UINT                     uInterval, uMask;
        bool                     bDebugLayer, bGpuTime;
        UINT                     uHud;
        std::vector<std::string> Lines; // each written once
    };
    using namespace ko_graph_dx11;
    const Case aCases[] = {
        {"defaults", {}, nullptr, true, 0, 127, false, false, 0, {}},
        {"the environment",
         {{"KO_DX11_CONSTANT_RING", "0"}, {"KO_DX11_STATS_INTERVAL", "7"}, {"KO_DX11_LOG_LEVEL", "info"},
          {"KO_DX11_DEBUG_LAYER", "1"}, {"KO_DX11_GPU_TIME", "on"}, {"KO_DX11_HUD", "fps,gpu"}},
         nullptr, false, 7, 0x7F, true, true, HUD_FPS | HUD_GPU,
         {"<INFO :", ">: Setting KO_DX11_STATS_INTERVAL = 7 (environment)\n",
          ">: Setting KO_DX11_HUD = fps,gpu (environment)\n"}},
        {"the file",
         {},
         "# device_dx11_mt settings\r\n  KO_DX11_STATS_INTERVAL = 12 \r\n\r\nKO_DX11_HUD=1\n; off for now\n"
         "\tKO_DX11_CONSTANT_RING\t=\toff",
         false, 12, 127, false, false, HUD_ALL,
         {">: Setting KO_DX11_STATS_INTERVAL = 12 (C:\\host\\device_dx11_mt.conf)\n",
          ">: Setting KO_DX11_CONSTANT_RING = off (C:\\host\\device_dx11_mt.conf)\n"}},
        {"both",
         {{"KO_DX11_STATS_INTERVAL", "5"}},
         "KO_DX11_STATS_INTERVAL=12\nKO_DX11_HUD=draws\n",
         true, 5, 127, false, false, HUD_DRAWS,
         {"Setting KO_DX11_STATS_INTERVAL = 12 (C:", "Setting KO_DX11_STATS_INTERVAL = 5 (environment)"}},
        {"bad values",
         {{"KO_DX11_STATS_INTERVAL", "-1"}, {"KO_DX11_HUD", "fps,bogus"}, {"KO_DX11_LOG_LEVEL", "0"},
          {"KO_DX11_CONSTANT_RING", "2"}},
         "KO_DX11_STATS_INTERVAL=12\nKO_DX11_HDU=1\nnonsense\nKO_DX11_GPU_TIME=maybe\n",
         true, 12, 127, false, false, 0,
         {"<WARN :", ">: Setting KO_DX11_STATS_INTERVAL: bad value \"-1\" (environment) ignored\n",
          ">: Setting KO_DX11_HUD: bad value \"fps,bogus\" (environment) ignored\n",
          ">: Setting KO_DX11_LOG_LEVEL: bad value \"0\" (environment) ignored\n",
          ">: Setting KO_DX11_CONSTANT_RING: bad value \"2\" (environment) ignored\n",
          ">: Setting KO_DX11_GPU_TIME: bad value \"maybe\" (C:\\host\\device_dx11_mt.conf) ignored\n",
          ">: Settings file C:\\host\\device_dx11_mt.conf, line 2: unknown setting \"KO_DX11_HDU\", ignored\n",
          ">: Settings file C:\\host\\device_dx11_mt.conf, line 3: no '=' (\"nonsense\"), ignored\n"}},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszName);
        CFakePlatform Platform;
        // Made is declared after Platform and so destroyed first; the device never outlives the
        // fake it was built on.
        MadeDevice    Made = MakeDevice(Platform, rCase.Environment, rCase.pszFile);
        const DeviceOptions& r = Made.pDevice->m_Options;
        EXPECT_EQ(r.bConstantRing, rCase.bRing);
        EXPECT_EQ(r.uStatsInterval, rCase.uInterval);
        // The interval must also reach the statistics object, which keeps its own copy.
        EXPECT_EQ(Made.pDevice->m_Stats.m_uLogInterval, rCase.uInterval);
        EXPECT_EQ(r.uLogLevelMask, rCase.uMask);
        // No case sets the folder, so the default is expected throughout.
        EXPECT_STREQ(r.szLogDir, "log");
        EXPECT_EQ(r.bDebugLayer, rCase.bDebugLayer);
        EXPECT_EQ(r.bGpuTime, rCase.bGpuTime);
        EXPECT_EQ(r.uHud, rCase.uHud);
        for (const std::string& rLine : rCase.Lines)
        {
            // An entry starting with '<' is only a level prefix, which several log lines may
            // share, so it has to be present but is not counted. The other entries must occur
            // exactly once.
            if (rLine[0] == '<')
            {
                EXPECT_NE(Made.sLog.find(rLine), std::string::npos) << rLine << "\n" << Made.sLog;
            }
            else
            {
                EXPECT_EQ(ko_test::CountOccurrences(Made.sLog, rLine), 1u) << rLine << "\n" << Made.sLog;
            }
        }
        // With nothing set the log may not mention settings at all. The search word also matches
        // "Settings file", so a missing file must go unreported too.
        if (rCase.Lines.empty())
        {
            EXPECT_EQ(Made.sLog.find("Setting"), std::string::npos) << Made.sLog;
        }
    }
}

// Each kind of value, good and bad, through the environment.
TEST(DeviceOptions, EachSettingTakesItsValuesAndRefusesTheRest)
{
    using namespace ko_graph_dx11;
    // One reader per field lets a single table cover flags, masks and numbers, all compared as
    // UINT.
    typedef std::function<UINT(const DeviceOptions&)> Read;
    const Read Interval = [](const DeviceOptions& r) { return r.uStatsInterval; };
    const Read Mask     = [](const DeviceOptions& r) { return r.uLogLevelMask; };
    const Read Hud      = [](const DeviceOptions& r) { return r.uHud; };
    const Read Ring     = [](const DeviceOptions& r) { return (UINT)r.bConstantRing; };
    const Read Debug    = [](const DeviceOptions& r) { return (UINT)r.bDebugLayer; };
    const Read Threads  = [](const DeviceOptions& r) { return (UINT)r.bThreadCheck; };
    const Read Submit   = [](const DeviceOptions& r) { return (UINT)r.bSubmitThread; };
    // Too long for the folder setting, so the value is refused and "log" stays; the last row's
    // strcmp then gives 0.
    const std::string sLongFolder(1000, 'd');
    struct Case
    {
        const char* pszKey;
        std::string sValue;
        Read        Field;
        UINT        uExpected; // the default for a bad value
        bool        bBad;
    };
    // Numbers must fill the whole value: " 5" and "12x" are refused, and 4294967296 is one more
    // than a UINT holds. Level names ignore case and stand for masks with one bit per level, so
    // "info" is 0x7F and "debug" adds bit 7 for 0xFF; a numeric mask must lie between 1 and 255. A
    // HUD list is taken whole or not at all: "fps," leaves 0, not the fps bit.
    const Case aCases[] = {
        {"KO_DX11_STATS_INTERVAL", "7", Interval, 7, false},
        {"KO_DX11_STATS_INTERVAL", "120", Interval, 120, false},
        {"KO_DX11_STATS_INTERVAL", "0", Interval, 0, false},
        {"KO_DX11_STATS_INTERVAL", "abc", Interval, 0, true},
        {"KO_DX11_STATS_INTERVAL", "12x", Interval, 0, true},
        {"KO_DX11_STATS_INTERVAL", " 5", Interval, 0, true},
        {"KO_DX11_STATS_INTERVAL", "0x10", Interval, 0, true},
        {"KO_DX11_STATS_INTERVAL", "4294967296", Interval, 0, true},
        {"KO_DX11_LOG_LEVEL", "error", Mask, 0x0F, false},
        {"KO_DX11_LOG_LEVEL", "warn", Mask, 0x1F, false},
        {"KO_DX11_LOG_LEVEL", "Warning", Mask, 0x1F, false},
        {"KO_DX11_LOG_LEVEL", "info", Mask, 0x7F, false},
        {"KO_DX11_LOG_LEVEL", "DEBUG", Mask, 0xFF, false},
        {"KO_DX11_LOG_LEVEL", "255", Mask, 255, false},
        {"KO_DX11_LOG_LEVEL", "0x8F", Mask, 0x8F, false},
        {"KO_DX11_LOG_LEVEL", "0", Mask, 127, true},
        {"KO_DX11_LOG_LEVEL", "256", Mask, 127, true},
        {"KO_DX11_LOG_LEVEL", "-1", Mask, 127, true},
        {"KO_DX11_LOG_LEVEL", "verbose", Mask, 127, true},
        {"KO_DX11_HUD", "1", Hud, HUD_ALL, false},
        {"KO_DX11_HUD", "all", Hud, HUD_ALL, false},
        {"KO_DX11_HUD", "none", Hud, 0, false},
        {"KO_DX11_HUD", "frametime,draws,states", Hud, HUD_FRAMETIME | HUD_DRAWS | HUD_STATES, false},
        {"KO_DX11_HUD", "fps,", Hud, 0, true},
        {"KO_DX11_HUD", "fps gpu", Hud, 0, true},
        {"KO_DX11_CONSTANT_RING", "TRUE", Ring, 1, false},
        {"KO_DX11_CONSTANT_RING", "false", Ring, 0, false},
        {"KO_DX11_CONSTANT_RING", "00", Ring, 1, true},
        {"KO_DX11_DEBUG_LAYER", "yes", Debug, 0, true},
        {"KO_DX11_THREAD_CHECK", "1", Threads, 1, false},
        {"KO_DX11_THREAD_CHECK", "2", Threads, 0, true},
        {"KO_DX11_SUBMIT_THREAD", "off", Submit, 0, false},
        {"KO_DX11_LOG_DIR", sLongFolder, [](const DeviceOptions& r) { return (UINT)strcmp(r.szLogDir, "log"); }, 0,
         true},
    };
    for (const Case& rCase : aCases)
    {
        // Cut to 40 characters so that the 1000-character folder does not flood the failure
        // output.
        SCOPED_TRACE(std::string(rCase.pszKey) + "=" + rCase.sValue.substr(0, 40));
        CFakePlatform Platform;
        MadeDevice    Made = MakeDevice(Platform, {{rCase.pszKey, rCase.sValue.c_str()}}, nullptr);
        EXPECT_EQ(rCase.Field(Made.pDevice->m_Options), rCase.uExpected);
        // The text stops before the quoted value, so it matches whatever was refused. A good value
        // must give a count of 0.
        const std::string sBad = std::string("Setting ") + rCase.pszKey + ": bad value";
        EXPECT_EQ(ko_test::CountOccurrences(Made.sLog, sBad), rCase.bBad ? 1u : 0u) << Made.sLog;
    }
}

// Unset, the submission thread follows the processors the process may use;
// a setting wins either way, a bad one leaves that default.
TEST(DeviceOptions, TheSubmissionThreadIsOnWithTwoLogicalProcessorsUnlessSetOtherwise)
{
    struct Case
    {
        UINT        uProcessors;
        const char* pszValue; // null: unset
        bool        bThread;
        bool        bBad;
    };
    // Unset, one processor gives no thread and two or more give one. "0" turns it off even with 16
    // processors, and "1" turns it on with a single one. The bad word "threaded" is tried on both
    // sides of the limit: it leaves false with 1 processor and true with 4, and is logged both
    // times.
    const Case aCases[] = {
        {1, nullptr, false, false}, {2, nullptr, true, false}, {64, nullptr, true, false},
        {16, "0", false, false},    {1, "1", true, false},     {1, "on", true, false},
        {1, "threaded", false, true}, {4, "threaded", true, true},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(std::to_string(rCase.uProcessors) + " processors, " +
                     (rCase.pszValue ? rCase.pszValue : "unset"));
        CFakePlatform Platform;
        // Has to precede MakeDevice, since the default is worked out from this count during
        // construction.
        Platform.SetLogicalProcessors(rCase.uProcessors);
        MadeDevice Made = MakeDevice(Platform, {{"KO_DX11_SUBMIT_THREAD", rCase.pszValue}}, nullptr);
        EXPECT_EQ(Made.pDevice->m_Options.bSubmitThread, rCase.bThread);
        EXPECT_EQ(ko_test::CountOccurrences(Made.sLog, "Setting KO_DX11_SUBMIT_THREAD: bad value"),
                  rCase.bBad ? 1u : 0u)
            << Made.sLog;
    }
}

// Without a fake, the file is read from next to the executable. The test
// binaries share that folder: the file written here holds a comment only,
// which any device made meanwhile skips.
TEST(DeviceOptions, TheFileIsReadFromNextToTheExecutable)
{
    char szExe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, szExe, sizeof(szExe)), 0u);
    std::string sExpected = szExe;
    // Keeps the folder with its trailing separator and swaps the file name: C:\t\a.exe becomes
    // C:\t\device_dx11_mt.conf.
    sExpected             = sExpected.substr(0, sExpected.find_last_of("\\/") + 1) + "device_dx11_mt.conf";
    const char s_szComment[] = "# written by DeviceOptions.TheFileIsReadFromNextToTheExecutable\n";

    // Calls the production platform's reader directly, without a device. It is told that pszPath
    // holds MAX_PATH characters, so callers must pass a buffer of that size.
    auto Read = [](char* pszPath, char* pszText, UINT uTextSize) {
        return ko_graph_dx11::ProductionPlatform().pfnReadOptionsFile(pszPath, MAX_PATH, pszText, uTextSize);
    };
    // Other test binaries' devices read the file meanwhile: removing it may
    // take a few tries.
    auto Remove = [&sExpected]() {
        // Up to 100 tries 10 ms apart, about a second in all. A file that is already gone counts
        // as removed.
        for (int i = 0; i < 100; ++i)
        {
            if (DeleteFileA(sExpected.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
                return true;
            Sleep(10);
        }
        return false;
    };
    char szPath[MAX_PATH] = {};
    char szText[256]      = "untouched";
    // Only a file this test left behind may be there.
    if (Read(szPath, szText, sizeof(szText)))
    {
        // A failed ASSERT leaves the test here, before Remove, so a settings file somebody else
        // put there is not deleted.
        ASSERT_STREQ(szText, s_szComment) << "a settings file lies beside the test binaries: " << sExpected;
        ASSERT_TRUE(Remove());
    }
    // CREATE_NEW fails if the file exists, so one that appeared since the check above is not
    // overwritten.
    HANDLE hFile = CreateFileA(sExpected.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << sExpected;
    DWORD dwWritten = 0;
    WriteFile(hFile, s_szComment, (DWORD)strlen(s_szComment), &dwWritten, nullptr);
    // Closed before the read below, which could otherwise meet a sharing conflict with the write
    // handle.
    CloseHandle(hFile);
    EXPECT_EQ(Read(szPath, szText, sizeof(szText)), (UINT)strlen(s_szComment));
    EXPECT_EQ(std::string(szPath), sExpected);
    EXPECT_STREQ(szText, s_szComment);
    // A buffer too small takes what fits, terminated.
    char szShort[8] = {};
    // Eight bytes hold seven characters and the terminator, and the return value counts the
    // characters only.
    EXPECT_EQ(Read(szPath, szShort, sizeof(szShort)), 7u);
    EXPECT_STREQ(szShort, "# writt");
    ASSERT_TRUE(Remove());

    // szText still holds the comment from the earlier read, so the empty string checked below
    // shows that the reader clears the buffer. The path is filled in even when there is no file.
    EXPECT_EQ(Read(szPath, szText, sizeof(szText)), 0u); // none: nothing read
    EXPECT_EQ(std::string(szPath), sExpected);
    EXPECT_STREQ(szText, "");
}

// KO_DX11_LOG_DIR moves the log; KO_DX11_LOG_LEVEL=debug lets the check
// lines through, which say why a slot returned false.
TEST(DeviceOptions, TheLogSettingsMoveTheLogAndLetTheCheckLinesThrough)
{
    const std::string sDir   = "log_settings_test";
    const std::string sCheck = ko_test::ProcessErrorLine("m_pD3DDevice", 869, "CRenderDeviceD3D11::Init");
    // Joins all logs in the test's folder, since each device opens a file of its own and files
    // from earlier runs stay there.
    auto ReadAll = [&]() {
        std::string sAll;
        for (const ko_test::LogFile& rFile : ko_test::ListLogFiles(sDir + "/d3d11/"))
            sAll += ko_test::ReadFileBytes(rFile.sPath);
        return sAll;
    };
    // The null level leaves KO_DX11_LOG_LEVEL unset, so the first pass runs with the default mask.
    for (const char* pszLevel : {(const char*)nullptr, "debug"})
    {
        SCOPED_TRACE(pszLevel ? pszLevel : "default level");
        // Older files may already hold the check line, so only the increase over this count is
        // judged.
        const size_t uBefore = ko_test::CountOccurrences(ReadAll(), sCheck);
        {
            CFakePlatform Platform;
            MadeDevice    Made =
                MakeDevice(Platform, {{"KO_DX11_LOG_DIR", sDir.c_str()}, {"KO_DX11_LOG_LEVEL", pszLevel}}, nullptr);
            // Init fails on its check for a Direct3D device, and that check writes the line being
            // counted.
            EXPECT_FALSE(Made.pDevice->Init()); // no Direct3D device
        }
        // Read after the block has destroyed the device, which closes its log.
        const std::string sAll = ReadAll();
        EXPECT_NE(sAll.find("Setting KO_DX11_LOG_DIR = log_settings_test (environment)"), std::string::npos) << sAll;
        // The default mask 127 lacks bit 7 and drops the check line, so the count stays; "debug"
        // lets it through and adds exactly one.
        EXPECT_EQ(ko_test::CountOccurrences(sAll, sCheck), uBefore + (pszLevel ? 1 : 0)) << sAll;
    }
}
