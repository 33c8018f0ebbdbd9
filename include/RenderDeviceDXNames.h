// device_dx11_mt: names for the numbers the interface takes.
//
// The slots of CRenderDeviceDX take plain integers; these are their names.
// Unscoped enums, so each name passes where the slot wants a UINT. Numbers
// without a name here are unknown to the device (it logs them). Values of
// render and sampler states follow Direct3D 11's numbering where Direct3D 11
// has one (D3D11_COMPARISON_LESS is CMP_LESS and so on), except the filters.
//
// Everything is in namespace ko_graph_dx11; a host writes
// ko_graph_dx11::RS_CULL_MODE or brings the names in with a using-directive.
// The header needs no other header: it is the same for every compiler.
#pragma once

namespace ko_graph_dx11
{

// SetRenderState: the state.
enum HostRenderState
{
    RS_DEPTH_ENABLE       = 0,  // 0 or 1
    RS_DEPTH_WRITE        = 1,  // non-zero: all
    RS_DEPTH_FUNC         = 2,  // HostComparison; others: CMP_LESS
    RS_IGNORED_3          = 3,  // 3, 4, 5 and 8: accepted, no Direct3D 11 equivalent
    RS_IGNORED_4          = 4,
    RS_IGNORED_5          = 5,
    RS_CULL_MODE          = 6,  // HostCullMode; others: CULL_BACK
    RS_IGNORED_8          = 8,
    RS_BLEND_ENABLE       = 9,  // 0 or 1
    RS_SRC_BLEND          = 10, // HostBlend
    RS_DEST_BLEND         = 11, // HostBlend
    RS_FILL_MODE          = 13, // HostFillMode; others: FILL_SOLID
    RS_BLEND_OP           = 19, // HostBlendOp
    RS_STENCIL_ENABLE     = 30, // 0 or 1
    RS_COLOR_WRITE_MASK   = 35, // HostColorWrite bits (the low 8 bits are read)
    RS_DEPTH_BIAS         = 38, // signed
    RS_BLEND_ENABLE_2     = 39, // same field as RS_BLEND_ENABLE
    RS_DEST_BLEND_ALPHA   = 40, // HostBlend
    RS_BLEND_OP_ALPHA     = 41, // HostBlendOp
    RS_SRC_BLEND_ALPHA    = 42, // HostBlend
    RS_STENCIL_FUNC       = 43, // HostComparison 1..7; others: CMP_ALWAYS
    RS_STENCIL_REF        = 44, // low 8 bits
    RS_STENCIL_PASS_OP    = 45, // HostStencilOp 2..8; others: STENCIL_OP_KEEP
};

// Values of RS_DEPTH_FUNC and RS_STENCIL_FUNC (D3D11_COMPARISON_FUNC).
enum HostComparison
{
    CMP_NEVER         = 1,
    CMP_LESS          = 2,
    CMP_EQUAL         = 3,
    CMP_LESS_EQUAL    = 4,
    CMP_GREATER       = 5,
    CMP_NOT_EQUAL     = 6,
    CMP_GREATER_EQUAL = 7,
    CMP_ALWAYS        = 8,
};

// Values of RS_CULL_MODE (D3D11_CULL_MODE); clockwise faces are front faces.
enum HostCullMode
{
    CULL_NONE  = 1,
    CULL_FRONT = 2,
    CULL_BACK  = 3,
};

// Values of RS_FILL_MODE (D3D11_FILL_MODE).
enum HostFillMode
{
    FILL_WIREFRAME = 2,
    FILL_SOLID     = 3,
};

// Values of the blend factors (D3D11_BLEND).
enum HostBlend
{
    BLEND_ZERO             = 1,
    BLEND_ONE              = 2,
    BLEND_SRC_COLOR        = 3,
    BLEND_INV_SRC_COLOR    = 4,
    BLEND_SRC_ALPHA        = 5,
    BLEND_INV_SRC_ALPHA    = 6,
    BLEND_DEST_ALPHA       = 7,
    BLEND_INV_DEST_ALPHA   = 8,
    BLEND_DEST_COLOR       = 9,
    BLEND_INV_DEST_COLOR   = 10,
    BLEND_SRC_ALPHA_SAT    = 11,
    BLEND_BLEND_FACTOR     = 14,
    BLEND_INV_BLEND_FACTOR = 15,
};

// Bits of RS_COLOR_WRITE_MASK (D3D11_COLOR_WRITE_ENABLE).
enum HostColorWrite
{
    COLOR_WRITE_RED   = 1,
    COLOR_WRITE_GREEN = 2,
    COLOR_WRITE_BLUE  = 4,
    COLOR_WRITE_ALPHA = 8,
    COLOR_WRITE_ALL   = 15,
};

// Values of RS_BLEND_OP and RS_BLEND_OP_ALPHA (D3D11_BLEND_OP).
enum HostBlendOp
{
    BLEND_OP_ADD          = 1,
    BLEND_OP_SUBTRACT     = 2,
    BLEND_OP_REV_SUBTRACT = 3,
    BLEND_OP_MIN          = 4,
    BLEND_OP_MAX          = 5,
};

// Values of RS_STENCIL_PASS_OP (D3D11_STENCIL_OP).
enum HostStencilOp
{
    STENCIL_OP_KEEP     = 1,
    STENCIL_OP_ZERO     = 2,
    STENCIL_OP_REPLACE  = 3,
    STENCIL_OP_INCR_SAT = 4,
    STENCIL_OP_DECR_SAT = 5,
    STENCIL_OP_INVERT   = 6,
    STENCIL_OP_INCR     = 7,
    STENCIL_OP_DECR     = 8,
};

// SetSamplerState: the state (per texture stage 0..15).
enum HostSamplerState
{
    SS_ADDRESS_U    = 0,  // HostAddress
    SS_ADDRESS_V    = 1,
    SS_ADDRESS_W    = 2,
    SS_BORDER_COLOR = 3,  // 0xAARRGGBB
    SS_MAG_FILTER   = 4,  // HostFilter
    SS_MIN_FILTER   = 5,
    SS_MIP_FILTER   = 6,
    SS_MIP_LOD_BIAS = 7,  // the bits of a float
    SS_IGNORED_10   = 10, // accepted, nothing to change
};

// Values of SS_ADDRESS_U/V/W (D3D11_TEXTURE_ADDRESS_MODE).
enum HostAddress
{
    ADDRESS_WRAP        = 1,
    ADDRESS_MIRROR      = 2,
    ADDRESS_CLAMP       = 3,
    ADDRESS_BORDER      = 4,
    ADDRESS_MIRROR_ONCE = 5,
};

// Values of SS_MAG_FILTER, SS_MIN_FILTER and SS_MIP_FILTER (the host's own
// numbering; anything else takes the linear rules).
enum HostFilter
{
    HOST_FILTER_POINT       = 1,
    HOST_FILTER_LINEAR      = 2,
    HOST_FILTER_ANISOTROPIC = 3,
};

// The draws' primitive type.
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
    TARGET_NONE     = 0,          // colour 1, 2, 3: none
    TARGET_NO_DEPTH = 0xFFFFFFFF, // depth: none
};

