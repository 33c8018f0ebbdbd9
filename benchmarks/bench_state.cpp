// Cost of the state setters and of the draw-time commits, on a Direct3D
// device that does nothing: what is measured is the render device's own work.
//
//     bench_state.exe [iterations]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "IdleContext.h"
#include "fakes/FakeD3D11Device.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using namespace ko_graph_dx11; // the host's state numbers

namespace
{

LARGE_INTEGER s_Frequency;

double Seconds(const LARGE_INTEGER& rStart)
{
    LARGE_INTEGER End;
    QueryPerformanceCounter(&End);
    return (double)(End.QuadPart - rStart.QuadPart) / (double)s_Frequency.QuadPart;
}

void Report(const char* pszWhat, double dSeconds, double dCalls)
{
    printf("%-58s %8.1f ns\n", pszWhat, dSeconds * 1e9 / dCalls);
}

// The draw-time entry of every draw, with the topology already set.
void Commit(CRenderDeviceD3D11& rDevice)
{
    rDevice._CommitDrawState(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

// The rasterizer group's commit with its cache holding about uEntries
// entries (the defaults' and depth biases from 1 up). The setter call is
// included in each figure.
//   hit, 8 spread: each draw sets one of 8 cached biases spread evenly over
//     the cache, the last one appended among them (a linear search's worst);
//   hit, all in turn: each draw sets the next cached bias at an odd stride,
//     so the draws walk the whole cache (what memory adds at that size);
//   miss: each draw sets a bias never seen, so the commit searches, appends
//     and makes an object; timed in batches of 8 from a cache refilled to
//     uEntries - 8 entries, so the storage never grows inside a batch (it
//     grows once per doubling, a copy of what it holds).
void CommitAtCacheSize(CRenderDeviceD3D11& rDevice, UINT uEntries, long nIterations)
{
    CRenderDeviceDX* pHost = &rDevice;
    auto Refill = [&](UINT uCount) {
        rDevice._ReleaseStateCaches();
        rDevice._SetDefaultStates();
        Commit(rDevice);
        for (UINT u = 1; u < uCount; ++u)
        {
            pHost->SetRenderState(RS_DEPTH_BIAS, u);
            Commit(rDevice);
        }
    };
    char szWhat[80];
    LARGE_INTEGER Start;

    Refill(uEntries);
    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetRenderState(RS_DEPTH_BIAS, uEntries - 1 - (UINT)(i & 7) * (uEntries / 8));
        Commit(rDevice);
    }
    sprintf(szWhat, "commit, rasterizer dirty, hit, 8 spread, %u entries", uEntries);
    Report(szWhat, Seconds(Start), (double)nIterations);

    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetRenderState(RS_DEPTH_BIAS, (UINT)(i * 97) % uEntries);
        Commit(rDevice);
    }
    sprintf(szWhat, "commit, rasterizer dirty, hit, all in turn, %u entries", uEntries);
    Report(szWhat, Seconds(Start), (double)nIterations);

    const UINT uBatch   = 8;
    const UINT uBatches = 256;
    double     dSeconds = 0;
    for (UINT b = 0; b < uBatches; ++b)
    {
        Refill(uEntries - uBatch);
        QueryPerformanceCounter(&Start);
        for (UINT i = 0; i < uBatch; ++i)
        {
            pHost->SetRenderState(RS_DEPTH_BIAS, uEntries + i);
            Commit(rDevice);
        }
        dSeconds += Seconds(Start);
    }
    sprintf(szWhat, "commit, rasterizer dirty, miss, %u entries", uEntries);
    Report(szWhat, dSeconds, (double)uBatch * uBatches);
}

} // namespace

