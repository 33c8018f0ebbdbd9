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

// What the operations of one kind of buffer report: their qualified names
// and the texts of their checks and traces.
struct CBufferKind
{
    const char* pszCreateFunction;
    const char* pszLockFunction;
    const char* pszCreateCall; // the creation, as traced
    const char* pszCreated;    // the check of the created buffer
    const char* pszOut;        // the check of the lock's out pointer
    const char* pszFound;      // the check of the lock's lookup
    const char* pszMapCall;    // the lock's map, as traced
    const char* pszMapped;     // the check of the mapped memory
    const char* pszName;       // the debug name, before the ID
    UINT        uBindFlags;
};

namespace
{

const CBufferKind s_VertexBuffers = {"ko_graph_dx11::CRenderDeviceD3D11::CreateVertexBuffer",
                                     "ko_graph_dx11::CRenderDeviceD3D11::LockVertexBuffer",
                                     "CreateVertexBuffer", "hwVB", "vbPtrStart", "hwDymVB", "MapVertexBuffer",
                                     "*vbPtrStart", "vertex buffer", D3D11_BIND_VERTEX_BUFFER};
const CBufferKind s_IndexBuffers  = {"ko_graph_dx11::CRenderDeviceD3D11::CreateIndexBuffer",
                                     "ko_graph_dx11::CRenderDeviceD3D11::LockIndexBuffer",
                                     "CreateIndexBuffer", "hwIB", "ibPtrStart", "hwDymIB", "MapIndexBuffer",
                                     "*ibPtrStart", "index buffer", D3D11_BIND_INDEX_BUFFER};

} // namespace

// The body both creations share.
bool CRenderDeviceD3D11::_CreateBuffer(const CBufferKind& rKind, BufferMap& rMap, INT dataSize, UINT uUsage,
                                       UINT uResId, const void* pInitData)
{
    const char* const             s_pszKoFunction = rKind.pszCreateFunction;
    bool                          bResult         = false;
    HRESULT                       hr              = E_FAIL;
    ID3D11Buffer*                 pBuffer         = nullptr;
    D3D11_BUFFER_DESC             Desc;
    D3D11_SUBRESOURCE_DATA        Data;
    const D3D11_SUBRESOURCE_DATA* pData           = nullptr;
    std::pair<UINT, bool>         pairRet(uResId, false);

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(dataSize > 0);
    // Wine, unlike Windows, makes an empty immutable buffer from no data.
    LOG_PROCESS_ERROR((uUsage & USAGE_DYNAMIC) || pInitData);

    pData = DescribeBuffer(dataSize, uUsage, rKind.uBindFlags, pInitData, Desc, Data);
    hr    = m_pD3DDevice->CreateBuffer(&Desc, pData, &pBuffer);
    LOG_COM_PROCESS_ERROR(hr, rKind.pszCreateCall);
    LOG_PROCESS_ERROR_TEXT_AT(pBuffer, rKind.pszCreated, __LINE__);
    SetDebugName(pBuffer, "%s %u (%s, %d bytes)", rKind.pszName, uResId,
                 (uUsage & USAGE_DYNAMIC) ? "dynamic" : "static", dataSize);

    // The table takes the reference, or gives it back on a taken ID.
    pairRet.second = InsertResource(rMap, uResId, pBuffer);
    pBuffer        = nullptr;
    LOG_PROCESS_ERROR(pairRet.second);

    ++m_Stats.m_Frame.uBuffersCreated;
    bResult = true;
Exit0:
    KO_RELEASE(pBuffer);
    return bResult;
}

bool CRenderDeviceD3D11::CreateVertexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, UINT uResId, KoIgnoredArg,
                                            const void* pInitData)
{
    m_ThreadCheck.Check("CreateVertexBuffer");
    return _CreateBuffer(s_VertexBuffers, m_VertexBufferMap, dataSize, uUsage, uResId, pInitData);
}

bool CRenderDeviceD3D11::CreateIndexBuffer(INT dataSize, UINT uUsage, KoIgnoredArg, KoIgnoredArg, UINT uResId,
                                           KoIgnoredArg, const void* pInitData)
{
    m_ThreadCheck.Check("CreateIndexBuffer");
    return _CreateBuffer(s_IndexBuffers, m_IndexBufferMap, dataSize, uUsage, uResId, pInitData);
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
bool CRenderDeviceD3D11::_LockBuffer(const CBufferKind& rKind, const BufferMap& rMap, UINT uResId, void** ppData)
{
    const char* const        s_pszKoFunction = rKind.pszLockFunction;
    bool                     bResult         = false;
    HRESULT                  hr              = E_FAIL;
    ID3D11Buffer*            pBuffer         = nullptr;
    D3D11_MAPPED_SUBRESOURCE Mapped;

    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    LOG_PROCESS_ERROR_TEXT_AT(ppData, rKind.pszOut, __LINE__);
    pBuffer = LookupResource(rMap, uResId);
    LOG_PROCESS_ERROR_TEXT_AT(pBuffer, rKind.pszFound, __LINE__);

    Mapped.pData = nullptr;
    hr = m_pD3DImmediateContext->Map(pBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped);
    LOG_COM_PROCESS_ERROR(hr, rKind.pszMapCall);
    *ppData = Mapped.pData;
    if (!Mapped.pData)
        m_pD3DImmediateContext->Unmap(pBuffer, 0); // nothing to write through: not left mapped
    LOG_PROCESS_ERROR_TEXT_AT(*ppData, rKind.pszMapped, __LINE__);

    bResult = true;
Exit0:
    return bResult;
}

// No message either way: unlock does not check that the buffer was locked.
void CRenderDeviceD3D11::_UnlockBuffer(ID3D11Buffer* pBuffer)
{
    if (pBuffer && m_pD3DImmediateContext)
        m_pD3DImmediateContext->Unmap(pBuffer, 0);
}

bool CRenderDeviceD3D11::LockVertexBuffer(UINT uResId, KoIgnoredArg, void** vbPtrStart)
{
    m_ThreadCheck.Check("LockVertexBuffer");
    return _LockBuffer(s_VertexBuffers, m_VertexBufferMap, uResId, vbPtrStart);
}

void CRenderDeviceD3D11::UnlockVertexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("UnlockVertexBuffer");
    _UnlockBuffer(_GetVertexBuffer(uResId));
}

bool CRenderDeviceD3D11::LockIndexBuffer(UINT uResId, KoIgnoredArg, void** ibPtrStart)
{
    m_ThreadCheck.Check("LockIndexBuffer");
    return _LockBuffer(s_IndexBuffers, m_IndexBufferMap, uResId, ibPtrStart);
}

void CRenderDeviceD3D11::UnlockIndexBuffer(UINT uResId)
{
    m_ThreadCheck.Check("UnlockIndexBuffer");
    _UnlockBuffer(_GetIndexBuffer(uResId));
}

} // namespace ko_graph_dx11
