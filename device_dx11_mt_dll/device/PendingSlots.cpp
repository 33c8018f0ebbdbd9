// Slots whose subsystem is not built yet: each answers with its failure
// value and changes nothing. A subsystem that is built removes its block.
#include "device/RenderDeviceD3D11.h"

namespace ko_graph_dx11
{

// --- Draw submission ---
void CRenderDeviceD3D11::DrawPrimitive(UINT, UINT, UINT)
{}
void CRenderDeviceD3D11::DrawIndexedPrimitive(UINT, UINT, UINT, UINT)
{}
void CRenderDeviceD3D11::DrawPrimitiveInstanced(UINT, UINT, UINT, UINT, UINT)
{}
void CRenderDeviceD3D11::DrawIndexedPrimitiveInstanced(UINT, UINT, UINT, UINT, INT, UINT)
{}
void CRenderDeviceD3D11::DrawViewportPrimitive()
{}

// --- Vertex and index buffers ---
bool CRenderDeviceD3D11::CreateVertexBuffer(INT, UINT, KoIgnoredArg, UINT, KoIgnoredArg, const void*)
{ return false; }
bool CRenderDeviceD3D11::CreateIndexBuffer(INT, UINT, KoIgnoredArg, KoIgnoredArg, UINT, KoIgnoredArg, const void*)
{ return false; }
void CRenderDeviceD3D11::HwSetStreamSource(UINT, INT, const UINT*, const UINT*, const UINT*)
{}
void CRenderDeviceD3D11::SetIndices(UINT, UINT)
{}
bool CRenderDeviceD3D11::LockVertexBuffer(UINT, KoIgnoredArg, void**)
{ return false; }
void CRenderDeviceD3D11::UnlockVertexBuffer(UINT)
{}
bool CRenderDeviceD3D11::LockIndexBuffer(UINT, KoIgnoredArg, void**)
{ return false; }
void CRenderDeviceD3D11::UnlockIndexBuffer(UINT)
{}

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
