/*
 * Measures GPU time per frame with timestamp queries in a ring of slots. BeginFrame first reads
 * back finished slots through _Collect, then starts the slot at m_uNext; EndFrame closes that
 * slot, marks it pending and moves m_uNext on. The queries are made on the first usable
 * BeginFrame, and a device that refuses them switches the timer off through m_bRefused.
 */
#include "diagnostics/GpuTimer.h"

#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

bool CGpuTimer::_Create(ID3D11Device* pDevice)
{
    D3D11_QUERY_DESC DisjointDesc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    D3D11_QUERY_DESC StampDesc    = {D3D11_QUERY_TIMESTAMP, 0};
    for (Slot& rSlot : m_aSlots)
    {
        if (FAILED(pDevice->CreateQuery(&DisjointDesc, &rSlot.pDisjoint)) || !rSlot.pDisjoint ||
            FAILED(pDevice->CreateQuery(&StampDesc, &rSlot.pBegin)) || !rSlot.pBegin ||
            FAILED(pDevice->CreateQuery(&StampDesc, &rSlot.pEnd)) || !rSlot.pEnd)
            return false;
        SetDebugName(rSlot.pDisjoint, "GPU time disjoint");
        SetDebugName(rSlot.pBegin, "GPU time frame start");
        SetDebugName(rSlot.pEnd, "GPU time frame end");
    }
    return true;
}

void CGpuTimer::_Collect(ID3D11DeviceContext* pContext, Slot& rSlot)
{
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT Disjoint = {};
    UINT64                              ullBegin = 0;
    UINT64                              ullEnd   = 0;
    const UINT                          uFlags   = D3D11_ASYNC_GETDATA_DONOTFLUSH;
    // GetData answers S_FALSE while a result is outstanding, which FAILED would let through, so
    // only S_OK counts. bPending stays set on these early returns.
    if (pContext->GetData(rSlot.pDisjoint, &Disjoint, sizeof(Disjoint), uFlags) != S_OK)
        return; // not yet, or lost with the device: tried again next frame
    if (pContext->GetData(rSlot.pBegin, &ullBegin, sizeof(ullBegin), uFlags) != S_OK ||
        pContext->GetData(rSlot.pEnd, &ullEnd, sizeof(ullEnd), uFlags) != S_OK)
        return;
    // Cleared before the checks below, so a discarded frame is not read again and the previous
    // figures stay.
    rSlot.bPending = false;
    // A disjoint frame (the clock changed) has no meaningful time.
    if (Disjoint.Disjoint || Disjoint.Frequency == 0 || ullEnd < ullBegin)
        return;
    // Multiplying first keeps the precision: 250000 ticks at 10000000 per second give 25000
    // microseconds.
    const UINT64 ullMicroseconds = (ullEnd - ullBegin) * 1000000ull / Disjoint.Frequency;
    m_uLastMicroseconds          = ullMicroseconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT)ullMicroseconds;
    m_uLastFrame                 = rSlot.uFrame;
}

void CGpuTimer::BeginFrame(ID3D11Device* pDevice, ID3D11DeviceContext* pContext, UINT uFrame)
{
    if (m_bRefused || !pDevice || !pContext)
        return;
    if (!m_aSlots[0].pDisjoint && !_Create(pDevice))
    {
        LogPrintf(LOG_WARN, "GPU frame time unavailable: the device makes no timestamp queries\n");
        Release();
        m_bRefused = true;
        return;
    }
    // This has to precede the ring walk, since EndFrame advances m_uNext.
    if (m_bOpen)
        EndFrame(pContext);

    // Oldest first, so the newest delivered frame is the one kept.
    for (UINT i = 0; i < RING_FRAMES; ++i)
    {
        // With m_uNext at 2 the order is 2, 0, 1.
        Slot& rSlot = m_aSlots[(m_uNext + i) % RING_FRAMES];
        if (rSlot.bPending)
            _Collect(pContext, rSlot);
    }

    // A frame the GPU has not delivered after three is given up: its
    // queries start over.
    Slot& rSlot    = m_aSlots[m_uNext];
    rSlot.bPending = false;
    rSlot.uFrame   = uFrame;
    pContext->Begin(rSlot.pDisjoint);
    // A timestamp query takes no Begin; End alone records the time.
    pContext->End(rSlot.pBegin);
    m_bOpen = true;
}

void CGpuTimer::EndFrame(ID3D11DeviceContext* pContext)
{
    if (!m_bOpen || !pContext)
        return;
    Slot& rSlot = m_aSlots[m_uNext];
    // The end stamp must fall inside the disjoint bracket, whose frequency holds only for stamps
    // taken within it.
    pContext->End(rSlot.pEnd);
    pContext->End(rSlot.pDisjoint);
    rSlot.bPending = true;
    m_uNext        = (m_uNext + 1) % RING_FRAMES;
    m_bOpen        = false;
}

void CGpuTimer::Release()
{
    for (Slot& rSlot : m_aSlots)
    {
        KO_RELEASE(rSlot.pDisjoint);
        KO_RELEASE(rSlot.pBegin);
        KO_RELEASE(rSlot.pEnd);
        rSlot.bPending = false;
    }
    m_uNext = 0;
    m_bOpen = false;
}

} // namespace ko_graph_dx11
