// Slots 12-16: the draws. Each commits the deferred state through
// _CommitDrawState and then makes exactly one Direct3D draw call.
#include <string.h>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/EventMarkers.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

namespace
{

// How a host primitive type draws: its topology, the vertex or index count
// for n primitives (n * uPerPrimitive + uExtra), and whether the indexed
// draws accept it. Types from PT_COUNT up are refused by every draw.
struct CPrimitiveRule
{
    D3D11_PRIMITIVE_TOPOLOGY eTopology;
    UINT                     uPerPrimitive;
    UINT                     uExtra;
    bool                     bIndexed;
};

const CPrimitiveRule s_aPrimitiveRules[PT_COUNT] = {
    {D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, 1, 0, false},     // PT_POINT_LIST
    {D3D11_PRIMITIVE_TOPOLOGY_LINELIST, 2, 0, true},       // PT_LINE_LIST
    {D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, 1, 1, false},     // PT_LINE_STRIP
    {D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 3, 0, true},   // PT_TRIANGLE_LIST
    {D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 1, 2, true},  // PT_TRIANGLE_STRIP
};

// The topology of a type the draw accepts, else UNDEFINED.
inline D3D11_PRIMITIVE_TOPOLOGY AcceptedTopology(UINT uPrimitiveType, bool bIndexed)
{
    if (uPrimitiveType >= PT_COUNT || (bIndexed && !s_aPrimitiveRules[uPrimitiveType].bIndexed))
        return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    return s_aPrimitiveRules[uPrimitiveType].eTopology;
}

// Unsigned 32-bit, unchecked, as the host counts.
inline UINT DrawCount(UINT uPrimitiveType, UINT uPrimitiveCount)
{
    const CPrimitiveRule& rRule = s_aPrimitiveRules[uPrimitiveType];
    return uPrimitiveCount * rRule.uPerPrimitive + rRule.uExtra;
}

// Primitives of uCount vertices or indices of an accepted type, for the
// statistics of the instanced draws.
inline UINT PrimitiveCount(UINT uPrimitiveType, UINT uCount)
{
    const CPrimitiveRule& rRule = s_aPrimitiveRules[uPrimitiveType];
    return uCount > rRule.uExtra ? (uCount - rRule.uExtra) / rRule.uPerPrimitive : 0;
}

// The quad of DrawViewportPrimitive, x, y, z, w, u, v per vertex, as a
// triangle strip. Clip-space corners cover the bound viewport wherever it
// lies on the target.
const float s_afViewportQuad[4][6] = {
    {-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
};
static_assert(sizeof(s_afViewportQuad) == 96, "four vertices of 24 bytes");

} // namespace

// Before a draw's Direct3D call, in this order:
//   1. render states: blend, rasterizer, depth-stencil (each only when dirty);
//   2. the dirty sampler slots;
//   3. the shader constants when dirty, vertex stage then pixel stage: the
//      whole buffers unmapped and bound on change, or on the ring one map and
//      the windows bound;
//   4. the topology, only when it differs from the one set last.
// Steps 1 to 3 cost one test of the dirty mask when nothing changed. A
// refused draw passes UNDEFINED: its states are committed all the same, the
// topology stays. Without a context nothing is committed and every dirty
// bit stays raised.
void CRenderDeviceD3D11::_CommitDrawState(D3D11_PRIMITIVE_TOPOLOGY eTopology)
{
    if (!m_pD3DImmediateContext)
        return;
    // Each commit lowers only its own bits: the mask read once serves all three.
    const UINT uDirty = m_uDirtyStates;
    if (uDirty)
    {
        if (uDirty & DIRTY_RENDER_STATES)
            _CommitRenderStates();
        if (uDirty & DIRTY_SAMPLERS)
            _CommitSamplerStates();
        if ((uDirty & DIRTY_CONSTANTS) && _CommitShaderConstants())
            m_uDirtyStates &= ~(UINT)DIRTY_CONSTANTS;
    }
    if (eTopology != D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED && (UINT)eTopology != m_uTopology)
    {
        m_uTopology = (UINT)eTopology;
        m_pD3DImmediateContext->IASetPrimitiveTopology(eTopology);
        ++m_Stats.m_Frame.uTopologyChanges;
    }
}

// Whether the context has an index buffer: Wine's Direct3D faults on an
// indexed draw without one (Windows reads zeros). The record answers the
// common case; only when it is empty (nothing bound yet, or forgotten by
// _ResetBindings while the context kept its buffer) is the context asked,
// and a buffer it holds at offset 0 is recorded again.
bool CRenderDeviceD3D11::_IndexBufferBound()
{
    ID3D11Buffer* pBuffer = nullptr;
    DXGI_FORMAT   eFormat = DXGI_FORMAT_UNKNOWN;
    UINT          uOffset = 0;

    if (m_InputBindings.m_pIndexBuffer)
        return true;
    m_pD3DImmediateContext->IAGetIndexBuffer(&pBuffer, &eFormat, &uOffset);
    if (!pBuffer)
        return false;
    if (uOffset == 0)
    {
        // The context's reference keeps it alive while recorded.
        m_InputBindings.m_pIndexBuffer = pBuffer;
        m_InputBindings.m_eIndexFormat = eFormat;
    }
    pBuffer->Release();
    return true;
}

// The steps the draws of slots 12 to 15 share before their Direct3D call. A
// draw before the device exists (or after UnInit) is refused before the
// commits: they would lower dirty bits without a context to bind on. A type
// the draw does not accept is refused after them, at the draw's own line,
// and so is an indexed draw with no index buffer bound.
bool CRenderDeviceD3D11::_PrepareDraw(const char* pszFunction, int nRefusedLine, UINT uPrimitiveType, bool bIndexed)
{
    const char* const        s_pszKoFunction   = pszFunction;
    bool                     bResult           = false;
    bool                     bIndexBufferBound = false;
    D3D11_PRIMITIVE_TOPOLOGY eTopology         = AcceptedTopology(uPrimitiveType, bIndexed);

    LOG_PROCESS_ERROR(m_pD3DImmediateContext);
    _CommitDrawState(eTopology);
    if (eTopology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
    {
        ++m_Stats.m_Frame.uDrawsRefused;
        LOG_PROCESS_ERROR_AT(false, nRefusedLine);
    }
    if (bIndexed)
    {
        bIndexBufferBound = _IndexBufferBound();
        if (!bIndexBufferBound)
        {
            ++m_Stats.m_Frame.uDrawsRefused;
            LOG_PROCESS_ERROR(bIndexBufferBound);
        }
    }
    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::DrawPrimitive(UINT uPrimitiveType, UINT uStartVertex, UINT uPrimitiveCount)
{
    m_ThreadCheck.Check("DrawPrimitive");
    KO_FUNCTION("CRenderDeviceD3D11::DrawPrimitive");
    if (!_PrepareDraw(s_pszKoFunction, 2976, uPrimitiveType, false))
        return;
    m_pD3DImmediateContext->Draw(DrawCount(uPrimitiveType, uPrimitiveCount), uStartVertex);
    ++m_Stats.m_Frame.uDrawPrimitive;
    m_Stats.m_Frame.uPrimitives += uPrimitiveCount;
}

void CRenderDeviceD3D11::DrawIndexedPrimitive(UINT uPrimitiveType, UINT, UINT uStartIndex, UINT uPrimitiveCount)
{
    m_ThreadCheck.Check("DrawIndexedPrimitive");
    KO_FUNCTION("CRenderDeviceD3D11::DrawIndexedPrimitive");
    if (!_PrepareDraw(s_pszKoFunction, 3006, uPrimitiveType, true))
        return;
    m_pD3DImmediateContext->DrawIndexed(DrawCount(uPrimitiveType, uPrimitiveCount), uStartIndex, 0);
    ++m_Stats.m_Frame.uDrawIndexedPrimitive;
    m_Stats.m_Frame.uPrimitives += uPrimitiveCount;
}

void CRenderDeviceD3D11::DrawPrimitiveInstanced(UINT uPrimitiveType, UINT uVerticesPerInstance, UINT uInstanceCount,
                                                UINT uStartVertex, UINT uStartInstance)
{
    m_ThreadCheck.Check("DrawPrimitiveInstanced");
    KO_FUNCTION("CRenderDeviceD3D11::DrawPrimitiveInstanced");
    if (!_PrepareDraw(s_pszKoFunction, 3043, uPrimitiveType, false))
        return;
    m_pD3DImmediateContext->DrawInstanced(uVerticesPerInstance, uInstanceCount, uStartVertex, uStartInstance);
    ++m_Stats.m_Frame.uDrawPrimitiveInstanced;
    m_Stats.m_Frame.uPrimitives += PrimitiveCount(uPrimitiveType, uVerticesPerInstance) * uInstanceCount;
}

void CRenderDeviceD3D11::DrawIndexedPrimitiveInstanced(UINT uPrimitiveType, UINT uIndicesPerInstance,
                                                       UINT uInstanceCount, UINT uStartIndex, INT nBaseVertex,
                                                       UINT uStartInstance)
{
    m_ThreadCheck.Check("DrawIndexedPrimitiveInstanced");
    KO_FUNCTION("CRenderDeviceD3D11::DrawIndexedPrimitiveInstanced");
    if (!_PrepareDraw(s_pszKoFunction, 3072, uPrimitiveType, true))
        return;
    m_pD3DImmediateContext->DrawIndexedInstanced(uIndicesPerInstance, uInstanceCount, uStartIndex, nBaseVertex,
                                                 uStartInstance);
    ++m_Stats.m_Frame.uDrawIndexedPrimitiveInstanced;
    m_Stats.m_Frame.uPrimitives += PrimitiveCount(uPrimitiveType, uIndicesPerInstance) * uInstanceCount;
}

// One quad over the bound viewport, drawn with the host's shaders and input
// layout (POSITION0 float4, TEXCOORD0 float2). Input slot 0 keeps the quad
// buffer afterwards.
void CRenderDeviceD3D11::DrawViewportPrimitive()
{
    m_ThreadCheck.Check("DrawViewportPrimitive");
    KO_FUNCTION("CRenderDeviceD3D11::DrawViewportPrimitive");
    CDeviceEvent             Event(m_pAnnotation, L"Viewport quad");
    HRESULT                  hr        = E_FAIL;
    D3D11_BUFFER_DESC        Desc;
    D3D11_MAPPED_SUBRESOURCE Mapped;
    const UINT               uStride   = sizeof(s_afViewportQuad[0]);
    const UINT               uOffset   = 0;

    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 3099);
    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3100);

    if (!m_pViewportQuadVB)
    {
        Desc.ByteWidth           = sizeof(s_afViewportQuad);
        Desc.Usage               = D3D11_USAGE_DYNAMIC;
        Desc.BindFlags           = D3D11_BIND_VERTEX_BUFFER;
        Desc.CPUAccessFlags      = D3D11_CPU_ACCESS_WRITE;
        Desc.MiscFlags           = 0;
        Desc.StructureByteStride = 0;
        hr = m_pD3DDevice->CreateBuffer(&Desc, nullptr, &m_pViewportQuadVB);
        if (FAILED(hr))
            m_pViewportQuadVB = nullptr;
        LOG_COM_PROCESS_ERROR_AT(hr, "CreateBuffer", 3122);
        LOG_PROCESS_ERROR(m_pViewportQuadVB);
        SetDebugName(m_pViewportQuadVB, "viewport quad");
        ++m_Stats.m_Frame.uBuffersCreated;
    }

    // A failed map skips the quad: nothing is written, bound or drawn.
    Mapped.pData = nullptr;
    hr = m_pD3DImmediateContext->Map(m_pViewportQuadVB, 0, D3D11_MAP_WRITE_DISCARD, 0, &Mapped);
    LOG_COM_PROCESS_ERROR(hr, "Map");
    if (!Mapped.pData)
        m_pD3DImmediateContext->Unmap(m_pViewportQuadVB, 0);
    LOG_PROCESS_ERROR(Mapped.pData);
    memcpy(Mapped.pData, s_afViewportQuad, sizeof(s_afViewportQuad));
    m_pD3DImmediateContext->Unmap(m_pViewportQuadVB, 0);

    _BindVertexStreams(0, 1, &m_pViewportQuadVB, &uStride, &uOffset);
    ++m_Stats.m_Frame.uDrawViewportPrimitive;
    DrawPrimitive(PT_TRIANGLE_STRIP, 0, 2);
Exit0:
    return;
}

} // namespace ko_graph_dx11
