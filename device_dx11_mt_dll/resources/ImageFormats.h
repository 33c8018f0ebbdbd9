// The host's image formats and the layout of its image data. The host
// stores every level tightly packed, faces one after the other; these rules
// give the sizes the device walks that data with.
#pragma once

#include <windows.h>

#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

// One entry of the image-format table: the channel masks of a texel read as
// an unsigned integer. Only the bits per texel enter any computation.
struct ImageFormatDesc
{
    const char* pszName;
    UINT        uBitsPerTexel;
    UINT        uAlphaMask;
    UINT        uRedMask;
    UINT        uGreenMask;
    UINT        uBlueMask;
};

// Indexed by ImageFormat.
extern const ImageFormatDesc ImageFormatInfo[IMAGE_FORMAT_COUNT];

// The bits of one texel; 0 for a value outside the table.
UINT ImageBitsPerTexel(UINT nFormat);

// Bytes of a 4x4 block of a block-compressed image format.
UINT64 ImageBlockBytes(UINT nFormat);

// "DXT1" to "DXT5" and "BC5": stored in 4x4 blocks.
bool IsBlockImageFormat(UINT nFormat);

// Bytes of one row of a level uWidth texels wide (of one row of blocks for a
// block-compressed format). A value outside the table has rows of 0 bytes.
UINT64 ImageRowPitch(UINT uWidth, UINT nFormat);

// Bytes of uLevels levels (at least one) from uWidth x uHeight x uDepth down.
// Computed in 64 bits: no image the host can describe overflows it.
UINT64 ImageDataSize(UINT uWidth, UINT uHeight, UINT uDepth, UINT uLevels, UINT nFormat);

} // namespace ko_graph_dx11
