// The long form of the random host (tests/reliability/RandomHostTest.cpp
// runs the short one): many seeds of harness/RandomHost.h on Wine's real
// device, DLSS on the reference core for the even seeds and on no core for
// the odd ones. Prints a line per seed, the process's private bytes, handles
// and the references on the Direct3D devices at every checkpoint (every
// 1,000 calls, after the host gave back all it holds), and the totals.
//
//     bench_random_host.exe [--fakes] [first seed (1)] [seeds (100)] [calls a seed (3000)]
//                           --fakes: on fake Direct3D devices, which count their objects
//     bench_random_host.exe --shrink SEED CALLS    the shortest failing list, in child processes
//     bench_random_host.exe --list FILE SEED       runs the calls of FILE (one "slot w0 .. w5" a line)
//     bench_random_host.exe --shrink-list FILE SEED  the shortest failing list of the calls of FILE
//     bench_random_host.exe --write SEED CALLS FILE  writes the calls of a seed to FILE (lists of
//                                                    several seeds, one after the other, replay
//                                                    what one process ran)
//
// A hang or a fault ends the process with the seed and the call (exit code
// 3 or 4); the calls of the seed are in random_host_calls.log, the last line
// the one that did not return. --shrink then finds the shortest list that
// still fails, each try in a child process of its own.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness/RandomHost.h"
#include "harness/TestDevice.h"

