// The ring of constant-buffer windows: the choice of path, the draw-time
// commit, the release.
#include <cstring>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

namespace
{

// Registers 0 up to uUsed in whole units; 0 for a stage never written.
UINT WindowRegisters(UINT uUsed)
{
    return (uUsed + CConstantRing::UNIT_REGISTERS - 1) & ~(UINT)(CConstantRing::UNIT_REGISTERS - 1);
}

} // namespace

bool SendConstantWindows(ID3D11DeviceContext1* pContext, const ConstantWindows& rWindows)
{
    D3D11_MAPPED_SUBRESOURCE Mapped;
    Mapped.pData = nullptr;
    HRESULT hr   = pContext->Map(rWindows.pBuffer, 0, rWindows.eMap, 0, &Mapped);
    if (FAILED(hr) || !Mapped.pData)
        return false;
    // Registers never written stay out of the copy: like those of a
    // discarded whole buffer, they hold no defined value.
    float* pfWindow = reinterpret_cast<float*>(static_cast<BYTE*>(Mapped.pData) + rWindows.uHead);
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        if (rWindows.auRegisters[uStage])
            CopyRegisters(pfWindow, rWindows.apfRegisters[uStage], rWindows.auUsed[uStage]);
        pfWindow += (size_t)rWindows.auRegisters[uStage] * 4;
    }
    pContext->Unmap(rWindows.pBuffer, 0);

    UINT uFirst = rWindows.uHead / 16; // in registers, a multiple of 16
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        UINT uCount = rWindows.auRegisters[uStage];
        if (!uCount)
            continue;
        if (uStage == SHADER_STAGE_VERTEX)
            pContext->VSSetConstantBuffers1(0, 1, &rWindows.pBuffer, &uFirst, &uCount);
        else
            pContext->PSSetConstantBuffers1(0, 1, &rWindows.pBuffer, &uFirst, &uCount);
        uFirst += uCount;
    }
    return true;
}

void CRenderDeviceD3D11::_ChooseConstantPath()
{
    CConstantRing& rRing = m_ShaderConstants.m_Ring;
    KO_RELEASE(rRing.m_pContext1);
    m_uDirtyStates |= DIRTY_CONSTANTS; // whichever path is chosen sends what it holds
    if (!m_pD3DDevice || !m_pD3DImmediateContext || !m_Options.bConstantRing)
        return;

    // A Direct3D 11.0 runtime does not know the options query and fails it.
    D3D11_FEATURE_DATA_D3D11_OPTIONS Options = {};
    HRESULT hr = m_pD3DDevice->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &Options, sizeof(Options));
    if (FAILED(hr) || !Options.ConstantBufferOffsetting || !Options.MapNoOverwriteOnDynamicConstantBuffer)
        return;

    ID3D11DeviceContext1* pContext1 = nullptr;
    hr = m_pD3DImmediateContext->QueryInterface(__uuidof(ID3D11DeviceContext1), (void**)&pContext1);
    if (FAILED(hr) || !pContext1)
        return;
    rRing.m_pContext1 = pContext1;
}

bool CRenderDeviceD3D11::_CommitConstantRing()
{
    CConstantRing& rRing = m_ShaderConstants.m_Ring;

    // A stage gets a window after writes, or when its last one is no longer
    // bound (the context was cleared, the ring given back).
    UINT auRegisters[SHADER_STAGE_COUNT];
    UINT uBytes = 0;
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        bool bSend = rRing.m_bWritten[uStage] || !rRing.m_bBound[uStage];
        auRegisters[uStage] = bSend ? WindowRegisters(rRing.m_uUsed[uStage]) : 0;
        uBytes += auRegisters[uStage] * 16;
    }
    if (!uBytes)
        return true;

    if (!rRing.m_pBuffer)
    {
        D3D11_BUFFER_DESC Desc;
        Desc.ByteWidth           = CConstantRing::RING_BYTES;
        Desc.Usage               = D3D11_USAGE_DYNAMIC;
        Desc.BindFlags           = D3D11_BIND_CONSTANT_BUFFER;
        Desc.CPUAccessFlags      = D3D11_CPU_ACCESS_WRITE;
        Desc.MiscFlags           = 0;
        Desc.StructureByteStride = 0;
        if (FAILED(m_pD3DDevice->CreateBuffer(&Desc, nullptr, &rRing.m_pBuffer)) || !rRing.m_pBuffer)
        {
            rRing.m_pBuffer = nullptr;
            return false; // the stages stay pending; the next draw tries again
        }
        SetDebugName(rRing.m_pBuffer, "constant ring");
        ++m_Stats.m_Frame.uBuffersCreated;
        rRing.m_uHead = CConstantRing::RING_BYTES; // a new buffer starts with a discard
    }

    // Both windows of a draw (at most 12 KB) fit the ring; when they do not fit
    // behind the head, the ring wraps and the discard gives fresh memory. The
    // windows still bound lose their contents with it, so every stage that
    // has registers goes out again.
    UINT      uHead = rRing.m_uHead;
    D3D11_MAP eMap  = D3D11_MAP_WRITE_NO_OVERWRITE;
    if (uHead > CConstantRing::RING_BYTES - uBytes)
    {
        uHead  = 0;
        eMap   = D3D11_MAP_WRITE_DISCARD;
        uBytes = 0;
        for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
        {
            auRegisters[uStage] = WindowRegisters(rRing.m_uUsed[uStage]);
            uBytes += auRegisters[uStage] * 16;
        }
    }
    ConstantWindows Windows;
    Windows.pBuffer = rRing.m_pBuffer;
    Windows.eMap    = eMap;
    Windows.uHead   = uHead;
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        Windows.auRegisters[uStage]  = auRegisters[uStage];
        Windows.auUsed[uStage]       = auRegisters[uStage] ? rRing.m_uUsed[uStage] : 0;
        Windows.apfRegisters[uStage] = rRing.Shadow(uStage);
    }
    // On the threaded path the registers are copied into the command stream
    // and the thread makes the same calls.
    bool bSent = m_pSubmit ? m_pSubmit->RecordConstantWindows(Windows)
                           : SendConstantWindows(rRing.m_pContext1, Windows);
    if (!bSent)
        return false; // nothing bound or advanced; the next draw tries again
    ++m_Stats.m_Frame.uConstantMaps;
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        if (!auRegisters[uStage])
            continue;
        rRing.m_bWritten[uStage] = false;
        rRing.m_bBound[uStage]   = true;
    }
    rRing.m_uHead = uHead + uBytes;
    return true;
}

void CRenderDeviceD3D11::_ReleaseConstantRing()
{
    CConstantRing& rRing = m_ShaderConstants.m_Ring;
    if (rRing.m_pBuffer)
        ++m_Stats.m_Frame.uBuffersReleased;
    KO_RELEASE(rRing.m_pBuffer);
    rRing.m_uHead = CConstantRing::RING_BYTES;
    for (bool& rbBound : rRing.m_bBound)
        rbBound = false;
    m_uDirtyStates |= DIRTY_CONSTANTS; // the registers go out again with the next draw
}

} // namespace ko_graph_dx11
