/*
 * Keeps two records of per-frame counters: the device's paths add to m_Frame, NextFrame moves it
 * to m_Last and starts an empty one, and CopyLast hands out m_Last, so a reader sees a finished
 * frame and not a half-counted one. GetRenderDeviceStatsDX finds the device behind the host's
 * pointer and has the figures copied in the size the host asked for.
 */
#include "diagnostics/FrameStats.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "capture/CaptureDevice.h"
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/Log.h"

namespace ko_graph_dx11
{

CFrameStats::CFrameStats() : m_Frame(), m_Last(), m_uLogInterval(0)
{
    m_Frame.uSize = sizeof(m_Frame);
    m_Last.uSize  = sizeof(m_Last);
}

void CFrameStats::NextFrame()
{
    // The copy comes before the clearing, and the next frame number is taken from it: the memset
    // also wipes uSize and uFrame, which are then put back.
    m_Last = m_Frame;
    memset(&m_Frame, 0, sizeof(m_Frame));
    m_Frame.uSize  = sizeof(m_Frame);
    m_Frame.uFrame = m_Last.uFrame + 1;
    // Frame 0, which holds what was counted before the first call, gets no line although 0 %
    // interval is 0. With an interval of 100 the lines come for frames 100, 200 and so on.
    if (m_uLogInterval && m_Last.uFrame && m_Last.uFrame % m_uLogInterval == 0)
        LogFigures(LOG_INFO, "Statistics of", m_Last);
}

bool CFrameStats::CopyLast(RenderDeviceStatsDX* pStats) const
{
    const UINT uHeader = sizeof(pStats->uSize);
    if (!pStats || pStats->uSize < uHeader)
        return false;
    const UINT uSize  = pStats->uSize;
    // The copy stops at the smaller of the two sizes and skips uSize, which keeps the host's
    // value. A host that passes exactly uHeader gets no figures, yet the call succeeds.
    const UINT uKnown = uSize < sizeof(m_Last) ? uSize : (UINT)sizeof(m_Last);
    BYTE*      pbyOut = reinterpret_cast<BYTE*>(pStats);
    memcpy(pbyOut + uHeader, reinterpret_cast<const BYTE*>(&m_Last) + uHeader, uKnown - uHeader);
    if (uSize > uKnown) // a newer host: figures this device does not keep read as 0
        memset(pbyOut + uKnown, 0, uSize - uKnown);
    return true;
}

void CFrameStats::LogFigures(int nLevel, const char* pszWhat, const RenderDeviceStatsDX& rStats)
{
    const RenderDeviceStatsDX& r = rStats;
    // GPU time only where it was measured: the line is otherwise as before.
    char szGpu[64] = "";
    // The remainder is padded to three digits: 5042 microseconds print as 5.042 ms.
    if (r.uGpuFrame)
        snprintf(szGpu, sizeof(szGpu), "; GPU %u.%03u ms (frame %u)", r.uGpuMicroseconds / 1000,
                 r.uGpuMicroseconds % 1000, r.uGpuFrame);
    LogPrintf(nLevel,
              "%s frame %u: %u draws (%u plain, %u indexed, %u instanced, %u indexed instanced; %u viewport quads, "
              "%u refused), %u primitives, %u topology changes; state binds %u/%u/%u/%u, created %u/%u/%u/%u "
              "(blend/rasterizer/depth-stencil/sampler); %u constant maps, %u constant bytes; created %u textures, "
              "%u buffers, %u shaders, %u input layouts; released %u textures, %u buffers; %u texture lookups; "
              "waited %u ms%s\n",
              pszWhat, r.uFrame,
              r.uDrawPrimitive + r.uDrawIndexedPrimitive + r.uDrawPrimitiveInstanced + r.uDrawIndexedPrimitiveInstanced,
              r.uDrawPrimitive, r.uDrawIndexedPrimitive, r.uDrawPrimitiveInstanced, r.uDrawIndexedPrimitiveInstanced,
              r.uDrawViewportPrimitive, r.uDrawsRefused, r.uPrimitives, r.uTopologyChanges, r.uBlendStateBinds,
              r.uRasterStateBinds, r.uDepthStateBinds, r.uSamplerStateBinds, r.uBlendStatesCreated,
              r.uRasterStatesCreated, r.uDepthStatesCreated, r.uSamplerStatesCreated, r.uConstantMaps,
              r.uConstantBytes, r.uTexturesCreated, r.uBuffersCreated, r.uShadersCreated, r.uInputLayoutsCreated,
              r.uTexturesReleased, r.uBuffersReleased, r.uTextureLookups, r.uWaitMilliseconds, szGpu);
}

} // namespace ko_graph_dx11

extern "C" bool GetRenderDeviceStatsDX(CRenderDeviceDX* pDevice, RenderDeviceStatsDX* pStats)
{
    if (!pDevice)
        return false;
    // Every device a host holds was made by CreateRenderDeviceDX: the device
    // itself, or a capture in front of it.
    if (auto* pCapture = dynamic_cast<ko_graph_dx11::CCaptureDevice*>(pDevice))
        return pCapture->GetStats(pStats);
    return static_cast<ko_graph_dx11::CRenderDeviceD3D11*>(pDevice)->m_Stats.CopyLast(pStats);
}
