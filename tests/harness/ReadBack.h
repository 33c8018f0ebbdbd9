// Reading what a texture holds: one copy, one map, then any texel.
//
//   ko_test::CReadBack ReadBack(pTarget);            // after the draw
//   KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 64, 64), 0xFF00FF00u, 1);
//   KO_CHECK_COLOR(ReadBack.Color(32, 32), 0xFFFF0000u, 1);
#pragma once

#include <d3d11.h>

namespace ko_test
{

// A texel as four floats. Channels the format lacks read as 0, alpha as 1;
// sRGB formats give their stored (encoded) values.
struct Texel
{
    float fR, fG, fB, fA;
};

// A copy of one mip level of a 2D texture (slice 0), mapped for reading until
// the object goes. Any usage and bind flags; a multisampled texture is
// resolved first. Reads R8, R8G8, R8G8B8A8 and B8G8R8A8 (UNORM and sRGB),
// R16_FLOAT, R16G16_FLOAT, R16G16B16A16_FLOAT, R32_FLOAT, R32G32_FLOAT and
// R32G32B32A32_FLOAT. Uses the texture's own device and immediate context.
class CReadBack
{
public:
    explicit CReadBack(ID3D11Texture2D* pTexture, UINT uMipLevel = 0);
    ~CReadBack();
    CReadBack(const CReadBack&) = delete;
    CReadBack& operator=(const CReadBack&) = delete;

    // False when the copy could not be made or the format is not read;
    // Texel then gives zeros.
    bool        Ok() const { return m_pData != nullptr; }
    UINT        Width() const { return m_uWidth; }
    UINT        Height() const { return m_uHeight; }
    DXGI_FORMAT Format() const { return m_eFormat; }

    Texel Read(UINT uX, UINT uY) const;
    // 0xAARRGGBB: exact for the 8-bit formats, others are clamped and rounded.
    DWORD Color(UINT uX, UINT uY) const;

private:
    ID3D11DeviceContext* m_pContext = nullptr;
    ID3D11Texture2D*     m_pStaging = nullptr;
    const BYTE*          m_pData    = nullptr;
    UINT                 m_uPitch   = 0;
    UINT                 m_uWidth   = 0;
    UINT                 m_uHeight  = 0;
    DXGI_FORMAT          m_eFormat  = DXGI_FORMAT_UNKNOWN;
};

// Right and bottom exclusive, as Direct3D's boxes.
inline RECT Rect(LONG nLeft, LONG nTop, LONG nRight, LONG nBottom)
{
    RECT Result = {nLeft, nTop, nRight, nBottom};
    return Result;
}

// True when each channel of two 0xAARRGGBB colours differs by at most byTolerance.
bool ColorsMatch(DWORD dwActual, DWORD dwExpected, BYTE byTolerance);
bool TexelsMatch(const Texel& rActual, const Texel& rExpected, float fTolerance);

// The checks behind the macros: each texel of rRect (clipped to the texture)
// against the colour; the first that differs is reported, with its position
// and both values, as a failure at pszFile:nLine. Returns whether all matched.
bool CheckRect(const char* pszFile, int nLine, const CReadBack& rReadBack, const RECT& rRect, DWORD dwExpected,
               BYTE byTolerance);
bool CheckRect(const char* pszFile, int nLine, const CReadBack& rReadBack, const RECT& rRect, const Texel& rExpected,
               float fTolerance);
bool CheckColor(const char* pszFile, int nLine, DWORD dwActual, DWORD dwExpected, BYTE byTolerance);

} // namespace ko_test

// colour: 0xAARRGGBB with a per-channel tolerance in 1/255, or a Texel with a float tolerance.
#define KO_CHECK_RECT(readback, rect, colour, tolerance) \
    ko_test::CheckRect(__FILE__, __LINE__, (readback), (rect), (colour), (tolerance))
// Two 0xAARRGGBB colours.
#define KO_CHECK_COLOR(actual, expected, tolerance) \
    ko_test::CheckColor(__FILE__, __LINE__, (actual), (expected), (tolerance))
