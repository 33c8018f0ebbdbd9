// What the texture tests share: host memory that ends at a page with no
// access (harness/GuardedBuffer.h), a small encoder of solid-colour blocks, and a sampler that draws a
// texture bound at pixel stage 0 over a 64 x 64 target.
#pragma once

#include <d3d11.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/GuardedBuffer.h"
#include "harness/RawScene.h"

namespace ko_test
{

// Colours are 0xAARRGGBB, as the harness's read-back gives them.
//
// Appends one level of a block format ("DXT1", "DXT3", "DXT5", "BC5"), each
// 4 x 4 block solid in the colour Color(block column, block row) gives.
void AppendBlockLevel(std::vector<BYTE>& rData, UINT nFormat, UINT uWidth, UINT uHeight,
                      const std::function<DWORD(UINT, UINT)>& Color);

// Appends one level of uWidth x uHeight texels of a host image format, every
// texel dwColor. Block formats get solid blocks ("BC5" keeps red and green),
// "L8" its red, any other format 32-bit texels in the byte order R, G, B, A.
void AppendSolidLevel(std::vector<BYTE>& rData, UINT nFormat, UINT uWidth, UINT uHeight, DWORD dwColor);

// The colour a solid block of dwColor decodes to: 5:6:5 colour endpoints,
// 4-bit alpha for "DXT3", and for "BC5" blue 0 and alpha 255.
DWORD DecodedBlockColor(UINT nFormat, DWORD dwColor);

// The 0xAARRGGBB colour of a texel stored as the bytes R, G, B, A, and back.
DWORD RgbaBytesToColor(DWORD dwBytes);

// Lines of sLog that report the check in CRenderDeviceD3D11::<pszOperation>,
// at whatever source line.
size_t CountDeviceChecks(const std::string& sLog, const char* pszCheck, const char* pszOperation);

// Draws with the view bound at pixel stage 0 into a 64 x 64 R8G8B8A8 target
// through point sampling; read the target with the harness's CReadBack.
class CStageSampler
{
public:
    CStageSampler(ID3D11Device* pDevice, ID3D11DeviceContext* pContext);
    ~CStageSampler();
    CStageSampler(const CStageSampler&) = delete;
    CStageSampler& operator=(const CStageSampler&) = delete;

    bool IsReady() const { return m_bReady; }
    // A 2D texture's level fLevel stretched over the target.
    void Draw2D(float fLevel);
    // A cube's level fLevel seen along the axis of face uFace (+X, -X, +Y, -Y, +Z, -Z).
    void DrawCube(UINT uFace, float fLevel);
    ID3D11Texture2D* Target() { return m_Target.Texture(); }

    enum { SIZE = 64 };

private:
    void Draw(ID3D11PixelShader* pShader, const float afParams[8]); // level, 0, 0, 0, cube axis

    ID3D11Device*           m_pDevice  = nullptr;
    ID3D11DeviceContext*    m_pContext = nullptr;
    CRawTarget              m_Target;
    bool                    m_bReady   = false;
    ID3D11VertexShader*     m_pVS      = nullptr;
    ID3D11PixelShader*      m_p2DPS    = nullptr;
    ID3D11PixelShader*      m_pCubePS  = nullptr;
    ID3D11InputLayout*      m_pLayout  = nullptr;
    ID3D11Buffer*           m_pQuad    = nullptr;
    ID3D11Buffer*           m_pParams  = nullptr;
};

} // namespace ko_test
