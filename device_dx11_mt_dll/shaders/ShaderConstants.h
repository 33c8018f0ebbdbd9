// Float4 constant registers of the vertex and pixel stages.
//
// The whole-buffer path: each stage keeps one dynamic constant buffer laid
// out as its register file (register n at bytes 16n..16n+15), bound at
// constant-buffer slot 0. Writes go straight into the mapped buffer; the
// draw's commit unmaps it, and binds it whenever it is not the buffer bound
// (also without writes, after the bindings were forgotten). Devices with offset binding take the ring instead (ConstantRing.h).
#pragma once

#include <d3d11.h>
#include <xmmintrin.h>

#include "shaders/ConstantRing.h"

namespace ko_graph_dx11
{

enum
{
    SHADER_STAGE_VERTEX = 0,
    SHADER_STAGE_PIXEL  = 1,
    SHADER_STAGE_COUNT  = 2,
};

// A few registers per call: copied in place, one float4 at a time, which
// costs less than a call of the C library's memcpy for such sizes.
inline void CopyRegisters(float* pfDest, const float* pfData, UINT uCount)
{
    for (UINT i = 0; i < uCount; ++i) // a count of 0 may come without data
        _mm_storeu_ps(pfDest + (size_t)i * 4, _mm_loadu_ps(pfData + (size_t)i * 4));
}

struct CShaderConstantGroup
{
    UINT          m_uCapacity[2]   = {512, 256}; // float4 registers: vertex, pixel
    ID3D11Buffer* m_pBuffer[2]     = {nullptr, nullptr};
    ID3D11Buffer* m_pBound[2]      = {nullptr, nullptr}; // not owned
    float*        m_pMapped[2]     = {nullptr, nullptr}; // while mapped
    CConstantRing m_Ring;
};

} // namespace ko_graph_dx11
