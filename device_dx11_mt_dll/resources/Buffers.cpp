// Vertex and index buffers: creation by ID, lock and unlock with discard,
// and their binding to the input assembler.
#include <utility>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

namespace
{

// A static buffer (usage without USAGE_DYNAMIC) is immutable and takes the
// host's data; a dynamic one is written through lock and unlock only.
const D3D11_SUBRESOURCE_DATA* DescribeBuffer(INT dataSize, UINT uUsage, UINT uBindFlags, const void* pInitData,
                                             D3D11_BUFFER_DESC& rDesc, D3D11_SUBRESOURCE_DATA& rData)
{
    bool bDynamic = (uUsage & USAGE_DYNAMIC) != 0;
    rDesc.ByteWidth           = (UINT)dataSize;
    rDesc.Usage               = bDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
    rDesc.BindFlags           = uBindFlags;
    rDesc.CPUAccessFlags      = bDynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    rDesc.MiscFlags           = 0;
    rDesc.StructureByteStride = 0;
    rData.pSysMem             = pInitData;
    rData.SysMemPitch         = 0;
    rData.SysMemSlicePitch    = 0;
    return bDynamic ? nullptr : &rData;
}

} // namespace

bool CRenderDeviceD3D11::CreateVertexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, UINT uResId, KoIgnoredArg,
                                            const void* pInitData)
{
    m_ThreadCheck.Check("CreateVertexBuffer");
    KO_FUNCTION("CRenderDeviceD3D11::CreateVertexBuffer");
    bool                          bResult = false;
    HRESULT                       hr      = E_FAIL;
    ID3D11Buffer*                 hwVB    = nullptr;
    D3D11_BUFFER_DESC             Desc;
    D3D11_SUBRESOURCE_DATA        Data;
    const D3D11_SUBRESOURCE_DATA* pData   = nullptr;
    std::pair<UINT, bool>         pairRet(uResId, false);

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(dataSize > 0);
    // Wine, unlike Windows, makes an empty immutable buffer from no data.
    LOG_PROCESS_ERROR((uUsage & USAGE_DYNAMIC) || pInitData);

    pData = DescribeBuffer(dataSize, uUsage, D3D11_BIND_VERTEX_BUFFER, pInitData, Desc, Data);
    hr    = m_pD3DDevice->CreateBuffer(&Desc, pData, &hwVB);
    LOG_COM_PROCESS_ERROR(hr, "CreateVertexBuffer");
    LOG_PROCESS_ERROR(hwVB);
    SetDebugName(hwVB, "vertex buffer %u (%s, %d bytes)", uResId, (uUsage & USAGE_DYNAMIC) ? "dynamic" : "static",
                 dataSize);

    // The table takes the reference, or gives it back on a taken ID.
    pairRet.second = InsertResource(m_VertexBufferMap, uResId, hwVB);
    hwVB           = nullptr;
    LOG_PROCESS_ERROR(pairRet.second);

    ++m_Stats.m_Frame.uBuffersCreated;
    bResult = true;
Exit0:
    KO_RELEASE(hwVB);
    return bResult;
}

bool CRenderDeviceD3D11::CreateIndexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, KoIgnoredArg, UINT uResId,
                                           KoIgnoredArg, const void* pInitData)
{
    m_ThreadCheck.Check("CreateIndexBuffer");
    KO_FUNCTION("CRenderDeviceD3D11::CreateIndexBuffer");
    bool                          bResult = false;
    HRESULT                       hr      = E_FAIL;
    ID3D11Buffer*                 hwIB    = nullptr;
    D3D11_BUFFER_DESC             Desc;
    D3D11_SUBRESOURCE_DATA        Data;
    const D3D11_SUBRESOURCE_DATA* pData   = nullptr;
    std::pair<UINT, bool>         pairRet(uResId, false);

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(dataSize > 0);
    LOG_PROCESS_ERROR((uUsage & USAGE_DYNAMIC) || pInitData);

    pData = DescribeBuffer(dataSize, uUsage, D3D11_BIND_INDEX_BUFFER, pInitData, Desc, Data);
    hr    = m_pD3DDevice->CreateBuffer(&Desc, pData, &hwIB);
    LOG_COM_PROCESS_ERROR(hr, "CreateIndexBuffer");
    LOG_PROCESS_ERROR(hwIB);
    SetDebugName(hwIB, "index buffer %u (%s, %d bytes)", uResId, (uUsage & USAGE_DYNAMIC) ? "dynamic" : "static",
                 dataSize);

    pairRet.second = InsertResource(m_IndexBufferMap, uResId, hwIB);
    hwIB           = nullptr;
    LOG_PROCESS_ERROR(pairRet.second);

    ++m_Stats.m_Frame.uBuffersCreated;
    bResult = true;
Exit0:
    KO_RELEASE(hwIB);
    return bResult;
}

void CRenderDeviceD3D11::HwSetStreamSource(UINT uFirstSlot, INT numBuffers, const UINT* puResIds,
                                           const UINT* puStrides, const UINT* puOffsets)
{
    m_ThreadCheck.Check("HwSetStreamSource");
    KO_FUNCTION("CRenderDeviceD3D11::HwSetStreamSource");
    ID3D11Buffer* hwVB[4] = {nullptr, nullptr, nullptr, nullptr};

    LOG_PROCESS_ERROR(numBuffers>0 && numBuffers<=4);
    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    LOG_PROCESS_ERROR(puResIds && puStrides && puOffsets);
    // Direct3D has 32 input slots; the record of what is bound has as many.
    LOG_PROCESS_ERROR(uFirstSlot <= INPUT_SLOT_COUNT - (UINT)numBuffers);

    // All or nothing: an unknown ID binds none of the streams.
    for (INT i = 0; i < numBuffers; ++i)
    {
        hwVB[i] = _GetVertexBuffer(puResIds[i]);
        LOG_PROCESS_ERROR(hwVB[i]);
    }
    _BindVertexStreams(uFirstSlot, (UINT)numBuffers, hwVB, puStrides, puOffsets);
Exit0:
    return;
}

