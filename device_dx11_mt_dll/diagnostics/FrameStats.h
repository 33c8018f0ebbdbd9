// Per-frame figures of what the device did (RenderDeviceStatsDX): the paths
// that already run add to the frame being drawn, BeginFrame ends it, and the
// host reads the last one ended through GetRenderDeviceStatsDX.
//
// The log gets a summary line every N frames when the setting
// KO_DX11_STATS_INTERVAL asks for it (device/DeviceOptions.h).
#pragma once

#include "RenderDeviceDX.h"

namespace ko_graph_dx11
{

class CFrameStats
{
public:
    CFrameStats();

    // BeginFrame: the frame being drawn becomes the last one, a new one starts
    // (its wait still to be added), and the summary line is written when due.
    void NextFrame();
    // The last frame's figures into a record of the host's size.
    bool CopyLast(RenderDeviceStatsDX* pStats) const;
    // One line at nLevel: pszWhat, then the figures of rStats.
    static void LogFigures(int nLevel, const char* pszWhat, const RenderDeviceStatsDX& rStats);

    RenderDeviceStatsDX m_Frame;         // the frame being drawn
    RenderDeviceStatsDX m_Last;          // the last frame ended
    UINT                m_uLogInterval;  // frames between summary lines; 0: none
};

} // namespace ko_graph_dx11
