// The host's numbering of render states, sampler states and primitive types.
// The interface takes plain integers; these names are for reading the code.
// Numbers without a name below are unknown to the device (logged).
#pragma once

namespace ko_graph_dx11
{

enum HostRenderState
{
    RS_DEPTH_ENABLE       = 0,
    RS_DEPTH_WRITE        = 1,
    RS_DEPTH_FUNC         = 2,
    RS_IGNORED_3          = 3, // 3, 4, 5 and 8: accepted, no Direct3D 11 equivalent
    RS_IGNORED_4          = 4,
    RS_IGNORED_5          = 5,
    RS_CULL_MODE          = 6,
    RS_IGNORED_8          = 8,
    RS_BLEND_ENABLE       = 9,
    RS_SRC_BLEND          = 10,
    RS_DEST_BLEND         = 11,
    RS_FILL_MODE          = 13,
    RS_BLEND_OP           = 19,
    RS_STENCIL_ENABLE     = 30,
    RS_COLOR_WRITE_MASK   = 35,
    RS_DEPTH_BIAS         = 38,
    RS_BLEND_ENABLE_2     = 39, // same field as RS_BLEND_ENABLE
    RS_DEST_BLEND_ALPHA   = 40,
    RS_BLEND_OP_ALPHA     = 41,
    RS_SRC_BLEND_ALPHA    = 42,
    RS_STENCIL_FUNC       = 43,
    RS_STENCIL_REF        = 44,
    RS_STENCIL_PASS_OP    = 45,
};

enum HostSamplerState
{
    SS_ADDRESS_U    = 0,
    SS_ADDRESS_V    = 1,
    SS_ADDRESS_W    = 2,
    SS_BORDER_COLOR = 3,
    SS_MAG_FILTER   = 4,
    SS_MIN_FILTER   = 5,
    SS_MIP_FILTER   = 6,
    SS_MIP_LOD_BIAS = 7,
    SS_IGNORED_10   = 10, // accepted, nothing to change
};

enum HostPrimitiveType
{
    PT_POINT_LIST     = 0,
    PT_LINE_LIST      = 1,
    PT_LINE_STRIP     = 2,
    PT_TRIANGLE_LIST  = 3,
    PT_TRIANGLE_STRIP = 4,
    PT_COUNT          = 5, // this and above: refused
};

// Bits of Clear's flags; other bits are ignored.
enum HostClearFlag
{
    CLEAR_TARGET  = 1,
    CLEAR_ZBUFFER = 2,
    CLEAR_STENCIL = 4,
};

// SetRenderTarget's target IDs with a meaning of their own.
enum HostTargetId : unsigned int
{
    TARGET_DEFAULT  = 0,          // colour 0: the back buffer; depth: the device's depth view
    TARGET_NO_DEPTH = 0xFFFFFFFF, // depth: none
};

} // namespace ko_graph_dx11
