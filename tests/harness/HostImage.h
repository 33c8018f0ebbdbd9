// The host's record of an ARGB image of one level over pixels it owns.
#pragma once

#include <string.h>

#include "RenderDeviceDX.h"
#include "RenderDeviceDXNames.h"

namespace ko_test
{

inline CImageData ArgbImage(DWORD* pdwTexels, INT nWidth, INT nHeight)
{
    CImageData Image;
    memset(&Image, 0, sizeof(Image));
    Image.nWidth     = nWidth;
    Image.nHeight    = nHeight;
    Image.nDataSize  = nWidth * nHeight * 4;
    Image.nFormat    = ko_graph_dx11::IMAGE_FORMAT_ARGB;
    Image.nFaces     = 1;
    Image.nDepth     = 1;
    Image.nMipLevels = 1;
    Image.pPixels    = pdwTexels;
    return Image;
}

} // namespace ko_test
