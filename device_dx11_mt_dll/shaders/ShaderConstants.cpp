// Float4 constant registers written into per-stage dynamic constant buffers,
// or into the shadow of the ring (ConstantRing.cpp).
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{


void CRenderDeviceD3D11::SetVertexShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount)
{
    m_ThreadCheck.Check("SetVertexShaderConstantF");
    _SetShaderConstantF(SHADER_STAGE_VERTEX, uStartRegister, pfData, uCount);
}

void CRenderDeviceD3D11::SetPixelShaderConstantF(UINT uStartRegister, const float* pfData, UINT uCount)
{
    m_ThreadCheck.Check("SetPixelShaderConstantF");
    _SetShaderConstantF(SHADER_STAGE_PIXEL, uStartRegister, pfData, uCount);
}

void CRenderDeviceD3D11::_SetShaderConstantF(UINT uStage, UINT uStartRegister, const float* pfData, UINT uCount)
{
    CShaderConstantGroup& rGroup = m_ShaderConstants;

    // The sum is taken in 64 bits so a start near 2^32 cannot wrap into range.
    if ((unsigned long long)uStartRegister + uCount > rGroup.m_uCapacity[uStage])
        return;
    if (uCount && !pfData)
        return;

    CConstantRing& rRing = rGroup.m_Ring;
    if (rRing.m_pContext1)
    {
        if (!uCount)
            return;
        CopyRegisters(rRing.Shadow(uStage) + (size_t)uStartRegister * 4, pfData, uCount);
        m_Stats.m_Frame.uConstantBytes += uCount * 16;
        rRing.m_bWritten[uStage] = true;
        m_uDirtyStates |= DIRTY_CONSTANTS;
        if (uStartRegister + uCount > rRing.m_uUsed[uStage])
            rRing.m_uUsed[uStage] = uStartRegister + uCount;
        return;
    }

    if (!rGroup.m_pMapped[uStage])
    {
        if (!m_pD3DImmediateContext)
            return;
        if (!rGroup.m_pBuffer[uStage])
        {
            if (!m_pD3DDevice)
                return;
            D3D11_BUFFER_DESC Desc;
            Desc.ByteWidth           = rGroup.m_uCapacity[uStage] * 16;
            Desc.Usage               = D3D11_USAGE_DYNAMIC;
            Desc.BindFlags           = D3D11_BIND_CONSTANT_BUFFER;
            Desc.CPUAccessFlags      = D3D11_CPU_ACCESS_WRITE;
            Desc.MiscFlags           = 0;
            Desc.StructureByteStride = 0;
            ID3D11Buffer* pBuffer = nullptr;
            if (FAILED(m_pD3DDevice->CreateBuffer(&Desc, nullptr, &pBuffer)) || !pBuffer)
                return; // the next write tries again
            rGroup.m_pBuffer[uStage] = pBuffer;
            SetDebugName(pBuffer, "%s constants", uStage == SHADER_STAGE_VERTEX ? "vertex" : "pixel");
            ++m_Stats.m_Frame.uBuffersCreated;
        }
        // Discard hands out fresh memory, so the GPU may still read the
        // contents of the previous draw without a stall.
        D3D11_MAPPED_SUBRESOURCE Mapped;
        Mapped.pData = nullptr;
        HRESULT hr = m_pD3DImmediateContext->Map(rGroup.m_pBuffer[uStage], 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped);
        if (FAILED(hr) || !Mapped.pData)
            return; // the write is dropped; the next one maps again
        rGroup.m_pMapped[uStage] = static_cast<float*>(Mapped.pData);
        ++m_Stats.m_Frame.uConstantMaps;
    }

    CopyRegisters(rGroup.m_pMapped[uStage] + (size_t)uStartRegister * 4, pfData, uCount);
    m_Stats.m_Frame.uConstantBytes += uCount * 16;
    m_uDirtyStates |= DIRTY_CONSTANTS; // the mapped buffer waits for the draw's unmap
}

bool CRenderDeviceD3D11::_CommitShaderConstants()
{
    CShaderConstantGroup& rGroup = m_ShaderConstants;
    if (rGroup.m_Ring.m_pContext1)
        return _CommitConstantRing();
    if (!m_pD3DImmediateContext)
        return false;

    // A buffer goes back to slot 0 whenever it is not the one bound, mapped
    // or not: after the bindings were forgotten (an evaluation, a cleared
    // context) a draw without writes must read the same registers as the ring's.
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        ID3D11Buffer* pBuffer = rGroup.m_pBuffer[uStage];
        if (rGroup.m_pMapped[uStage])
        {
            m_pD3DImmediateContext->Unmap(pBuffer, 0);
            rGroup.m_pMapped[uStage] = nullptr;
        }
        if (!pBuffer || pBuffer == rGroup.m_pBound[uStage])
            continue;
        rGroup.m_pBound[uStage] = pBuffer;
        if (uStage == SHADER_STAGE_VERTEX)
            m_pD3DImmediateContext->VSSetConstantBuffers(0, 1, &pBuffer);
        else
            m_pD3DImmediateContext->PSSetConstantBuffers(0, 1, &pBuffer);
    }
    return true;
}

void CRenderDeviceD3D11::_ReleaseShaderConstants()
{
    CShaderConstantGroup& rGroup = m_ShaderConstants;
    for (UINT uStage = 0; uStage < SHADER_STAGE_COUNT; ++uStage)
    {
        if (rGroup.m_pMapped[uStage] && m_pD3DImmediateContext)
            m_pD3DImmediateContext->Unmap(rGroup.m_pBuffer[uStage], 0);
        rGroup.m_pMapped[uStage] = nullptr;
        rGroup.m_pBound[uStage]  = nullptr;
        if (rGroup.m_pBuffer[uStage])
            ++m_Stats.m_Frame.uBuffersReleased;
        KO_RELEASE(rGroup.m_pBuffer[uStage]);
    }
    _ReleaseConstantRing();
}

} // namespace ko_graph_dx11