// SetTexture's ID that unbinds the stage.
enum HostTextureId : unsigned int
{
    TEXTURE_NONE = 0,
};

// SetIndices: the index width in bits (anything but 32 gives 16-bit indices).
enum HostIndexBits
{
    INDEX_BITS_16 = 16,
    INDEX_BITS_32 = 32,
};

// CreateVertexBuffer and CreateIndexBuffer: the Direct3D 9 style usage mask,
// of which the device reads this bit only. Without it the buffer is immutable.
enum HostUsage
{
    USAGE_DYNAMIC = 0x200,
};

// Codes of dynamic and render-target textures; codes without a name map to
// DXGI_FORMAT_UNKNOWN.
enum TextureFormat
{
    TEXTURE_FORMAT_UNKNOWN       = 0,
    TEXTURE_FORMAT_R8G8B8A8      = 1, // 1, 2 and 4 are all R8G8B8A8_UNORM
    TEXTURE_FORMAT_R8G8B8A8_2    = 2,
    TEXTURE_FORMAT_R8G8B8A8_4    = 4,
    TEXTURE_FORMAT_R16G16B16A16F = 12,
    TEXTURE_FORMAT_R32F          = 13,
    TEXTURE_FORMAT_R16F          = 14,
    TEXTURE_FORMAT_R32G32F       = 15,
    TEXTURE_FORMAT_R16G16F       = 16,
    TEXTURE_FORMAT_BC1           = 17,
    TEXTURE_FORMAT_BC2           = 18,
    TEXTURE_FORMAT_BC5           = 19,
    TEXTURE_FORMAT_BC3           = 20,
};

