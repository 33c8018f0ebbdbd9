// What the device last bound to the input assembler: vertex streams and the
// index buffer. A host of the Direct3D 9 kind sets its streams again before
// every draw; the record lets the device skip the calls that change nothing.
//
// The pointers are not owned: while bound, the context holds its own
// reference, so a recorded buffer cannot be freed and its address reused.
// Whatever clears the context behind the device resets it (_ResetBindings).
#pragma once

#include <d3d11.h>

namespace ko_graph_dx11
{

enum
{
    INPUT_SLOT_COUNT = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT,
};

struct CInputBindings
{
    ID3D11Buffer* m_apVertexBuffer[INPUT_SLOT_COUNT] = {};
    UINT          m_auStride[INPUT_SLOT_COUNT]       = {};
    UINT          m_auOffset[INPUT_SLOT_COUNT]       = {};
    ID3D11Buffer* m_pIndexBuffer                     = nullptr;
    DXGI_FORMAT   m_eIndexFormat                     = DXGI_FORMAT_UNKNOWN;

    // Nothing bound, as after ClearState.
    void Reset() { *this = CInputBindings(); }
};

} // namespace ko_graph_dx11
