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

const SrgbTwin s_aSrgbTwins[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
    {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB},
    {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
    {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
    {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
    {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB},
};

} // namespace

UINT GetBitsPerPixel(DXGI_FORMAT eFormat)
{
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
        return 4;
    case DXGI_FORMAT_R8G8_B8G8_UNORM:
    case DXGI_FORMAT_G8R8_G8B8_UNORM:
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
    if (eFormat >= DXGI_FORMAT_R16G16B16A16_TYPELESS && eFormat <= DXGI_FORMAT_X32_TYPELESS_G8X24_UINT)
        return 64;
    if (eFormat >= DXGI_FORMAT_R10G10B10A2_TYPELESS && eFormat <= DXGI_FORMAT_X24_TYPELESS_G8_UINT)
        return 32;
    if (eFormat >= DXGI_FORMAT_R8G8_TYPELESS && eFormat <= DXGI_FORMAT_R16_SINT)
        return 16;
    if (eFormat >= DXGI_FORMAT_R8_TYPELESS && eFormat <= DXGI_FORMAT_A8_UNORM)
        return 8;
    if (eFormat >= DXGI_FORMAT_BC2_TYPELESS && eFormat <= DXGI_FORMAT_BC3_UNORM_SRGB)
        return 8;
    if (eFormat >= DXGI_FORMAT_BC5_TYPELESS && eFormat <= DXGI_FORMAT_BC5_SNORM)
        return 8;
    if (eFormat >= DXGI_FORMAT_B8G8R8A8_UNORM && eFormat <= DXGI_FORMAT_B8G8R8X8_UNORM_SRGB)
        return 32;
    if (eFormat >= DXGI_FORMAT_BC6H_TYPELESS && eFormat <= DXGI_FORMAT_BC7_UNORM_SRGB)
        return 8;
    return 0;
}

bool IsBlockCompressed(DXGI_FORMAT eFormat)
{
    return (eFormat >= DXGI_FORMAT_BC1_TYPELESS && eFormat <= DXGI_FORMAT_BC5_SNORM) ||
           (eFormat >= DXGI_FORMAT_BC6H_TYPELESS && eFormat <= DXGI_FORMAT_BC7_UNORM_SRGB);
}

UINT GetBytesPerBlock(DXGI_FORMAT eFormat)
{
    UINT uBits = GetBitsPerPixel(eFormat);
    if (IsBlockCompressed(eFormat))
        return uBits * 16 / 8;
    // Two pixels share one 32-bit word in these.
    if (eFormat == DXGI_FORMAT_R8G8_B8G8_UNORM || eFormat == DXGI_FORMAT_G8R8_G8B8_UNORM)
        return 0;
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
    return GetLinearFormat(eFormat) != eFormat;
}

} // namespace ko_graph_dx11
