// The host's blend factors and operations, already in Direct3D 11 numbering;
// anything Direct3D 11 has no blend factor or operation for falls back.
#pragma once

#include "device/RenderDeviceD3D11.h"

namespace ko_graph_dx11
{

inline D3D11_BLEND CRenderDeviceD3D11::ToD3D11Blend(INT nBlend)
{
    switch (nBlend)
    {
    case D3D11_BLEND_ONE:
    case D3D11_BLEND_SRC_COLOR:
    case D3D11_BLEND_INV_SRC_COLOR:
    case D3D11_BLEND_SRC_ALPHA:
    case D3D11_BLEND_INV_SRC_ALPHA:
    case D3D11_BLEND_DEST_ALPHA:
    case D3D11_BLEND_INV_DEST_ALPHA:
    case D3D11_BLEND_DEST_COLOR:
    case D3D11_BLEND_INV_DEST_COLOR:
    case D3D11_BLEND_SRC_ALPHA_SAT:
    case D3D11_BLEND_BLEND_FACTOR:
    case D3D11_BLEND_INV_BLEND_FACTOR:
        return (D3D11_BLEND)nBlend;
    default:
        return D3D11_BLEND_ZERO;
    }
}

inline D3D11_BLEND_OP CRenderDeviceD3D11::ToD3D11BlendOp(UINT uBlendOp)
{
    switch (uBlendOp)
    {
    case D3D11_BLEND_OP_SUBTRACT:
    case D3D11_BLEND_OP_REV_SUBTRACT:
    case D3D11_BLEND_OP_MIN:
    case D3D11_BLEND_OP_MAX:
        return (D3D11_BLEND_OP)uBlendOp;
    default:
        return D3D11_BLEND_OP_ADD;
    }
}

} // namespace ko_graph_dx11
