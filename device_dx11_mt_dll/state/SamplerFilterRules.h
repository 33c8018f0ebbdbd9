// The host sets magnification, minification and mip filtering one at a time;
// Direct3D 11 wants them combined in one D3D11_FILTER. Filter types: 1 point,
// 2 linear, 3 anisotropic; anything else takes the linear branches.
#pragma once

#include <d3d11.h>

#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

// The magnification and minification rules filter linearly between mip
// levels whatever mip filter was set before.
inline D3D11_FILTER MagFilterRule(UINT uMag, UINT uMin)
{
    if (uMag == HOST_FILTER_ANISOTROPIC)
        return D3D11_FILTER_ANISOTROPIC;
    if (uMag == HOST_FILTER_POINT)
        return uMin == HOST_FILTER_POINT ? D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR
                                         : D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR;
    return uMin == HOST_FILTER_POINT ? D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
}

inline D3D11_FILTER MinFilterRule(UINT uMin, UINT uMag)
{
    if (uMin == HOST_FILTER_ANISOTROPIC)
        return D3D11_FILTER_ANISOTROPIC;
    if (uMin == HOST_FILTER_POINT)
        return uMag == HOST_FILTER_POINT ? D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR
                                         : D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR;
    return uMag == HOST_FILTER_POINT ? D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
}

// Only exact point/linear pairs (and anisotropic with anisotropic) change the
// filter; any other pair keeps eCurrent.
inline D3D11_FILTER MipFilterRule(UINT uMip, UINT uMin, UINT uMag, D3D11_FILTER eCurrent)
{
    if (uMin == HOST_FILTER_ANISOTROPIC && uMag == HOST_FILTER_ANISOTROPIC)
        return uMip == HOST_FILTER_ANISOTROPIC ? D3D11_FILTER_ANISOTROPIC : eCurrent;
    bool bMinPoint = uMin == HOST_FILTER_POINT, bMagPoint = uMag == HOST_FILTER_POINT;
    bool bPair = (bMinPoint || uMin == HOST_FILTER_LINEAR) && (bMagPoint || uMag == HOST_FILTER_LINEAR);
    if (!bPair || uMip == HOST_FILTER_ANISOTROPIC)
        return eCurrent;
    // D3D11_FILTER bits: 0x10 linear minification, 0x04 linear magnification, 0x01 linear mip.
    UINT uFilter = (bMinPoint ? 0 : 0x10) | (bMagPoint ? 0 : 0x04) | (uMip == HOST_FILTER_POINT ? 0 : 0x01);
    return (D3D11_FILTER)uFilter;
}

} // namespace ko_graph_dx11
