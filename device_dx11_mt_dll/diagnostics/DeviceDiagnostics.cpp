// What the device tells a developer beyond its log lines: the debug layer's
// messages, the references left on the Direct3D device at UnInit, the
// overlay's figures, and the interfaces these need, taken once with the
// context.
#include <d3d11_1.h>
#include <d3d11sdklayers.h>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "diagnostics/EventMarkers.h"
#include "platform/Platform.h"

namespace ko_graph_dx11
{

namespace
{

enum
{
    INFO_QUEUE_PER_KIND  = 3,    // lines of one message ID per frame
    INFO_QUEUE_KINDS     = 32,   // distinct IDs logged per frame
    INFO_QUEUE_MESSAGE   = 2048, // bytes of the longest message copied
};

const char* SeverityName(D3D11_MESSAGE_SEVERITY eSeverity)
{
    switch (eSeverity)
    {
    case D3D11_MESSAGE_SEVERITY_CORRUPTION: return "CORRUPTION";
    case D3D11_MESSAGE_SEVERITY_ERROR:      return "ERROR";
    case D3D11_MESSAGE_SEVERITY_WARNING:    return "WARNING";
    case D3D11_MESSAGE_SEVERITY_INFO:       return "INFO";
    default:                                return "MESSAGE";
    }
}

int SeverityLevel(D3D11_MESSAGE_SEVERITY eSeverity)
{
    switch (eSeverity)
    {
    case D3D11_MESSAGE_SEVERITY_CORRUPTION:
    case D3D11_MESSAGE_SEVERITY_ERROR:      return LOG_ERROR;
    case D3D11_MESSAGE_SEVERITY_WARNING:    return LOG_WARN;
    default:                                return LOG_INFO;
    }
}

} // namespace

void CRenderDeviceD3D11::_AttachContext()
{
    _ChooseConstantPath();
    KO_RELEASE(m_pAnnotation);
    KO_RELEASE(m_pInfoQueue);
    if (!m_pD3DDevice || !m_pD3DImmediateContext)
        return;

    // Direct3D 11.1 runtimes (and Wine) offer it; a 11.0 one does not.
    if (FAILED(m_pD3DImmediateContext->QueryInterface(__uuidof(ID3DUserDefinedAnnotation),
                                                      (void**)&m_pAnnotation)))
        m_pAnnotation = nullptr;

    if (!m_Options.bDebugLayer)
        return;
    if (FAILED(m_pD3DDevice->QueryInterface(__uuidof(ID3D11InfoQueue), (void**)&m_pInfoQueue)) || !m_pInfoQueue)
    {
        m_pInfoQueue = nullptr;
        LogPrintf(LOG_WARN, "Direct3D debug layer unavailable (the device has no info queue): its messages are "
                            "not logged\n");
        return;
    }
    // Whatever an earlier user of the device left is not this device's.
    m_pInfoQueue->ClearStoredMessages();
    LogPrintf(LOG_INFO, "Direct3D debug layer on: its messages are copied to the log after each frame\n");
}

void CRenderDeviceD3D11::_ReleaseDiagnostics()
{
    if (m_pInfoQueue)
        _CopyInfoQueue(); // what the shutdown itself raised
    KO_RELEASE(m_pInfoQueue);
    KO_RELEASE(m_pAnnotation);
}

void CRenderDeviceD3D11::_CopyInfoQueue()
{
    if (!m_pInfoQueue)
        return;
    struct Kind
    {
        D3D11_MESSAGE_ID eID;
        UINT             uLines;
    } aKinds[INFO_QUEUE_KINDS];
    UINT uKinds      = 0;
    UINT uSuppressed = 0;
    // 8-byte aligned: the message record starts with an enum and pointers.
    UINT64 aullMessage[INFO_QUEUE_MESSAGE / sizeof(UINT64)];

    const UINT64 ullCount = m_pInfoQueue->GetNumStoredMessagesAllowedByRetrievalFilter();
    for (UINT64 i = 0; i < ullCount; ++i)
    {
        SIZE_T uBytes = 0;
        if (FAILED(m_pInfoQueue->GetMessage(i, nullptr, &uBytes)) || uBytes > sizeof(aullMessage) ||
            uBytes < sizeof(D3D11_MESSAGE))
        {
            ++uSuppressed;
            continue;
        }
        D3D11_MESSAGE* pMessage = reinterpret_cast<D3D11_MESSAGE*>(aullMessage);
        if (FAILED(m_pInfoQueue->GetMessage(i, pMessage, &uBytes)))
        {
            ++uSuppressed;
            continue;
        }
        UINT k = 0;
        while (k < uKinds && aKinds[k].eID != pMessage->ID)
            ++k;
        if (k == uKinds)
        {
            if (uKinds == INFO_QUEUE_KINDS)
            {
                ++uSuppressed;
                continue;
            }
            aKinds[uKinds++] = {pMessage->ID, 0};
        }
        if (aKinds[k].uLines == INFO_QUEUE_PER_KIND)
        {
            ++uSuppressed;
            continue;
        }
        ++aKinds[k].uLines;
        // The length counts the description's NUL.
        int nLength = pMessage->pDescription ? (int)pMessage->DescriptionByteLength : 0;
        if (nLength > 0 && pMessage->pDescription[nLength - 1] == 0)
            --nLength;
        LogPrintf(SeverityLevel(pMessage->Severity), "Direct3D %s #%d: %.*s\n", SeverityName(pMessage->Severity),
                  (int)pMessage->ID, nLength, pMessage->pDescription ? pMessage->pDescription : "");
    }
    if (uSuppressed)
        LogPrintf(LOG_WARN, "Direct3D: %u more messages of this frame not logged\n", uSuppressed);
    m_pInfoQueue->ClearStoredMessages();
}

void CRenderDeviceD3D11::_ReportLeaks()
{
    if (!m_pD3DDevice)
        return;
    m_pD3DDevice->AddRef();
    const ULONG uRefs   = m_pD3DDevice->Release();
    const ULONG uOthers = uRefs > 1 ? uRefs - 1 : 0; // the device's own reference is not a leak
    LogPrintf(uOthers ? LOG_WARN : LOG_INFO,
              "UnInit: %lu references held on the Direct3D device by others; still in the tables: %u textures, "
              "%u vertex buffers, %u index buffers, %u vertex shaders, %u pixel shaders, %u vertex declarations\n",
              uOthers, (UINT)m_TextureMap.size(), (UINT)m_VertexBufferMap.size(), (UINT)m_IndexBufferMap.size(),
              (UINT)m_VertexShaderMap.size(), (UINT)m_PixelShaderMap.size(), (UINT)m_VertexDeclMap.size());
}

void CRenderDeviceD3D11::_DrawOverlay()
{
    const PlatformFunctions& rPlatform = Platform();
    LARGE_INTEGER            Now       = {};
    rPlatform.pfnQueryPerformanceCounter(&Now);
    if (!m_llOverlayFrequency)
    {
        LARGE_INTEGER Frequency = {};
        rPlatform.pfnQueryPerformanceFrequency(&Frequency);
        m_llOverlayFrequency = Frequency.QuadPart > 0 ? Frequency.QuadPart : 1;
    }
    const LONGLONG llTicks = m_llLastEndFrame ? Now.QuadPart - m_llLastEndFrame : 0;
    m_llLastEndFrame       = Now.QuadPart;

    const RenderDeviceStatsDX& r = m_Stats.m_Frame; // this frame, all its draws made
    OverlayFigures Figures;
    Figures.uParts           = m_Options.uHud;
    Figures.fFrameMs         = (float)((double)llTicks * 1000.0 / (double)m_llOverlayFrequency);
    Figures.uGpuMicroseconds = m_GpuTimer.m_uLastMicroseconds;
    Figures.uGpuFrame        = m_GpuTimer.m_uLastFrame;
    Figures.uDraws = r.uDrawPrimitive + r.uDrawIndexedPrimitive + r.uDrawPrimitiveInstanced +
                     r.uDrawIndexedPrimitiveInstanced;
    Figures.auStateBinds[0] = r.uBlendStateBinds;
    Figures.auStateBinds[1] = r.uRasterStateBinds;
    Figures.auStateBinds[2] = r.uDepthStateBinds;
    Figures.auStateBinds[3] = r.uSamplerStateBinds;
    Figures.uStatesCreated  = r.uBlendStatesCreated + r.uRasterStatesCreated + r.uDepthStatesCreated +
                              r.uSamplerStatesCreated;

    // On the threaded path the thread catches up first: the overlay draws on
    // the real context, between the frame's commands and its Present.
    CDeviceEvent Event(m_pAnnotation, L"Overlay");
    if (m_Overlay.Draw(m_pD3DDevice, _DirectContext(), m_pRenderTargetView, m_SwapChainDesc.BufferDesc.Width,
                       m_SwapChainDesc.BufferDesc.Height, Figures))
        _ResetBindings(); // as after DLSS: whatever the device believes bound is bound again
}

void CRenderDeviceD3D11::_BeginGpuFrame()
{
    if (!m_Options.MeasuresGpuTime())
        return;
    m_GpuTimer.BeginFrame(m_pD3DDevice, _DirectContext(), m_Stats.m_Frame.uFrame);
    m_Stats.m_Frame.uGpuMicroseconds = m_GpuTimer.m_uLastMicroseconds;
    m_Stats.m_Frame.uGpuFrame        = m_GpuTimer.m_uLastFrame;
}

} // namespace ko_graph_dx11
