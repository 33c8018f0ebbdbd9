// Slots 9 and 10 and the defaults: the host's states land in the pending
// descriptors and raise their group's dirty flag; Direct3D sees them only
// when a draw commits (StateCaches.cpp).
#include "device/RenderDeviceD3D11.h"

#include <string.h>

#include "diagnostics/ErrorTrace.h"
#include "state/BlendTranslation.h"
#include "RenderDeviceDXNames.h"
#include "state/SamplerFilterRules.h"

namespace ko_graph_dx11
{

namespace
{

// Turns the host's numbered render and sampler states into edits of the pending Direct3D 11
// descriptors. SetRenderState asks RenderStateGroup which group a number belongs to, passes the
// value to that group's writer and then raises the group's bit in m_uDirtyStates. SetSamplerState
// does the same for one sampler slot, and _SetDefaultStates fills all groups at once. No Direct3D
// call is made here; the pending records and the dirty mask are the whole output. A new render
// state needs a case both in RenderStateGroup and in the matching writer.
const UINT RENDER_STATE_UNKNOWN = ~0u;

// The dirty bit of the group a render state writes: 0 for the states that
// Direct3D 11 has no place for, RENDER_STATE_UNKNOWN for numbers the host
// does not have.
UINT RenderStateGroup(UINT uState)
{
    // The group bits are distinct and nonzero, which leaves 0 and all ones free as the two special
    // answers. A number listed here but not in its writer would mark the group dirty without
    // changing anything.
    switch (uState)
    {
    case RS_BLEND_ENABLE:
    case RS_BLEND_ENABLE_2:
    case RS_SRC_BLEND:
    case RS_DEST_BLEND:
    case RS_BLEND_OP:
    case RS_COLOR_WRITE_MASK:
    case RS_DEST_BLEND_ALPHA:
    case RS_BLEND_OP_ALPHA:
    case RS_SRC_BLEND_ALPHA:
        return DIRTY_BLEND;
    case RS_CULL_MODE:
    case RS_FILL_MODE:
    case RS_DEPTH_BIAS:
        return DIRTY_RASTER;
    case RS_DEPTH_ENABLE:
    case RS_DEPTH_WRITE:
    case RS_DEPTH_FUNC:
    case RS_STENCIL_ENABLE:
    case RS_STENCIL_FUNC:
    case RS_STENCIL_REF:
    case RS_STENCIL_PASS_OP:
        return DIRTY_DEPTH;
    case RS_IGNORED_3:
    case RS_IGNORED_4:
    case RS_IGNORED_5:
    case RS_IGNORED_8:
        return 0;
    default:
        return RENDER_STATE_UNKNOWN;
    }
}

// Blend states write render-target entry 0 only.
void WriteBlendState(D3D11_RENDER_TARGET_BLEND_DESC& rRT0, UINT uState, UINT uValue)
{
    switch (uState)
    {
    case RS_BLEND_ENABLE:
    case RS_BLEND_ENABLE_2:
        // Two state numbers share this one field, so the later call wins. The value is stored as
        // given, not reduced to 0 or 1.
        rRT0.BlendEnable = (BOOL)uValue;
        break;
    case RS_SRC_BLEND:
        rRT0.SrcBlend = CRenderDeviceD3D11::ToD3D11Blend((INT)uValue);
        break;
    case RS_DEST_BLEND:
        rRT0.DestBlend = CRenderDeviceD3D11::ToD3D11Blend((INT)uValue);
        break;
    case RS_BLEND_OP:
        rRT0.BlendOp = CRenderDeviceD3D11::ToD3D11BlendOp(uValue);
        break;
    case RS_COLOR_WRITE_MASK:
        // Direct3D gives red, green, blue and alpha the bits 1, 2, 4 and 8, so 7 writes colour and
        // leaves alpha alone.
        rRT0.RenderTargetWriteMask = (UINT8)(uValue & 0xFF);
        break;
    case RS_DEST_BLEND_ALPHA:
        rRT0.DestBlendAlpha = CRenderDeviceD3D11::ToD3D11Blend((INT)uValue);
        break;
    case RS_BLEND_OP_ALPHA:
        rRT0.BlendOpAlpha = CRenderDeviceD3D11::ToD3D11BlendOp(uValue);
        break;
    case RS_SRC_BLEND_ALPHA:
        rRT0.SrcBlendAlpha = CRenderDeviceD3D11::ToD3D11Blend((INT)uValue);
        break;
    }
}

// Values without a match fall back to back culling or solid fill, so both modes stay within the
// two bits RasterKey gives them.
void WriteRasterState(D3D11_RASTERIZER_DESC& rRast, UINT uState, UINT uValue)
{
    switch (uState)
    {
    case RS_CULL_MODE:
        // NONE is 1, FRONT 2 and BACK 3; a 0 or a 7 ends as BACK.
        rRast.CullMode = uValue == D3D11_CULL_NONE    ? D3D11_CULL_NONE
                         : uValue == D3D11_CULL_FRONT ? D3D11_CULL_FRONT
                                                      : D3D11_CULL_BACK;
        break;
    case RS_FILL_MODE:
        rRast.FillMode = uValue == D3D11_FILL_WIREFRAME ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
        break;
    case RS_DEPTH_BIAS:
        // The bits are read as a signed integer, not as a float: 0xFFFFFFFF is a bias of -1.
        rRast.DepthBias = (INT)uValue;
        break;
    }
}

// Stencil states write both faces alike. The stencil reference travels with
// the object, not in the descriptor.
void WriteDepthState(D3D11_DEPTH_STENCIL_DESC& rDepth, BYTE& rbyStencilRef, UINT uState, UINT uValue)
{
    switch (uState)
    {
    case RS_DEPTH_ENABLE:
        rDepth.DepthEnable = (BOOL)uValue;
        break;
    case RS_DEPTH_WRITE:
        rDepth.DepthWriteMask = uValue ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        break;
    case RS_DEPTH_FUNC:
        // The valid range is 1 (NEVER) to 8 (ALWAYS). Anything else becomes LESS, the same
        // function _SetDefaultStates sets.
        rDepth.DepthFunc = (uValue >= D3D11_COMPARISON_NEVER && uValue <= D3D11_COMPARISON_ALWAYS)
                               ? (D3D11_COMPARISON_FUNC)uValue
                               : D3D11_COMPARISON_LESS;
        break;
    case RS_STENCIL_ENABLE:
        rDepth.StencilEnable = (BOOL)uValue;
        break;
    case RS_STENCIL_FUNC:
        // The upper bound is exclusive because ALWAYS (8) is also the fallback: 3 gives
        // LESS_EQUAL, while 0, 8 and 9 all give ALWAYS.
        rDepth.FrontFace.StencilFunc = (uValue >= D3D11_COMPARISON_NEVER && uValue < D3D11_COMPARISON_ALWAYS)
                                           ? (D3D11_COMPARISON_FUNC)uValue
                                           : D3D11_COMPARISON_ALWAYS;
        // Copied from the front face after the range check, so the back face gets the checked
        // value.
        rDepth.BackFace.StencilFunc = rDepth.FrontFace.StencilFunc;
        break;
    case RS_STENCIL_REF:
        // Stencil values have eight bits, so 0x1FF is kept as 0xFF.
        rbyStencilRef = (BYTE)(uValue & 0xFF);
        break;
    case RS_STENCIL_PASS_OP:
        // KEEP (1) is both the lower bound and the fallback: 3 gives REPLACE, while 0 and 9 give
        // KEEP. The fail and depth-fail operations have no case here and stay as the defaults left
        // them.
        rDepth.FrontFace.StencilPassOp = (uValue > D3D11_STENCIL_OP_KEEP && uValue <= D3D11_STENCIL_OP_DECR)
                                             ? (D3D11_STENCIL_OP)uValue
                                             : D3D11_STENCIL_OP_KEEP;
        rDepth.BackFace.StencilPassOp = rDepth.FrontFace.StencilPassOp;
        break;
    }
}

} // namespace

// Every accepted state raises its group's bit, changed or not.
void CRenderDeviceD3D11::SetRenderState(UINT uState, UINT uValue)
{
    m_ThreadCheck.Check("SetRenderState");
    const UINT uGroup = RenderStateGroup(uState);
    switch (uGroup)
    {
    case DIRTY_BLEND:
        WriteBlendState(m_BlendGroup.m_Pending.Desc.RenderTarget[0], uState, uValue);
        break;
    case DIRTY_RASTER:
        WriteRasterState(m_RasterGroup.m_Pending.Desc, uState, uValue);
        break;
    case DIRTY_DEPTH:
        // A new reference leaves the descriptor equal to the old one, so the dirty bit is what
        // tells that something changed; CDepthGroup keeps the bound reference beside the bound
        // index for this.
        WriteDepthState(m_DepthGroup.m_Pending.Desc, m_DepthGroup.m_byStencilRef, uState, uValue);
        break;
    case 0:
        return;
    // This path must return before the OR below: RENDER_STATE_UNKNOWN is all ones and would raise
    // every bit of the mask, DIRTY_CONSTANTS included.
    default:
        LogPrintf(LOG_ERROR, "Unknown render state %d and value %u.\n", (int)uState, uValue);
        return;
    }
    m_uDirtyStates |= uGroup;
}

// Edits one slot's pending record and raises that slot's bit alone. Ignored and unknown states
// return from inside the switch, so they leave the mask as it was.
void CRenderDeviceD3D11::SetSamplerState(UINT Sampler, UINT uState, UINT uValue)
{
    m_ThreadCheck.Check("SetSamplerState");
    KO_FUNCTION("CRenderDeviceD3D11::SetSamplerState");
    // Slot 16 would index past m_Pending, and its dirty bit, 1 << (3 + 16), is the one
    // DIRTY_CONSTANTS uses.
    LOG_PROCESS_ERROR_AT(Sampler < MAX_TMU, 2606);
    {
        // The inner block ends the scope of these references before Exit0, because C++ forbids a
        // jump past their initialisation into their scope.
        SamplerState&       rSampler = m_SamplerGroup.m_Pending[Sampler];
        D3D11_SAMPLER_DESC& rDesc    = rSampler.Desc;
        switch (uState)
        {
        case SS_ADDRESS_U:
            // Address modes are cast without translation, so the host must pass Direct3D's own
            // numbers (WRAP is 1, CLAMP 3).
            rDesc.AddressU = (D3D11_TEXTURE_ADDRESS_MODE)uValue;
            break;
        case SS_ADDRESS_V:
            rDesc.AddressV = (D3D11_TEXTURE_ADDRESS_MODE)uValue;
            break;
        case SS_ADDRESS_W:
            rDesc.AddressW = (D3D11_TEXTURE_ADDRESS_MODE)uValue;
            break;
        case SS_BORDER_COLOR: // 0xAARRGGBB
            // Direct3D wants red first, so the bytes are reordered: 0x80FF0000 becomes 1, 0, 0 and
            // an alpha of 128/255, about 0.502.
            rDesc.BorderColor[0] = (FLOAT)((uValue >> 16) & 0xFF) / 255.0f;
            rDesc.BorderColor[1] = (FLOAT)((uValue >> 8) & 0xFF) / 255.0f;
            rDesc.BorderColor[2] = (FLOAT)(uValue & 0xFF) / 255.0f;
            rDesc.BorderColor[3] = (FLOAT)(uValue >> 24) / 255.0f;
            break;
        case SS_MAG_FILTER:
            // Direct3D 11 holds min, mag and mip filtering in one Filter value, so a change of one
            // is combined with what is remembered of the others. Storing uMagFilter afterwards
            // lets a later SS_MIN_FILTER call see it.
            rDesc.Filter         = MagFilterRule(uValue, rSampler.uMinFilter);
            rSampler.uMagFilter  = uValue;
            break;
        case SS_MIN_FILTER:
            rDesc.Filter         = MinFilterRule(uValue, rSampler.uMagFilter);
            rSampler.uMinFilter  = uValue;
            break;
        case SS_MIP_FILTER:
            // This rule also receives the current Filter, so the assignment reads the old value
            // before replacing it.
            rDesc.Filter = MipFilterRule(uValue, rSampler.uMinFilter, rSampler.uMagFilter, rDesc.Filter);
            rSampler.uMipFilter = uValue;
            break;
        case SS_MIP_LOD_BIAS:
            // The host passes the float's bits in a UINT: 0x3F800000 means 1.0, where a plain cast
            // would give 1065353216.
            memcpy(&rDesc.MipLODBias, &uValue, sizeof(rDesc.MipLODBias));
            break;
        case SS_IGNORED_10:
            return; // no Direct3D 11 counterpart
        default:
            LogPrintf(LOG_ERROR, "Unknown sampler %d state %d and value %u.\n", (int)Sampler, (int)uState, uValue);
            return;
        }
        // Slot 2 raises bit 5, 0x20.
        m_uDirtyStates |= DirtySampler(Sampler);
    }
Exit0:
    return;
}

// Writes the pending records directly, without going through the setters. Fields it does not name,
// such as the stencil reference and blend targets 1 to 7, keep what they held.
void CRenderDeviceD3D11::_SetDefaultStates()
{
    D3D11_BLEND_DESC& rBlend = m_BlendGroup.m_Pending.Desc;
    rBlend.AlphaToCoverageEnable  = FALSE;
    // With independent blending off, Direct3D applies target 0 to every bound target, which is why
    // filling target 0 is enough.
    rBlend.IndependentBlendEnable = FALSE;
    D3D11_RENDER_TARGET_BLEND_DESC& rRT0 = rBlend.RenderTarget[0];
    rRT0.BlendEnable           = FALSE;
    rRT0.SrcBlend              = D3D11_BLEND_ONE;
    rRT0.DestBlend             = D3D11_BLEND_ZERO;
    rRT0.BlendOp               = D3D11_BLEND_OP_ADD;
    rRT0.SrcBlendAlpha         = D3D11_BLEND_ONE;
    rRT0.DestBlendAlpha        = D3D11_BLEND_ZERO;
    rRT0.BlendOpAlpha          = D3D11_BLEND_OP_ADD;
    rRT0.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;

    D3D11_RASTERIZER_DESC& rRast = m_RasterGroup.m_Pending.Desc;
    rRast.FillMode              = D3D11_FILL_SOLID;
    rRast.CullMode              = D3D11_CULL_BACK;
    rRast.FrontCounterClockwise = FALSE;
    rRast.DepthBias             = 0;
    rRast.DepthBiasClamp        = 0.0f;
    rRast.SlopeScaledDepthBias  = 0.0f;
    rRast.DepthClipEnable       = TRUE;
    rRast.ScissorEnable         = FALSE;
    rRast.MultisampleEnable     = FALSE;
    rRast.AntialiasedLineEnable = FALSE;

    D3D11_DEPTH_STENCIL_DESC& rDepth = m_DepthGroup.m_Pending.Desc;
    rDepth.DepthEnable      = TRUE;
    rDepth.DepthWriteMask   = D3D11_DEPTH_WRITE_MASK_ALL;
    rDepth.DepthFunc        = D3D11_COMPARISON_LESS;
    rDepth.StencilEnable    = FALSE;
    rDepth.StencilReadMask  = 0xFF;
    rDepth.StencilWriteMask = 0xFF;
    // A local starts uninitialised, so all four fields must be set before the copies. ALWAYS with
    // KEEP means that turning the stencil on by itself rejects no pixel and changes no stencil
    // value.
    D3D11_DEPTH_STENCILOP_DESC Face;
    Face.StencilFailOp      = D3D11_STENCIL_OP_KEEP;
    Face.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
    Face.StencilPassOp      = D3D11_STENCIL_OP_KEEP;
    Face.StencilFunc        = D3D11_COMPARISON_ALWAYS;
    rDepth.FrontFace = Face;
    rDepth.BackFace  = Face;

    for (UINT i = 0; i < MAX_TMU; ++i)
    {
        SamplerState&       rSampler = m_SamplerGroup.m_Pending[i];
        D3D11_SAMPLER_DESC& rDesc    = rSampler.Desc;
        rDesc.Filter         = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        rDesc.AddressU       = D3D11_TEXTURE_ADDRESS_CLAMP;
        rDesc.AddressV       = D3D11_TEXTURE_ADDRESS_CLAMP;
        rDesc.AddressW       = D3D11_TEXTURE_ADDRESS_CLAMP;
        rDesc.MipLODBias     = 0.0f;
        // Read at the time of the call, so m_Caps must be filled in before the defaults are set.
        rDesc.MaxAnisotropy  = m_Caps.uMaxAnisotropy;
        rDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
        for (FLOAT& rfComponent : rDesc.BorderColor)
            rfComponent = 0.0f;
        // The widest range leaves the mip level unclamped; the zeros from construction would hold
        // sampling at the most detailed level.
        rDesc.MinLOD         = -D3D11_FLOAT32_MAX;
        rDesc.MaxLOD         = D3D11_FLOAT32_MAX;
        // These must agree with the linear Filter set above, since the next filter call combines
        // its value with them.
        rSampler.uMinFilter  = HOST_FILTER_LINEAR;
        rSampler.uMagFilter  = HOST_FILTER_LINEAR;
        rSampler.uMipFilter  = HOST_FILTER_LINEAR;
    }
    // Covers bits 0 to 18, 0x7FFFF: three groups and sixteen samplers. The OR leaves
    // DIRTY_CONSTANTS as it was.
    m_uDirtyStates |= DIRTY_ALL_STATES;
}

} // namespace ko_graph_dx11
