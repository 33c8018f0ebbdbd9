/*
 * Answers questions about a DXGI format from its numeric value alone, using constant tables and
 * ranges of the enumeration, with no state and no device. GetBytesPerBlock builds on
 * GetBitsPerPixel and IsBlockCompressed, and IsSrgbFormat on GetLinearFormat, so a change to a
 * range or a table row carries through to them. A format that isn't covered gets a neutral answer
 * rather than an error: 0, false, the format itself or a placeholder name.
 */
#include "resources/DxgiFormats.h"

namespace ko_graph_dx11
{

namespace
{

struct SrgbTwin
{
    DXGI_FORMAT eLinear;
    DXGI_FORMAT eSrgb;
};

// Searched in both directions. Each format appears once, so the two lookups undo each other for
// the listed pairs. TYPELESS formats have no row and come back unchanged.
const SrgbTwin s_aSrgbTwins[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
    {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB},
    {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
    {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
    {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
    {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB},
};

// Indexed by value, from DXGI_FORMAT_UNKNOWN to DXGI_FORMAT_B4G4R4A4_UNORM.
const char* const s_apszFormatNames[] = {
    "UNKNOWN", "R32G32B32A32_TYPELESS", "R32G32B32A32_FLOAT", "R32G32B32A32_UINT", "R32G32B32A32_SINT",
    "R32G32B32_TYPELESS", "R32G32B32_FLOAT", "R32G32B32_UINT", "R32G32B32_SINT", "R16G16B16A16_TYPELESS",
    "R16G16B16A16_FLOAT", "R16G16B16A16_UNORM", "R16G16B16A16_UINT", "R16G16B16A16_SNORM", "R16G16B16A16_SINT",
    "R32G32_TYPELESS", "R32G32_FLOAT", "R32G32_UINT", "R32G32_SINT", "R32G8X24_TYPELESS", "D32_FLOAT_S8X24_UINT",
    "R32_FLOAT_X8X24_TYPELESS", "X32_TYPELESS_G8X24_UINT", "R10G10B10A2_TYPELESS", "R10G10B10A2_UNORM",
    "R10G10B10A2_UINT", "R11G11B10_FLOAT", "R8G8B8A8_TYPELESS", "R8G8B8A8_UNORM", "R8G8B8A8_UNORM_SRGB",
    "R8G8B8A8_UINT", "R8G8B8A8_SNORM", "R8G8B8A8_SINT", "R16G16_TYPELESS", "R16G16_FLOAT", "R16G16_UNORM",
    "R16G16_UINT", "R16G16_SNORM", "R16G16_SINT", "R32_TYPELESS", "D32_FLOAT", "R32_FLOAT", "R32_UINT", "R32_SINT",
    "R24G8_TYPELESS", "D24_UNORM_S8_UINT", "R24_UNORM_X8_TYPELESS", "X24_TYPELESS_G8_UINT", "R8G8_TYPELESS",
    "R8G8_UNORM", "R8G8_UINT", "R8G8_SNORM", "R8G8_SINT", "R16_TYPELESS", "R16_FLOAT", "D16_UNORM", "R16_UNORM",
    "R16_UINT", "R16_SNORM", "R16_SINT", "R8_TYPELESS", "R8_UNORM", "R8_UINT", "R8_SNORM", "R8_SINT", "A8_UNORM",
    "R1_UNORM", "R9G9B9E5_SHAREDEXP", "R8G8_B8G8_UNORM", "G8R8_G8B8_UNORM", "BC1_TYPELESS", "BC1_UNORM",
    "BC1_UNORM_SRGB", "BC2_TYPELESS", "BC2_UNORM", "BC2_UNORM_SRGB", "BC3_TYPELESS", "BC3_UNORM", "BC3_UNORM_SRGB",
    "BC4_TYPELESS", "BC4_UNORM", "BC4_SNORM", "BC5_TYPELESS", "BC5_UNORM", "BC5_SNORM", "B5G6R5_UNORM",
    "B5G5R5A1_UNORM", "B8G8R8A8_UNORM", "B8G8R8X8_UNORM", "R10G10B10_XR_BIAS_A2_UNORM", "B8G8R8A8_TYPELESS",
    "B8G8R8A8_UNORM_SRGB", "B8G8R8X8_TYPELESS", "B8G8R8X8_UNORM_SRGB", "BC6H_TYPELESS", "BC6H_UF16", "BC6H_SF16",
    "BC7_TYPELESS", "BC7_UNORM", "BC7_UNORM_SRGB", "AYUV", "Y410", "Y416", "NV12", "P010", "P016", "420_OPAQUE",
    "YUY2", "Y210", "Y216", "NV11", "AI44", "IA44", "P8", "A8P8", "B4G4R4A4_UNORM",
};
// The names are found by position, so one left out would shift all that follow. This also catches
// a lost comma, which would join two names into one, but not two names in the wrong order.
static_assert(sizeof(s_apszFormatNames) / sizeof(s_apszFormatNames[0]) == DXGI_FORMAT_B4G4R4A4_UNORM + 1,
              "one name per value");

} // namespace

UINT GetBitsPerPixel(DXGI_FORMAT eFormat)
{
    // The formats named here lie outside all the ranges tested below, so neither part can override
    // the other.
    switch (eFormat)
    {
    case DXGI_FORMAT_R1_UNORM:
        return 1;
    case DXGI_FORMAT_BC1_TYPELESS:
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
    case DXGI_FORMAT_BC4_TYPELESS:
    case DXGI_FORMAT_BC4_UNORM:
    case DXGI_FORMAT_BC4_SNORM:
        // A 4x4 block of these takes 8 bytes: 64 bits over 16 pixels is 4.
        return 4;
    case DXGI_FORMAT_R8G8_B8G8_UNORM:
    case DXGI_FORMAT_G8R8_G8B8_UNORM:
    // Three 9-bit mantissas and one shared 5-bit exponent: 3 * 9 + 5 = 32.
    case DXGI_FORMAT_R9G9B9E5_SHAREDEXP:
        return 32;
    case DXGI_FORMAT_B5G6R5_UNORM:
    case DXGI_FORMAT_B5G5R5A1_UNORM:
        return 16;
    default:
        break;
    }
    // The enumeration groups the plain formats by size.
    if (eFormat >= DXGI_FORMAT_R32G32B32A32_TYPELESS && eFormat <= DXGI_FORMAT_R32G32B32A32_SINT)
        return 128;
    if (eFormat >= DXGI_FORMAT_R32G32B32_TYPELESS && eFormat <= DXGI_FORMAT_R32G32B32_SINT)
        return 96;
    // Unused bits count, since they take up memory: R32G8X24 is 32 + 8 + 24 = 64.
    if (eFormat >= DXGI_FORMAT_R16G16B16A16_TYPELESS && eFormat <= DXGI_FORMAT_X32_TYPELESS_G8X24_UINT)
        return 64;
    if (eFormat >= DXGI_FORMAT_R10G10B10A2_TYPELESS && eFormat <= DXGI_FORMAT_X24_TYPELESS_G8_UINT)
        return 32;
    if (eFormat >= DXGI_FORMAT_R8G8_TYPELESS && eFormat <= DXGI_FORMAT_R16_SINT)
        return 16;
    if (eFormat >= DXGI_FORMAT_R8_TYPELESS && eFormat <= DXGI_FORMAT_A8_UNORM)
        return 8;
    // A block of these takes 16 bytes: 128 bits over 16 pixels is 8. The same holds for BC5, BC6H
    // and BC7 below.
    if (eFormat >= DXGI_FORMAT_BC2_TYPELESS && eFormat <= DXGI_FORMAT_BC3_UNORM_SRGB)
        return 8;
    if (eFormat >= DXGI_FORMAT_BC5_TYPELESS && eFormat <= DXGI_FORMAT_BC5_SNORM)
        return 8;
    // R10G10B10_XR_BIAS_A2_UNORM sits among the BGRA formats in the enumeration and fits as well:
    // 3 * 10 + 2 = 32.
    if (eFormat >= DXGI_FORMAT_B8G8R8A8_UNORM && eFormat <= DXGI_FORMAT_B8G8R8X8_UNORM_SRGB)
        return 32;
    if (eFormat >= DXGI_FORMAT_BC6H_TYPELESS && eFormat <= DXGI_FORMAT_BC7_UNORM_SRGB)
        return 8;
    // UNKNOWN and video formats such as NV12 end here. Callers must check for 0 before they divide
    // by the result.
    return 0;
}

bool IsBlockCompressed(DXGI_FORMAT eFormat)
{
    // Two ranges are needed because the B5G6R5 to B8G8R8X8 formats lie between BC5 and BC6H.
    return (eFormat >= DXGI_FORMAT_BC1_TYPELESS && eFormat <= DXGI_FORMAT_BC5_SNORM) ||
           (eFormat >= DXGI_FORMAT_BC6H_TYPELESS && eFormat <= DXGI_FORMAT_BC7_UNORM_SRGB);
}

UINT GetBytesPerBlock(DXGI_FORMAT eFormat)
{
    UINT uBits = GetBitsPerPixel(eFormat);
    // Bits per pixel times 16 pixels, in bytes: BC1 gives 4 * 16 / 8 = 8, BC3 gives 8 * 16 / 8 =
    // 16.
    if (IsBlockCompressed(eFormat))
        return uBits * 16 / 8;
    // Two pixels share one 32-bit word in these.
    if (eFormat == DXGI_FORMAT_R8G8_B8G8_UNORM || eFormat == DXGI_FORMAT_G8R8_G8B8_UNORM)
        return 0;
    // R1_UNORM has 1 bit and so gives 0, R16G16B16A16_FLOAT gives 64 / 8 = 8, and an unknown size
    // stays 0. The two-pixel formats must be turned away before this line, or their 32 bits would
    // come out as 4 bytes.
    return uBits % 8 ? 0 : uBits / 8;
}

DXGI_FORMAT GetSrgbFormat(DXGI_FORMAT eFormat)
{
    for (const SrgbTwin& rTwin : s_aSrgbTwins)
        if (rTwin.eLinear == eFormat)
            return rTwin.eSrgb;
    return eFormat;
}

DXGI_FORMAT GetLinearFormat(DXGI_FORMAT eFormat)
{
    for (const SrgbTwin& rTwin : s_aSrgbTwins)
        if (rTwin.eSrgb == eFormat)
            return rTwin.eLinear;
    return eFormat;
}

bool IsSrgbFormat(DXGI_FORMAT eFormat)
{
    // Only a format in the sRGB column is changed by GetLinearFormat: BC1_UNORM_SRGB becomes
    // BC1_UNORM and gives true, while R32_FLOAT comes back as it is and gives false.
    return GetLinearFormat(eFormat) != eFormat;
}

const char* GetFormatName(DXGI_FORMAT eFormat)
{
    // The cast makes one comparison cover both ends, as a negative value turns into a huge one: -1
    // becomes 4294967295. The result points to a string constant, so callers must not free it.
    if ((UINT)eFormat < sizeof(s_apszFormatNames) / sizeof(s_apszFormatNames[0]))
        return s_apszFormatNames[eFormat];
    return "unknown format";
}

} // namespace ko_graph_dx11
