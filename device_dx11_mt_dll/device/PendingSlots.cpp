// Slots whose subsystem is not built yet: each answers with its failure
// value and changes nothing. A subsystem that is built removes its block.
#include "device/RenderDeviceD3D11.h"

namespace ko_graph_dx11
{

// --- Textures ---
bool CRenderDeviceD3D11::SaveRenderTargetToImage(CImageData*, KoIgnoredArg, bool)
{ return false; }
bool CRenderDeviceD3D11::CreateTextureByMem(UINT, bool, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, KoIgnoredArg, BYTE, KoIgnoredArg, CImageData*, bool)
{ return false; }
void CRenderDeviceD3D11::SetTexture(UINT, UINT)
{}
bool CRenderDeviceD3D11::UpdateDynamicTexture(UINT, const void*)
{ return false; }

} // namespace ko_graph_dx11