void CRenderDeviceD3D11::_BindVertexStreams(UINT uFirstSlot, UINT uCount, ID3D11Buffer* const* ppBuffers,
                                            const UINT* puStrides, const UINT* puOffsets)
{
    CInputBindings& rBound = m_InputBindings;
    // The common case, the streams of the previous draw: no call at all.
    // Otherwise one call for the whole range, as the host gave it.
    UINT i = 0;
    while (i < uCount && rBound.m_apVertexBuffer[uFirstSlot + i] == ppBuffers[i] &&
           rBound.m_auStride[uFirstSlot + i] == puStrides[i] && rBound.m_auOffset[uFirstSlot + i] == puOffsets[i])
        ++i;
    if (i == uCount)
        return;
    for (i = 0; i < uCount; ++i)
    {
        rBound.m_apVertexBuffer[uFirstSlot + i] = ppBuffers[i];
        rBound.m_auStride[uFirstSlot + i]       = puStrides[i];
        rBound.m_auOffset[uFirstSlot + i]       = puOffsets[i];
    }
    m_pD3DImmediateContext->IASetVertexBuffers(uFirstSlot, uCount, ppBuffers, puStrides, puOffsets);
}

void CRenderDeviceD3D11::SetIndices(UINT uResId, UINT uIndexBits)
{
    m_ThreadCheck.Check("SetIndices");
    KO_FUNCTION("CRenderDeviceD3D11::SetIndices");
    ID3D11Buffer* hwIB    = nullptr;
    DXGI_FORMAT   eFormat = uIndexBits == 32 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;

    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    hwIB = _GetIndexBuffer(uResId);
    LOG_PROCESS_ERROR(hwIB);

    if (hwIB == m_InputBindings.m_pIndexBuffer && eFormat == m_InputBindings.m_eIndexFormat)
        goto Exit0; // bound already
    m_InputBindings.m_pIndexBuffer = hwIB;
    m_InputBindings.m_eIndexFormat = eFormat;
    m_pD3DImmediateContext->IASetIndexBuffer(hwIB, eFormat, 0);
Exit0:
    return;
}

// Every lock discards: the host gets the start of the whole buffer, with
// undefined contents, and writes all that the next draws read.
bool CRenderDeviceD3D11::LockVertexBuffer(UINT uResId, KoIgnoredArg, void** vbPtrStart)
{
    m_ThreadCheck.Check("LockVertexBuffer");
    KO_FUNCTION("CRenderDeviceD3D11::LockVertexBuffer");
    bool                     bResult = false;
    HRESULT                  hr      = E_FAIL;
    ID3D11Buffer*            hwDymVB = nullptr;
    D3D11_MAPPED_SUBRESOURCE Mapped;

    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    LOG_PROCESS_ERROR(vbPtrStart);
    hwDymVB = _GetVertexBuffer(uResId);
    LOG_PROCESS_ERROR(hwDymVB);

    Mapped.pData = nullptr;
    hr = m_pD3DImmediateContext->Map(hwDymVB, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped);
    LOG_COM_PROCESS_ERROR(hr, "MapVertexBuffer");
    *vbPtrStart = Mapped.pData;
    if (!Mapped.pData)
        m_pD3DImmediateContext->Unmap(hwDymVB, 0); // nothing to write through: not left mapped
    LOG_PROCESS_ERROR(*vbPtrStart);

    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::UnlockVertexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("UnlockVertexBuffer");
    ID3D11Buffer* pBuffer = _GetVertexBuffer(uResId);
    if (pBuffer && m_pD3DImmediateContext)
        m_pD3DImmediateContext->Unmap(pBuffer, 0);
}

bool CRenderDeviceD3D11::LockIndexBuffer(UINT uResId, KoIgnoredArg, void** ibPtrStart)
{
    m_ThreadCheck.Check("LockIndexBuffer");
    KO_FUNCTION("CRenderDeviceD3D11::LockIndexBuffer");
    bool                     bResult = false;
    HRESULT                  hr      = E_FAIL;
    ID3D11Buffer*            hwDymIB = nullptr;
    D3D11_MAPPED_SUBRESOURCE Mapped;

    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    LOG_PROCESS_ERROR(ibPtrStart);
    hwDymIB = _GetIndexBuffer(uResId);
    LOG_PROCESS_ERROR(hwDymIB);

    Mapped.pData = nullptr;
    hr = m_pD3DImmediateContext->Map(hwDymIB, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped);
    LOG_COM_PROCESS_ERROR(hr, "MapIndexBuffer");
    *ibPtrStart = Mapped.pData;
    if (!Mapped.pData)
        m_pD3DImmediateContext->Unmap(hwDymIB, 0);
    LOG_PROCESS_ERROR(*ibPtrStart);

    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::UnlockIndexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("UnlockIndexBuffer");
    ID3D11Buffer* pBuffer = _GetIndexBuffer(uResId);
    if (pBuffer && m_pD3DImmediateContext)
        m_pD3DImmediateContext->Unmap(pBuffer, 0);
}

} // namespace ko_graph_dx11
