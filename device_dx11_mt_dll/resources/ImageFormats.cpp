// The host's image-format table and the sizes of its image data.
#include "resources/ImageFormats.h"

namespace ko_graph_dx11
{

// A code is used directly as the index, so the rows must keep the order of the ImageFormat
// enumeration. Block-compressed rows give the average bits of a texel, 4 or 8, and have no channel
// masks.
const ImageFormatDesc ImageFormatInfo[IMAGE_FORMAT_COUNT] = {
    {"UNKNOWN", 0, 0, 0, 0, 0},
    {"ARGB", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"A1R5G5B5", 16, 0x8000, 0x7C00, 0x03E0, 0x001F},
    {"A4R4G4B4", 16, 0xF000, 0x0F00, 0x00F0, 0x000F},
    {"X8R8G8B8", 32, 0, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"RGB", 24, 0, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"R5G6B5", 16, 0, 0xF800, 0x07E0, 0x001F},
    {"X1R5G5B5", 16, 0, 0x7C00, 0x03E0, 0x001F},
    {"R32F", 32, 0, 0xFFFFFFFF, 0, 0},
    {"G16R16F", 32, 0, 0, 0, 0},
    {"A16B16G16R16F", 64, 0, 0, 0, 0},
    {"DXT1", 4, 0, 0, 0, 0},
    {"DXT2", 8, 0, 0, 0, 0},
    {"DXT3", 8, 0, 0, 0, 0},
    {"DXT4", 8, 0, 0, 0, 0},
    {"BC5", 8, 0, 0, 0, 0},
    {"DXT5", 8, 0, 0, 0, 0},
    {"A8L8", 16, 0xFF00, 0x00FF, 0, 0},
    {"L8", 8, 0, 0x00FF, 0, 0},
};

UINT ImageBitsPerTexel(UINT nFormat)
{
    return nFormat < IMAGE_FORMAT_COUNT ? ImageFormatInfo[nFormat].uBitsPerTexel : 0;
}

UINT64 ImageBlockBytes(UINT nFormat)
{
    // A block holds 16 texels: DXT1 gives 4 * 16 / 8 = 8 bytes, DXT5 gives 8 * 16 / 8 = 16.
    return ImageBitsPerTexel(nFormat) * 16 / 8;
}

bool IsBlockImageFormat(UINT nFormat)
{
    // The range test relies on the block formats having adjacent codes, 11 to 16, with BC5 among
    // them at 15.
    return nFormat >= IMAGE_FORMAT_DXT1 && nFormat <= IMAGE_FORMAT_DXT5;
}

UINT64 ImageRowPitch(UINT uWidth, UINT nFormat)
{
    // Partial blocks count as whole ones: a DXT1 row 5 texels wide takes (5 + 3) / 4 = 2 blocks,
    // 16 bytes.
    if (IsBlockImageFormat(nFormat))
        return ((UINT64)uWidth + 3) / 4 * ImageBlockBytes(nFormat);
    return ImageDataSize(uWidth, 1, 1, 1, nFormat);
}

UINT64 ImageDataSize(UINT uWidth, UINT uHeight, UINT uDepth, UINT uLevels, UINT nFormat)
{
    UINT64 uSize = 0;

    if (uLevels == 0)
        uLevels = 1;
    for (UINT i = 0; i < uLevels; ++i)
    {
        // All three reach zero only after the 1x1x1 level, so surplus levels add nothing: 4x1x1 in
        // ARGB gives 16 + 8 + 4 = 28 bytes even for 10 levels. A side that runs out earlier is
        // held at 1 below.
        if (uWidth == 0 && uHeight == 0 && uDepth == 0)
            break;
        if (uWidth == 0)
            uWidth = 1;
        if (uHeight == 0)
            uHeight = 1;
        if (uDepth == 0)
            uDepth = 1;
        if (IsBlockImageFormat(nFormat))
            uSize += ((UINT64)uWidth + 3) / 4 * (((UINT64)uHeight + 3) / 4) * ImageBlockBytes(nFormat) * uDepth;
        else
            uSize += (UINT64)(ImageBitsPerTexel(nFormat) / 8) * uWidth * uHeight * uDepth;
        uWidth >>= 1;
        uHeight >>= 1;
        uDepth >>= 1;
    }
    return uSize;
}

} // namespace ko_graph_dx11
