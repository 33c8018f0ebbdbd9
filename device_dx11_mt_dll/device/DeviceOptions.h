// The device's settings, read once when a device is made: the defaults, then
// device_dx11_mt.conf next to the host's executable ("key = value" lines),
// then the environment, which wins. Both sources are reached through the
// platform seam. Every setting is one row of the table in DeviceOptions.cpp
// and one member here; README.md and docs/interface.md list them.
#pragma once

#include <windows.h>

#include "diagnostics/Log.h"

namespace ko_graph_dx11
{

// What the on-screen overlay shows (KO_DX11_HUD).
enum
{
    HUD_FPS       = 1,
    HUD_FRAMETIME = 2,
    HUD_GPU       = 4,
    HUD_DRAWS     = 8,
    HUD_STATES    = 16,
    HUD_ALL       = 31,
};

struct DeviceOptions
{
    DeviceOptions();

    bool bConstantRing;                 // KO_DX11_CONSTANT_RING
    UINT uStatsInterval;                // KO_DX11_STATS_INTERVAL
    bool bThreadCheck;                  // KO_DX11_THREAD_CHECK
    UINT uLogLevelMask;                 // KO_DX11_LOG_LEVEL
    char szLogDir[LOG_MAX_PATH + 1];    // KO_DX11_LOG_DIR
    bool bDebugLayer;                   // KO_DX11_DEBUG_LAYER
    bool bGpuTime;                      // KO_DX11_GPU_TIME
    UINT uHud;                          // KO_DX11_HUD, HUD_ bits
    bool bSubmitThread;                 // KO_DX11_SUBMIT_THREAD; unset: on with two logical processors or more

    // GPU frame time is measured when asked or when the overlay shows it.
    bool MeasuresGpuTime() const { return bGpuTime || (uHud & HUD_GPU); }
};

// What reading found worth a line (settings taken, bad values, unknown keys),
// kept until the log is started with the settings read.
class COptionNotes
{
public:
    enum
    {
        MAX_NOTES = 24,
        NOTE_CHARS = 200,
    };
    void Add(int nLevel, const char* pszFormat, ...);
    // Each note once, then forgets them.
    void Log();

private:
    struct Note
    {
        int  nLevel;
        char szText[NOTE_CHARS];
    };
    Note m_aNotes[MAX_NOTES];
    UINT m_uCount   = 0;
    UINT m_uDropped = 0;
};

// Reads every setting into rOptions (defaults where none or a bad value is
// given); what deserves a line goes to rNotes.
void ReadDeviceOptions(DeviceOptions& rOptions, COptionNotes& rNotes);

} // namespace ko_graph_dx11
