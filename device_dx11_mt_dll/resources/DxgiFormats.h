// What the device needs to know about a DXGI format: its size, whether it is
// block-compressed, its sRGB twin, and its name.
#pragma once

#include <dxgi.h>

namespace ko_graph_dx11
{

// Size of one pixel in bits (block-compressed formats by their average); 0
// for formats without one (unknown, video).
UINT GetBitsPerPixel(DXGI_FORMAT eFormat);

// BC1 to BC7: stored in 4x4 blocks.
bool IsBlockCompressed(DXGI_FORMAT eFormat);

// Bytes of one 4x4 block of a block-compressed format, of one texel of any
// other; 0 where neither is a whole number of bytes (unknown, R1_UNORM, the
// two-pixel packed formats, video).
UINT GetBytesPerBlock(DXGI_FORMAT eFormat);

// The sRGB format with the same layout, and back; a format without a twin
// is its own answer.
DXGI_FORMAT GetSrgbFormat(DXGI_FORMAT eFormat);
DXGI_FORMAT GetLinearFormat(DXGI_FORMAT eFormat);
bool        IsSrgbFormat(DXGI_FORMAT eFormat);

// The format's name without the DXGI_FORMAT_ prefix ("R16G16B16A16_FLOAT"),
// "unknown format" for a value past the table; never null.
const char* GetFormatName(DXGI_FORMAT eFormat);

} // namespace ko_graph_dx11
