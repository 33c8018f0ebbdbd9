// Float4 constant registers of the vertex and pixel stages.
#pragma once

#include <d3d11.h>

namespace ko_graph_dx11
{

struct CShaderConstantGroup
{
    UINT          m_uCapacity[2]   = {512, 256}; // float4 registers: vertex, pixel
    ID3D11Buffer* m_pBuffer[2]     = {nullptr, nullptr};
    ID3D11Buffer* m_pBound[2]      = {nullptr, nullptr};
    float*        m_pMapped[2]     = {nullptr, nullptr};
};

} // namespace ko_graph_dx11