int main(int argc, char** argv)
{
    long nIterations = argc > 1 ? atol(argv[1]) : 2000000;
    if (nIterations <= 0)
        nIterations = 2000000;
    QueryPerformanceFrequency(&s_Frequency);

    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    ko_bench::CIdleContext* pContext = new ko_bench::CIdleContext(pFake);
    CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
    pDevice->m_pD3DDevice = pFake;
    pDevice->m_pD3DImmediateContext = pContext;
    pDevice->m_Caps.uMaxAnisotropy = 16;
    pDevice->_SetDefaultStates();
    Commit(*pDevice);
    CRenderDeviceDX* pHost = pDevice; // the host calls through the interface
    LARGE_INTEGER Start;

    // The loop and a call through the interface, for scale.
    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
        pHost->NoOperation();
    Report("empty interface call (slot 46), per call", Seconds(Start), (double)nIterations);

    // Setters, a mix of groups and values as a frame would set them.
    static const UINT s_auRenderStates[][2] = {{RS_BLEND_ENABLE, 1}, {RS_SRC_BLEND, 5}, {RS_DEST_BLEND, 6}, {RS_CULL_MODE, 2}, {RS_DEPTH_BIAS, 4}, {RS_DEPTH_FUNC, 4}, {RS_STENCIL_REF, 3}, {RS_COLOR_WRITE_MASK, 15}};
    static_assert(sizeof(s_auRenderStates) / sizeof(s_auRenderStates[0]) == 8, "the loop masks with 7");
    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        const UINT* puState = s_auRenderStates[i & 7];
        pHost->SetRenderState(puState[0], puState[1] + (UINT)(i & 1));
    }
    Report("SetRenderState, per call", Seconds(Start), (double)nIterations);

    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
        pHost->SetSamplerState((UINT)i & 15, (UINT)(i >> 4) & 7, 1 + (UINT)(i & 1));
    Report("SetSamplerState, per call", Seconds(Start), (double)nIterations);

    // A warm cache of the size a game uses: a few tens of entries per group.
    pDevice->_SetDefaultStates();
    for (UINT u = 0; u < 24; ++u)
    {
        pHost->SetRenderState(RS_DEPTH_BIAS, u);      // rasterizer
        pHost->SetRenderState(RS_SRC_BLEND, 2 + u % 10); // blend
        pHost->SetRenderState(RS_DEPTH_FUNC, 1 + u % 8);   // depth
        pHost->SetSamplerState(u & 15, SS_ADDRESS_U, 1 + u % 5);
        Commit(*pDevice);
    }
    pDevice->_SetDefaultStates();
    Commit(*pDevice);

    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
        Commit(*pDevice);
    Report("commit, nothing dirty", Seconds(Start), (double)nIterations);

    // One dirty group per draw, alternating between two cached entries: key,
    // search and bind. The setter call is included; it is measured above.
    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetRenderState(RS_SRC_BLEND, 2 + (UINT)(i & 1) * 3);
        Commit(*pDevice);
    }
    Report("commit, blend dirty (+1 setter)", Seconds(Start), (double)nIterations);

    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetRenderState(RS_DEPTH_BIAS, (UINT)(i & 1) * 23);
        Commit(*pDevice);
    }
    Report("commit, rasterizer dirty, entry far down the cache (+1 setter)", Seconds(Start), (double)nIterations);

    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetRenderState(RS_STENCIL_REF, (UINT)(i & 1));
        Commit(*pDevice);
    }
    Report("commit, stencil reference dirty (+1 setter)", Seconds(Start), (double)nIterations);

    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetSamplerState(3, SS_ADDRESS_U, 1 + (UINT)(i & 1) * 2);
        Commit(*pDevice);
    }
    Report("commit, one sampler slot dirty (+1 setter)", Seconds(Start), (double)nIterations);

    // Dirty but unchanged: a state set to the value it had.
    QueryPerformanceCounter(&Start);
    for (long i = 0; i < nIterations; ++i)
    {
        pHost->SetRenderState(RS_SRC_BLEND, 2);
        Commit(*pDevice);
    }
    Report("commit, blend dirty but unchanged (+1 setter)", Seconds(Start), (double)nIterations);

    // A frame: 2000 draws, between draws a few states of a few groups change.
    const long nDraws = 2000;
    long nFrames = nIterations / nDraws > 0 ? nIterations / nDraws : 1;
    UINT uSetterCalls = 0;
    QueryPerformanceCounter(&Start);
    for (long nFrame = 0; nFrame < nFrames; ++nFrame)
    {
        for (long nDraw = 0; nDraw < nDraws; ++nDraw)
        {
            UINT uMaterial = (UINT)(nDraw * 7 + nFrame) % 12;
            if (nDraw % 3 == 0) // material change: blend and one sampler
            {
                pHost->SetRenderState(RS_BLEND_ENABLE, uMaterial & 1);
                pHost->SetRenderState(RS_SRC_BLEND, uMaterial & 1 ? 5 : 2);
                pHost->SetRenderState(RS_DEST_BLEND, uMaterial & 1 ? 6 : 1);
                pHost->SetSamplerState(0, SS_ADDRESS_U, 1 + uMaterial % 3);
                uSetterCalls += 4;
            }
            if (nDraw % 5 == 0) // a decal pass: depth bias and depth writes
            {
                pHost->SetRenderState(RS_DEPTH_BIAS, uMaterial % 4);
                pHost->SetRenderState(RS_DEPTH_WRITE, uMaterial & 2);
                uSetterCalls += 2;
            }
            Commit(*pDevice);
        }
    }
    double dFrame = Seconds(Start);
    printf("%-58s %8.1f ns (%.1f setter calls per draw included)\n", "frame of 2000 draws, per draw commit",
           dFrame * 1e9 / ((double)nFrames * nDraws), (double)uSetterCalls / ((double)nFrames * nDraws));
    printf("cache entries: blend %u, rasterizer %u, depth-stencil %u, sampler %u\n",
           pDevice->m_BlendGroup.m_Cache.m_uCount, pDevice->m_RasterGroup.m_Cache.m_uCount,
           pDevice->m_DepthGroup.m_Cache.m_uCount, pDevice->m_SamplerGroup.m_Cache.m_uCount);

    // A lookup should cost the same at any cache size.
    for (UINT uEntries : {16u, 256u, 4096u})
        CommitAtCacheSize(*pDevice, uEntries, nIterations / 4);

    pDevice->_ReleaseStateObjects();
    pDevice->m_pD3DDevice = nullptr;
    pDevice->m_pD3DImmediateContext = nullptr;
    delete pDevice;
    pContext->Release();
    pFake->Release();
    return 0;
}
