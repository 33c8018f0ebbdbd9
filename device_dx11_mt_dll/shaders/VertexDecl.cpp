// Vertex declarations: the host's component mask expanded into an input layout.
#include <utility>

#include "RenderDeviceDXNames.h"
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"

namespace ko_graph_dx11
{

namespace
{

// Builds D3D11 input layouts from a component mask and binds them by ID. CreateVertexDeclaration
// walks a fixed table of components, turns each row the mask selects into an input element, and
// packs the elements of each slot without gaps. The finished layout goes into m_VertexDeclMap,
// where SetVertexDeclaration finds it later, so creation must come first. Slot 0 advances per
// vertex and the other slots per instance.
struct VertexComponent
{
    // A row is selected when it shares at least one bit with the caller's mask; not all of its
    // bits are needed.
    UINT        uMask;
    // Indexes the running offsets, so it must stay below s_uInputSlots.
    UINT        uSlot;
    // Must equal the size of eFormat, because the offset of the slot's next element is derived
    // from it.
    UINT        uBytes;
    DXGI_FORMAT eFormat;
    const char* pszSemantic;
    UINT        uSemanticIndex;
};

// The order of the rows, not of the bits, lays out the vertex. Any one of
// bits 14 to 17 selects the whole per-instance transform of slot 1.
const VertexComponent s_aComponents[] = {
    {VERTEX_POSITION_FLOAT3,    0, 12, DXGI_FORMAT_R32G32B32_FLOAT,    "POSITION",     0},
    {VERTEX_POSITION_FLOAT4,    0, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, "POSITION",     0},
    {VERTEX_POSITION_FLOAT4_2,  0, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, "POSITION",     0},
    {VERTEX_BLENDINDICES0,      0, 4,  DXGI_FORMAT_R8G8B8A8_UNORM,     "BLENDINDICES", 0},
    {VERTEX_NORMAL_FLOAT3,      0, 12, DXGI_FORMAT_R32G32B32_FLOAT,    "NORMAL",       0},
    {VERTEX_NORMAL_UBYTE4N,     0, 4,  DXGI_FORMAT_R8G8B8A8_UNORM,     "NORMAL",       0},
    {VERTEX_COLOR0,             0, 4,  DXGI_FORMAT_R8G8B8A8_UNORM,     "COLOR",        0},
    {VERTEX_COLOR1,             0, 4,  DXGI_FORMAT_R8G8B8A8_UNORM,     "COLOR",        1},
    {VERTEX_TEXCOORD0,          0, 8,  DXGI_FORMAT_R32G32_FLOAT,       "TEXCOORD",     0},
    {VERTEX_TEXCOORD1,          0, 8,  DXGI_FORMAT_R32G32_FLOAT,       "TEXCOORD",     1},
    {VERTEX_TEXCOORD2,          0, 8,  DXGI_FORMAT_R32G32_FLOAT,       "TEXCOORD",     2},
    {VERTEX_TEXCOORD3,          0, 8,  DXGI_FORMAT_R32G32_FLOAT,       "TEXCOORD",     3},
    {VERTEX_TANGENT,            0, 4,  DXGI_FORMAT_R8G8B8A8_UNORM,     "TANGENT",      0},
    {VERTEX_BLENDINDICES1,      0, 4,  DXGI_FORMAT_R8G8B8A8_UNORM,     "BLENDINDICES", 1},
    {VERTEX_INSTANCE_TRANSFORM, 1, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, "mTransform",   0},
    {VERTEX_INSTANCE_TRANSFORM, 1, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, "mTransform",   1},
    {VERTEX_INSTANCE_TRANSFORM, 1, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, "mTransform",   2},
    {VERTEX_INSTANCE_TRANSFORM, 1, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, "mTransform",   3},
};

const UINT s_uComponentCount = sizeof(s_aComponents) / sizeof(s_aComponents[0]);
const UINT s_uInputSlots     = 4;

} // namespace

// pFunction is the bytecode of a vertex shader whose input signature the layout is checked
// against; the mask must supply the inputs that shader reads. An ID already in the table makes the
// call fail.
bool CRenderDeviceD3D11::CreateVertexDeclaration(const void* pFunction, UINT uSize, UINT uComponentMask,
                                                 UINT uResId)
{
    m_ThreadCheck.Check("CreateVertexDeclaration");
    KO_FUNCTION("CRenderDeviceD3D11::CreateVertexDeclaration");
    bool                     bResult     = false;
    HRESULT                  hr          = E_FAIL;
    ID3D11InputLayout*       pVertexDecl = nullptr;
    std::pair<UINT, bool>    pairRet(uResId, false);
    // One element per table row, so even a mask that selects every row fits.
    D3D11_INPUT_ELEMENT_DESC aElements[s_uComponentCount];
    // Next free byte in each slot, counted separately so instance data does not shift the vertex
    // data.
    UINT                     auOffset[s_uInputSlots] = {0, 0, 0, 0};
    UINT                     uElements               = 0;

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(pFunction);

    for (UINT i = 0; i < s_uComponentCount; ++i)
    {
        const VertexComponent& rRow = s_aComponents[i];
        if (!(rRow.uMask & uComponentMask))
            continue;
        D3D11_INPUT_ELEMENT_DESC& rElement = aElements[uElements++];
        rElement.SemanticName      = rRow.pszSemantic;
        rElement.SemanticIndex     = rRow.uSemanticIndex;
        rElement.Format            = rRow.eFormat;
        rElement.InputSlot         = rRow.uSlot;
        // A mask of VERTEX_POSITION_FLOAT3, VERTEX_NORMAL_FLOAT3 and VERTEX_TEXCOORD0 gives
        // offsets 0, 12 and 24, so the host's vertex is 32 bytes. The four transform rows land at
        // 0, 16, 32 and 48 of slot 1.
        rElement.AlignedByteOffset = auOffset[rRow.uSlot];
        if (rRow.uSlot == 0)
        {
            rElement.InputSlotClass       = D3D11_INPUT_PER_VERTEX_DATA;
            // Direct3D requires a step rate of 0 for per-vertex data.
            rElement.InstanceDataStepRate = 0;
        }
        else
        {
            rElement.InputSlotClass       = D3D11_INPUT_PER_INSTANCE_DATA;
            // Moves to the next transform after every instance.
            rElement.InstanceDataStepRate = 1;
        }
        auOffset[rRow.uSlot] += rRow.uBytes;
    }

    hr = m_pD3DDevice->CreateInputLayout(aElements, uElements, pFunction, uSize, &pVertexDecl);
    LOG_COM_PROCESS_ERROR_AT(hr, "CreateVertexDeclaration", 2267);
    LOG_PROCESS_ERROR_AT(pVertexDecl, 2268);
    SetDebugName(pVertexDecl, "vertex declaration %u (mask 0x%X)", uResId, uComponentMask);

    // The table takes the reference, or gives it back on a taken ID.
    pairRet.second = InsertResource(m_VertexDeclMap, uResId, pVertexDecl);
    // The reference is no longer this function's, whether or not the insert succeeded; without
    // this line the release at Exit0 would drop it a second time.
    pVertexDecl    = nullptr;
    LOG_PROCESS_ERROR_AT(pairRet.second, 2271);

    ++m_Stats.m_Frame.uInputLayoutsCreated;
    bResult = true;
Exit0:
    // Releases only a layout that never reached InsertResource, such as one left by a failed check
    // before it.
    KO_RELEASE(pVertexDecl);
    return bResult;
}

// An unknown ID leaves the previously bound layout in place, so later draws go on using it.
void CRenderDeviceD3D11::SetVertexDeclaration(UINT uResId)
{
    m_ThreadCheck.Check("SetVertexDeclaration");
    KO_FUNCTION("CRenderDeviceD3D11::SetVertexDeclaration");
    ID3D11InputLayout* pVertexDecl = nullptr;

    LOG_PROCESS_ERROR_AT(m_pD3DImmediateContext, 3143);
    pVertexDecl = _GetVertexDecl(uResId);
    LOG_PROCESS_ERROR_AT(pVertexDecl, 3146);

    m_pD3DImmediateContext->IASetInputLayout(pVertexDecl);
Exit0:
    return;
}

} // namespace ko_graph_dx11
