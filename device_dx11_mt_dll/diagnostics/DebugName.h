// Debug names of the Direct3D objects the device makes, as graphics debuggers
// (RenderDoc, PIX, the debug layer) show them: "blend state #3", "vertex
// constants", "texture 1204 (render target, R16G16B16A16_FLOAT, 1280x720)".
//
// A name is set once, where the object is made, from text formatted into a
// stack buffer (a longer name is cut). Setting it may fail; that is ignored:
// names are a debugging aid, never a reason to fail a creation.
#pragma once

#include <d3d11.h>
#include <dxgi.h>

namespace ko_graph_dx11
{

enum
{
    DEBUG_NAME_MAX = 128, // bytes of a name, without a terminator
};

#if defined(__GNUC__)
#define KO_DEBUG_NAME_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#else
#define KO_DEBUG_NAME_FORMAT
#endif

// A null object is ignored.
void SetDebugName(ID3D11DeviceChild* pObject, const char* pszFormat, ...) KO_DEBUG_NAME_FORMAT;
void SetDebugName(IDXGIObject* pObject, const char* pszFormat, ...) KO_DEBUG_NAME_FORMAT;

} // namespace ko_graph_dx11
