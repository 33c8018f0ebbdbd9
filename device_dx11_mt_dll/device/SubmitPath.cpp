// The choice between the two submission paths, and what the threaded one
// adds to frames: Presents on the thread, their results one frame later,
// and the pacing of the host's thread against the thread.
#include <cstring>
#include <new>

#include "device/RenderDeviceD3D11.h"
#include "platform/Platform.h"

namespace ko_graph_dx11
{

namespace
{

enum
{
    FRAME_WAIT_MS = 2000, // longest wait for the GPU at the start of a frame
};

} // namespace

// With the setting off (KO_DX11_SUBMIT_THREAD=0, or one logical processor)
// the caller's thread keeps every call.
void CRenderDeviceD3D11::_ChooseSubmitPath()
{
    if (m_pSubmit || !m_pD3DImmediateContext || !m_Options.bSubmitThread)
        return;
    CRecordingContext* pSubmit = new (std::nothrow) CRecordingContext(m_pD3DImmediateContext);
    if (!pSubmit)
        return;
    if (!pSubmit->Start())
    {
        pSubmit->Release(); // no thread: the caller's thread keeps the calls
        return;
    }
    m_pD3DImmediateContext->Release();
    m_pD3DImmediateContext = pSubmit;
    m_pSubmit              = pSubmit;
}

void CRenderDeviceD3D11::_SyncSubmission()
{
    if (m_pSubmit)
        m_pSubmit->Synchronise();
}

ID3D11DeviceContext* CRenderDeviceD3D11::_DirectContext()
{
    return m_pSubmit ? m_pSubmit->DirectContext() : m_pD3DImmediateContext;
}

void CRenderDeviceD3D11::_TakePresentResults(bool bEnding)
{
    UINT uDone = m_uPresentsDone.load(std::memory_order_acquire);
    if (uDone - m_uPresentsTaken > PRESENT_RESULTS)
        m_uPresentsTaken = uDone - PRESENT_RESULTS; // the oldest were written over
    while (m_uPresentsTaken != uDone)
    {
        PresentResult Result = m_aPresentResults[m_uPresentsTaken % PRESENT_RESULTS];
        ++m_uPresentsTaken;
        // Its frame's figures: still the frame being drawn before BeginFrame
        // ends it, the last one after.
        const RenderDeviceStatsDX& rFigures =
            Result.uFrame == m_Stats.m_Frame.uFrame ? m_Stats.m_Frame : m_Stats.m_Last;
        if (bEnding && Result.hr == DXGI_ERROR_DEVICE_RESET)
            continue;
        _OnPresentResult(Result.hr, rFigures);
    }
}

// The thread waits for the GPU as BeginFrame does on the direct path (the
// query ended two frames ago, at most 2000 ms) and ends the query again; the
// host's thread waits only for the thread to have begun the frame before
// last, so neither runs more than two frames ahead.
void CRenderDeviceD3D11::_PaceSubmission(UINT uQuery)
{
    CSubmitQueue& rQueue = m_pSubmit->Queue();
    ID3D11Query*  pQuery = m_pQueryPerf[uQuery];
    pQuery->AddRef();
    rQueue.Emit([pQuery](SubmitTarget& rTarget) {
        if (!rTarget.pContext)
        {
            pQuery->Release();
            return;
        }
        const DWORD dwStart = Platform().pfnTimeGetTime();
        HRESULT     hr      = S_OK;
        UINT        uData   = 0;
        do
        {
            if (Platform().pfnTimeGetTime() - dwStart > FRAME_WAIT_MS)
                break;
            hr = rTarget.pContext->GetData(pQuery, &uData, sizeof(uData), 0);
        } while (hr == S_FALSE);
        rTarget.pContext->End(pQuery);
        pQuery->Release();
    });
    rQueue.Flush();
    const DWORD dwStart = Platform().pfnTimeGetTime();
    rQueue.WaitFor(m_auFrameSubmitted[uQuery]);
    m_auFrameSubmitted[uQuery] = rQueue.Submitted();
    m_Stats.m_Frame.uWaitMilliseconds = Platform().pfnTimeGetTime() - dwStart;
}

} // namespace ko_graph_dx11