namespace
{

const char* const s_pszCallLog = "random_host_calls.log";

bool s_bFakes = false;

ko_test::RandomHostOptions Options(UINT uSeed)
{
    ko_test::RandomHostOptions Options;
    Options.bReferenceCore = uSeed % 2 == 0;
    Options.bFakes         = s_bFakes;
    Options.pszCallLog     = s_pszCallLog;
    return Options;
}

bool WriteList(const char* pszPath, const std::vector<ko_test::HostCall>& rCalls)
{
    FILE* pFile = fopen(pszPath, "w");
    if (!pFile)
        return false;
    for (const ko_test::HostCall& rCall : rCalls)
        fprintf(pFile, "%s\n", ko_test::HostCallText(rCall).c_str());
    fclose(pFile);
    return true;
}

std::vector<ko_test::HostCall> ReadList(const char* pszPath)
{
    std::vector<ko_test::HostCall> Calls;
    FILE* pFile = fopen(pszPath, "r");
    if (!pFile)
        return Calls;
    char szLine[256];
    while (fgets(szLine, sizeof(szLine), pFile))
    {
        ko_test::HostCall Call;
        unsigned uSlot = 0;
        if (sscanf(szLine, "%u %x %x %x %x %x %x", &uSlot, &Call.auWord[0], &Call.auWord[1], &Call.auWord[2],
                   &Call.auWord[3], &Call.auWord[4], &Call.auWord[5]) == 7)
        {
            Call.uSlot = (unsigned short)uSlot;
            Calls.push_back(Call);
        }
    }
    fclose(pFile);
    return Calls;
}

// Runs this program on a list in a process of its own: its exit code (0
// passed, 1 a failed check, 3 a hang, 4 a fault).
DWORD RunChild(const char* pszList, UINT uSeed)
{
    char szSelf[MAX_PATH];
    GetModuleFileNameA(nullptr, szSelf, MAX_PATH);
    char szCommand[MAX_PATH * 2 + 64];
    snprintf(szCommand, sizeof(szCommand), "\"%s\" %s--list %s %u", szSelf, s_bFakes ? "--fakes " : "", pszList, uSeed);
    STARTUPINFOA        Startup = {};
    PROCESS_INFORMATION Process = {};
    Startup.cb = sizeof(Startup);
    if (!CreateProcessA(nullptr, szCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
        return 0xFFFFFFFF;
    WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD dwCode = 0;
    GetExitCodeProcess(Process.hProcess, &dwCode);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return dwCode;
}

int RunList(const char* pszPath, UINT uSeed)
{
    const std::vector<ko_test::HostCall> Calls = ReadList(pszPath);
    ko_test::CHostWatchdog Watchdog(60);
    ko_test::RandomRun     Run;
    {
        ko_test::CRandomHost Host(Options(uSeed));
        Run = Host.Run(Calls);
    }
    if (!Run.sFailure.empty())
        printf("list of %u calls failed after %u: %s\n", (UINT)Calls.size(), Run.uFailedAt, Run.sFailure.c_str());
    ko_test::ReleaseSecondD3DDevice();
    ko_test::ReleaseSharedD3DDevice();
    return Run.sFailure.empty() ? 0 : 1;
}

int Shrink(UINT uSeed, const std::vector<ko_test::HostCall>& Calls)
{
    WriteList("random_host_list.txt", Calls);
    const DWORD dwFailure = RunChild("random_host_list.txt", uSeed);
    printf("seed %u, %u calls: exit code %lu\n", uSeed, (UINT)Calls.size(), dwFailure);
    if (dwFailure == 0)
        return 0;
    UINT uTries = 0;
    const std::vector<ko_test::HostCall> Shortest =
        ko_test::ShrinkCalls(Calls, [&](const std::vector<ko_test::HostCall>& rFewer) {
            WriteList("random_host_try.txt", rFewer);
            const bool bFails = RunChild("random_host_try.txt", uSeed) == dwFailure;
            printf("try %u: %u calls %s\n", ++uTries, (UINT)rFewer.size(), bFails ? "fail" : "pass");
            return bFails;
        });
    WriteList("random_host_shortest.txt", Shortest);
    printf("shortest list that fails the same way (%u calls), in random_host_shortest.txt:\n", (UINT)Shortest.size());
    for (const ko_test::HostCall& rCall : Shortest)
        printf("    %s\n", ko_test::HostCallText(rCall).c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--fakes") == 0)
    {
        s_bFakes = true;
        --argc;
        ++argv;
    }
    if (argc > 3 && strcmp(argv[1], "--list") == 0)
        return RunList(argv[2], (UINT)atoi(argv[3]));
    if (argc > 3 && strcmp(argv[1], "--shrink") == 0)
        return Shrink((UINT)atoi(argv[2]), ko_test::RandomCalls((UINT)atoi(argv[2]), (UINT)atoi(argv[3])));
    if (argc > 3 && strcmp(argv[1], "--shrink-list") == 0)
        return Shrink((UINT)atoi(argv[3]), ReadList(argv[2]));
    if (argc > 4 && strcmp(argv[1], "--write") == 0)
        return WriteList(argv[4], ko_test::RandomCalls((UINT)atoi(argv[2]), (UINT)atoi(argv[3]))) ? 0 : 1;

    const UINT uFirst = argc > 1 ? (UINT)atoi(argv[1]) : 1;
    const UINT uSeeds = argc > 2 ? (UINT)atoi(argv[2]) : 100;
    const UINT uCalls = argc > 3 ? (UINT)atoi(argv[3]) : 3000;
    if (!ko_test::SharedD3DDevice())
    {
        printf("bench_random_host: no Direct3D 11 device\n");
        return 1;
    }
    ko_test::CHostWatchdog Watchdog(60);
    std::vector<ko_test::MemorySample> Samples;
    std::vector<UINT> SlotCalls(71, 0);
    UINT  uTotal = 0, uFailed = 0, uSanity = 0;
    const DWORD dwStart = GetTickCount();
    for (UINT uSeed = uFirst; uSeed < uFirst + uSeeds; ++uSeed)
    {
        printf("seed %u (%s core): ", uSeed, uSeed % 2 == 0 ? "reference" : "no");
        fflush(stdout);
        ko_test::RandomRun Run;
        {
            ko_test::CRandomHost Host(Options(uSeed));
            Run = Host.Run(ko_test::RandomCalls(uSeed, uCalls));
        }
        for (ko_test::MemorySample Sample : Run.Samples)
        {
            Sample.uCalls += uTotal;
            Samples.push_back(Sample);
        }
        if (!Run.Samples.empty())
        {
            const ko_test::MemorySample& r = Samples.back();
            printf("[checkpoint at %u calls: %llu private bytes, %lu handles, %lu device refs] ", r.uCalls,
                   (unsigned long long)r.uPrivateBytes, r.dwHandles, r.uDeviceRefs);
        }
        for (UINT uSlot = 0; uSlot < 71; ++uSlot)
            SlotCalls[uSlot] += Run.SlotCalls[uSlot];
        uTotal += Run.uCalls;
        uSanity += Run.uSanityFrames;
        if (!Run.sFailure.empty())
        {
            ++uFailed;
            printf("FAILED after %u calls: %s (shrink with --shrink %u %u)\n", Run.uFailedAt, Run.sFailure.c_str(),
                   uSeed, uCalls);
        }
        else
            printf("%u calls, %u sanity frames, passed\n", Run.uCalls, Run.uSanityFrames);
    }
    const DWORD dwTime = GetTickCount() - dwStart;
    printf("\n%10s %14s %8s %12s %8s\n", "calls", "private bytes", "handles", "device refs", "fakes");
    for (const ko_test::MemorySample& r : Samples)
        printf("%10u %14llu %8lu %12lu %8ld\n", r.uCalls, (unsigned long long)r.uPrivateBytes, r.dwHandles,
               r.uDeviceRefs, r.nFakesAlive);
    if (Samples.size() > 2)
    {
        // From the second sample on: the first pays for what is made once.
        const ko_test::MemorySample& rFirst = Samples[1];
        const ko_test::MemorySample& rLast  = Samples.back();
        const double dThousands = (rLast.uCalls - rFirst.uCalls) / 1000.0;
        printf("growth from %u to %u calls: private bytes %+lld (%+.0f per 1,000 calls), handles %+ld, device refs %+ld\n",
               rFirst.uCalls, rLast.uCalls, (long long)rLast.uPrivateBytes - (long long)rFirst.uPrivateBytes,
               dThousands > 0 ? ((double)rLast.uPrivateBytes - (double)rFirst.uPrivateBytes) / dThousands : 0.0,
               (long)rLast.dwHandles - (long)rFirst.dwHandles, (long)rLast.uDeviceRefs - (long)rFirst.uDeviceRefs);
    }
    UINT uNever = 0;
    for (UINT uSlot = 1; uSlot <= 70; ++uSlot)
        uNever += SlotCalls[uSlot] == 0;
    printf("%u seeds, %u calls, %u sanity frames, %u failed, %u slots never called, %lu ms\n", uSeeds, uTotal, uSanity,
           uFailed, uNever, dwTime);
    ko_test::ReleaseSecondD3DDevice();
    ko_test::ReleaseSharedD3DDevice();
    return uFailed ? 1 : 0;
}
