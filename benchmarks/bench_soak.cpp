// The long run: frames on a window device of Wine's real Direct3D, made as
// a host makes it (CreateRenderDeviceDX), with the work of harness/SoakLoop.h
// (objects created and released every frame, DLSS on the reference core
// every frame, a resize every 100 frames, the window side made again every
// 500). Prints the process's private bytes, its handle count and the
// references on the Direct3D device (its live objects) every 1,000 frames,
// and their growth after the first sample.
//
//     bench_soak.exe [frames (10000)] [sample every (1000)]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "dlss/NGXCore.h"
#include "dlss/NGXReferenceCore.h"
#include "harness/SoakLoop.h"
#include "harness/TestWindow.h"

using namespace ko_graph_dx11;

int main(int argc, char** argv)
{
    const UINT uFrames = argc > 1 ? (UINT)atoi(argv[1]) : 10000;
    const UINT uEvery  = argc > 2 ? (UINT)atoi(argv[2]) : 1000;

    CNGXReferenceCore Core;
    CNGXCoreOverride  Override(&Core);
    CRenderDeviceD3D11* pDevice = static_cast<CRenderDeviceD3D11*>(CreateRenderDeviceDX());
    if (!pDevice || !pDevice->Init())
    {
        printf("bench_soak: no render device\n");
        return 1;
    }
    int nResult = 0;
    {
        ko_test::CTestWindow Window(64, 64, true);
        ko_test::CSoak       Soak(pDevice, Window);
        std::vector<ko_test::SoakSample> Samples;
        Samples.push_back(ko_test::TakeSoakSample(0, pDevice->m_pD3DDevice));
        const DWORD dwStart = GetTickCount();
        if (!Soak.Start() || !Soak.Run(uFrames, uEvery, Samples))
        {
            printf("bench_soak: frame %u: %s failed\n", Soak.m_uFrame, Soak.m_pszFailed ? Soak.m_pszFailed : "?");
            nResult = 1;
        }
        const DWORD dwTime = GetTickCount() - dwStart;
        printf("%8s %14s %8s %12s\n", "frame", "private bytes", "handles", "device refs");
        for (const ko_test::SoakSample& r : Samples)
            printf("%8u %14llu %8lu %12lu\n", r.uFrame, (unsigned long long)r.uPrivateBytes, r.dwHandles,
                   r.uDeviceRefs);
        if (Samples.size() > 2)
        {
            const ko_test::SoakSample& rFirst = Samples[1];
            const ko_test::SoakSample& rLast  = Samples.back();
            printf("growth from frame %u to %u: private bytes %+lld, handles %+ld, device refs %+ld\n", rFirst.uFrame,
                   rLast.uFrame, (long long)rLast.uPrivateBytes - (long long)rFirst.uPrivateBytes,
                   (long)rLast.dwHandles - (long)rFirst.dwHandles, (long)rLast.uDeviceRefs - (long)rFirst.uDeviceRefs);
        }
        printf("%u frames in %lu ms (%.2f ms a frame)\n", Soak.m_uFrame, dwTime,
               Soak.m_uFrame ? (double)dwTime / Soak.m_uFrame : 0.0);
        Soak.Stop();
    }
    pDevice->UnInit();
    DestroyRenderDeviceDX(pDevice);
    return nResult;
}
