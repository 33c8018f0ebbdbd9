// A careless host: seeded sequences of calls over every slot of the
// interface, valid use mixed with misuse (calls before CreateDevice and
// after UnInit, unknown and released IDs, unbalanced locks, released
// resources still bound, zero and huge sizes, host buffers that end at a
// no-access page, two device objects sharing DLSS).
//
//   std::vector<ko_test::HostCall> Calls = ko_test::RandomCalls(uSeed, 2000);
//   ko_test::CRandomHost Host(Options);
//   ko_test::RandomRun Run = Host.Run(Calls);      // Run.sFailure empty: passed
//   std::vector<ko_test::HostCall> Shortest = ko_test::ShrinkCalls(Calls, Fails);
//
// A call is data: its slot and six random words that the host maps to the
// slot's arguments when it runs it, against what it knows of its resources
// then. The same list always makes the same calls, so a list replays and
// shrinks. Every call is written to the call log before it runs; a sanity
// frame (clear, one triangle, read-back, on the host's own IDs) runs every
// few hundred calls; every checkpoint the host gives back all it holds,
// ends its device objects (UnInit) and samples the process. A watchdog ends
// the process when one call runs too long; a fault the process cannot
// survive ends it too, after the seed and the call were printed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ko_graph_dx11
{
class CRenderDeviceD3D11;
}

namespace ko_test
{

// Interface slots are 1 to 70; the host's own steps follow.
enum EHostStep : unsigned short
{
    HOST_RESIZE_WINDOW = 100, // the window's client area changes (ResetDevice follows it)
    HOST_DEPTH_MODE,          // how the host answers CreateDepthTexture from now on
    HOST_DROP_HELD,           // the host gives back its blobs and reflections
    HOST_STEP_END,
};

struct HostCall
{
    unsigned short uSlot;
    UINT           auWord[6];
};

// Text of one call as the host would make it now is only known when it runs;
// this names the slot and its words, enough to rebuild the list.
std::string HostCallText(const HostCall& rCall);
const char* SlotName(unsigned uSlot);

// uCount calls from uSeed: every slot, weighted as a host calls them.
std::vector<HostCall> RandomCalls(UINT uSeed, UINT uCount);

struct MemorySample
{
    UINT   uCalls;        // calls made when it was taken
    SIZE_T uPrivateBytes; // committed private memory of the process
    DWORD  dwHandles;
    ULONG  uDeviceRefs;   // on the Direct3D devices, every device object ended
    long   nFakesAlive;   // fake platform objects alive
};

// Where a sanity frame calls RandomHostOptions::SanityHook.
enum ESanityStep
{
    SANITY_BEFORE_CLEAR, // the frame's target bound, its states set
    SANITY_BEFORE_DRAW,  // cleared and read back, shaders, stream and constant set
};

struct RandomHostOptions
{
    UINT uSanityEvery     = 250;  // calls between sanity frames
    UINT uCheckpointEvery = 1000; // calls between checkpoints (memory samples)
    bool bSecondDevice    = true; // a second device object on its own Direct3D device
    bool bReferenceCore   = false; // DLSS on the reference NGX core, else no core
    // The device objects on fake Direct3D devices (no window side, no
    // drawing, no sanity frames): the checkpoints count the fakes alive.
    bool bFakes           = false;
    const char* pszCallLog = nullptr; // file the calls are written to before they run
    // Called at each step of every sanity frame, on device object 0: a test
    // plants there the failure whose report it checks.
    std::function<void(ko_graph_dx11::CRenderDeviceD3D11&, ESanityStep)> SanityHook;
};

struct RandomRun
{
    std::string               sFailure; // empty: every sanity frame and checkpoint passed
    UINT                      uFailedAt = 0; // calls made before the failing check
    UINT                      uCalls    = 0; // calls made
    UINT                      uSanityFrames = 0;
    std::vector<MemorySample> Samples; // one per checkpoint
    std::vector<UINT>         SlotCalls; // per slot 0..70: how often it was called
};

class CRandomHost
{
public:
    explicit CRandomHost(const RandomHostOptions& rOptions);
    ~CRandomHost();
    CRandomHost(const CRandomHost&) = delete;
    CRandomHost& operator=(const CRandomHost&) = delete;

    // Runs the calls, with sanity frames and checkpoints between them and a
    // last checkpoint after them; stops at the first failing check.
    RandomRun Run(const std::vector<HostCall>& rCalls);

private:
    class CImpl;
    CImpl* m_pImpl;
};

// The shortest list found by removing calls (halves, then quarters, ...
// then single calls) that still fails: bFails runs a list and says whether
// it fails in the same way.
std::vector<HostCall> ShrinkCalls(const std::vector<HostCall>& rCalls,
                                  const std::function<bool(const std::vector<HostCall>&)>& bFails);

// Ends the process (exit code 3) when one call of a run takes longer than
// uSeconds, after printing the call; while the object lives. A fault that
// nothing handles ends it the same way (exit code 4).
class CHostWatchdog
{
public:
    explicit CHostWatchdog(UINT uSeconds);
    ~CHostWatchdog();
    CHostWatchdog(const CHostWatchdog&) = delete;
    CHostWatchdog& operator=(const CHostWatchdog&) = delete;
};

// The Direct3D 11 device of the second device object, made on first use.
void ReleaseSecondD3DDevice();

} // namespace ko_test