// Host images (CImageData::nFormat): indices into the image-format table.
enum ImageFormat
{
    IMAGE_FORMAT_UNKNOWN       = 0,
    IMAGE_FORMAT_ARGB          = 1,
    IMAGE_FORMAT_A1R5G5B5      = 2,
    IMAGE_FORMAT_A4R4G4B4      = 3,
    IMAGE_FORMAT_X8R8G8B8      = 4,
    IMAGE_FORMAT_RGB           = 5,
    IMAGE_FORMAT_R5G6B5        = 6,
    IMAGE_FORMAT_X1R5G5B5      = 7,
    IMAGE_FORMAT_R32F          = 8,
    IMAGE_FORMAT_G16R16F       = 9,
    IMAGE_FORMAT_A16B16G16R16F = 10,
    IMAGE_FORMAT_DXT1          = 11,
    IMAGE_FORMAT_DXT2          = 12,
    IMAGE_FORMAT_DXT3          = 13,
    IMAGE_FORMAT_DXT4          = 14,
    IMAGE_FORMAT_BC5           = 15,
    IMAGE_FORMAT_DXT5          = 16,
    IMAGE_FORMAT_A8L8          = 17,
    IMAGE_FORMAT_L8            = 18,
    IMAGE_FORMAT_COUNT         = 19,
};

// CreateVertexDeclaration: bits of the component mask. The vertex is laid
// out in the order of this list, whatever the order of the bits; any of the
// VERTEX_INSTANCE_TRANSFORM bits adds the four float4 rows mTransform0..3 of
// input slot 1, one step per instance.
enum HostVertexComponent
{
    VERTEX_POSITION_FLOAT3  = 0x1,     // POSITION0 float3
    VERTEX_POSITION_FLOAT4  = 0x2,     // POSITION0 float4
    VERTEX_POSITION_FLOAT4_2 = 0x200,  // POSITION0 float4, as 0x2
    VERTEX_BLENDINDICES0    = 0x4,     // BLENDINDICES0 ubyte4n
    VERTEX_NORMAL_FLOAT3    = 0x8,     // NORMAL0 float3
    VERTEX_NORMAL_UBYTE4N   = 0x10,    // NORMAL0 ubyte4n
    VERTEX_COLOR0           = 0x20,    // COLOR0 ubyte4n
    VERTEX_COLOR1           = 0x40,    // COLOR1 ubyte4n
    VERTEX_TEXCOORD0        = 0x400,   // TEXCOORD0 float2
    VERTEX_TEXCOORD1        = 0x800,   // TEXCOORD1 float2
    VERTEX_TEXCOORD2        = 0x1000,  // TEXCOORD2 float2
    VERTEX_TEXCOORD3        = 0x2000,  // TEXCOORD3 float2
    VERTEX_TANGENT          = 0x80,    // TANGENT0 ubyte4n
    VERTEX_BLENDINDICES1    = 0x100,   // BLENDINDICES1 ubyte4n
    VERTEX_INSTANCE_TRANSFORM = 0x3C000, // bits 14..17: mTransform0..3 float4, slot 1
};

// ReflectShaderConstants: the stage number of each reflection.
enum HostReflectStage
{
    REFLECT_STAGE_VERTEX = 1,
    REFLECT_STAGE_PIXEL  = 2,
};

// ShaderParamDesc::kind.
enum HostParamKind
{
    PARAM_KIND_BOOL    = 0,
    PARAM_KIND_INT     = 1,
    PARAM_KIND_FLOAT   = 2,
    PARAM_KIND_TEXTURE = 3,
    PARAM_KIND_OTHER   = 0x7FFFFFFF,
};

// QueryOptimalSettings and CreateDLSSFeature: the quality mode (render size
// one half, one over 1.7, two thirds of the output; others: two thirds).
enum HostDLSSQuality
{
    DLSS_MAX_PERF    = 0,
    DLSS_BALANCED    = 1,
    DLSS_MAX_QUALITY = 2,
};

} // namespace ko_graph_dx11
