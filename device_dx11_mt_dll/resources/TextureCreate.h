// The host's texture-format codes in DXGI terms, and the half floats of the
// random-direction texture.
#pragma once

#include <dxgiformat.h>
#include <windows.h>

namespace ko_graph_dx11
{

// DXGI_FORMAT_UNKNOWN for a code without a mapping (texture creation then
// fails in the platform).
DXGI_FORMAT TextureFormatToDXGI(UINT uTextureFormat);
// The host's code for a DXGI format; 0 for a format it has no code for.
UINT DXGIToTextureFormat(DXGI_FORMAT eFormat);

// 16-bit float of fValue, truncated (not rounded); magnitudes up to 0.0001
// give +0. Exact for the values the random texture stores.
WORD FloatToHalf(float fValue);

} // namespace ko_graph_dx11
