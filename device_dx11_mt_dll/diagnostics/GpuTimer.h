// GPU frame time: a disjoint query around each frame with a timestamp at its
// start and end, in a ring of three frames. Results are collected only when
// the GPU has delivered them (GetData without flushing, never waiting), so
// the time known is that of a frame one to three frames back.
#pragma once

#include <d3d11.h>

namespace ko_graph_dx11
{

class CGpuTimer
{
public:
    enum
    {
        RING_FRAMES = 3,
    };

    // BeginFrame: collects what the GPU delivered, then opens frame uFrame
    // (its queries made on first use). A frame still open is closed first.
    void BeginFrame(ID3D11Device* pDevice, ID3D11DeviceContext* pContext, UINT uFrame);
    // EndFrame, before Present: closes the open frame.
    void EndFrame(ID3D11DeviceContext* pContext);
    // Gives the queries back; what was measured stays known.
    void Release();

    UINT m_uLastMicroseconds = 0; // of m_uLastFrame
    UINT m_uLastFrame        = 0; // 0: none delivered yet

    struct Slot
    {
        ID3D11Query* pDisjoint;
        ID3D11Query* pBegin;
        ID3D11Query* pEnd;
        UINT         uFrame;
        bool         bPending; // closed, results not yet collected
    };
    Slot m_aSlots[RING_FRAMES] = {};

private:
    bool _Create(ID3D11Device* pDevice);
    void _Collect(ID3D11DeviceContext* pContext, Slot& rSlot);

    UINT m_uNext    = 0;     // the slot the next frame takes (the oldest)
    bool m_bOpen    = false; // m_aSlots[m_uNext] is measuring
    bool m_bRefused = false; // the device made no queries: not tried again
};

} // namespace ko_graph_dx11
