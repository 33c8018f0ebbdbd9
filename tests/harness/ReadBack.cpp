/*
 * Copies one mip level of a texture to CPU memory and compares its texels with expected colours,
 * reporting mismatches as gtest failures at the caller's file and line. The CReadBack constructor
 * does all the GPU work (drain, resolve, copy, map), so later reads touch only the mapped copy and
 * do not see draws made afterwards. Read decodes a texel to floats, and Color packs that result
 * into 0xAARRGGBB. Both CheckRect overloads run one template, in which the type of the expected
 * value selects how texels are read, compared and printed.
 */
#include "harness/ReadBack.h"

#include "device/SubmitQueue.h"

#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include "diagnostics/ErrorTrace.h"

namespace ko_test
{

namespace
{

// Zero marks a format as not readable, which makes the constructor give up. A format added here
// also needs its case in CReadBack::Read, whose default branch copies the bytes as 32-bit floats.
UINT BytesPerTexel(DXGI_FORMAT eFormat)
{
    switch (eFormat)
    {
    case DXGI_FORMAT_R8_UNORM:
        return 1;
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R16_FLOAT:
        return 2;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
        return 4;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R32G32_FLOAT:
        return 8;
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return 16;
    default:
        return 0;
    }
}

// Moves the exponent bias from 15 to 127 (hence +112) and widens the mantissa from 10 to 23 bits
// (hence << 13). For example 0x3C00 has exponent 15 and mantissa 0, which gives exponent 127, bits
// 0x3F800000, so 1.0.
float HalfToFloat(WORD wHalf)
{
    const UINT uSign     = (UINT)(wHalf >> 15) << 31;
    UINT       uExponent = (wHalf >> 10) & 0x1F;
    UINT       uMantissa = wHalf & 0x3FF;
    UINT       uBits;
    if (uExponent == 0x1F) // infinity or NaN
        uBits = uSign | 0x7F800000u | (uMantissa << 13);
    else if (uExponent != 0)
        uBits = uSign | ((uExponent + 112) << 23) | (uMantissa << 13);
    else if (uMantissa == 0)
        uBits = uSign;
    else // subnormal: normalise
    {
        // 113 is the float exponent of the smallest normal half (1 + 112). Each shift towards the
        // implicit bit 0x400 lowers it by one: 0x0001 takes ten shifts and ends at exponent 103,
        // which is 2^-24. The mantissa is not zero here, so the loop ends.
        uExponent = 113;
        while (!(uMantissa & 0x400))
        {
            uMantissa <<= 1;
            --uExponent;
        }
        uBits = uSign | (uExponent << 23) | ((uMantissa & 0x3FF) << 13);
    }
    float fResult;
    memcpy(&fResult, &uBits, sizeof(fResult));
    return fResult;
}

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. A byte that Read divided by 255 comes
// back as the same byte.
DWORD ToByte(float fValue)
{
    if (!(fValue > 0.0f)) // NaN too
        return 0;
    if (fValue >= 1.0f)
        return 255;
    return (DWORD)(fValue * 255.0f + 0.5f);
}

} // namespace

// Each early return leaves m_pData null, which is what Ok(), Read and the destructor test.
CReadBack::CReadBack(ID3D11Texture2D* pTexture, UINT uMipLevel)
{
    if (!pTexture)
        return;
    D3D11_TEXTURE2D_DESC Desc;
    pTexture->GetDesc(&Desc);
    m_eFormat = Desc.Format;
    if (!BytesPerTexel(Desc.Format) || uMipLevel >= Desc.MipLevels)
        return;

    ID3D11Device* pDevice = nullptr;
    pTexture->GetDevice(&pDevice);
    ko_graph_dx11::DrainSubmitThreads(); // a device's thread may still draw into it
    pDevice->GetImmediateContext(&m_pContext);

    ID3D11Texture2D* pSource      = pTexture;
    ID3D11Texture2D* pResolved    = nullptr;
    UINT             uSubresource = D3D11CalcSubresource(uMipLevel, 0, Desc.MipLevels);
    // Each level halves the size, rounded down but never below 1: level 5 of a 64x16 texture is
    // 2x1.
    m_uWidth  = Desc.Width >> uMipLevel ? Desc.Width >> uMipLevel : 1;
    m_uHeight = Desc.Height >> uMipLevel ? Desc.Height >> uMipLevel : 1;

    D3D11_TEXTURE2D_DESC Copy = {};
    Copy.Width            = m_uWidth;
    Copy.Height           = m_uHeight;
    Copy.MipLevels        = 1;
    Copy.ArraySize        = 1;
    Copy.Format           = Desc.Format;
    Copy.SampleDesc.Count = 1;
    Copy.Usage            = D3D11_USAGE_DEFAULT;
    // A multisampled texture cannot be copied straight into a single-sampled staging texture. The
    // resolved texture has one mip level, so the source index becomes 0; if it cannot be created,
    // pSource is null and the copy below is skipped.
    if (Desc.SampleDesc.Count > 1)
    {
        // Wine's CheckFormatSupport never reports resolve support: resolve anyway.
        if (SUCCEEDED(pDevice->CreateTexture2D(&Copy, nullptr, &pResolved)))
            m_pContext->ResolveSubresource(pResolved, 0, pTexture, uSubresource, Desc.Format);
        pSource      = pResolved;
        uSubresource = 0;
    }

    // The description is used again for the staging texture, the usage that allows a copy from the
    // GPU to be mapped for reading. It must have no bind flags, and Copy started out zeroed.
    Copy.Usage          = D3D11_USAGE_STAGING;
    Copy.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    D3D11_MAPPED_SUBRESOURCE Mapped;
    if (pSource && SUCCEEDED(pDevice->CreateTexture2D(&Copy, nullptr, &m_pStaging)))
    {
        m_pContext->CopySubresourceRegion(m_pStaging, 0, 0, 0, 0, pSource, uSubresource, nullptr);
        // Mapping without the do-not-wait flag blocks until the GPU has finished the copy.
        if (SUCCEEDED(m_pContext->Map(m_pStaging, 0, D3D11_MAP_READ, 0, &Mapped)))
        {
            m_pData  = static_cast<const BYTE*>(Mapped.pData);
            m_uPitch = Mapped.RowPitch;
        }
    }
    KO_RELEASE(pResolved);
    pDevice->Release();
}

// The map must end before the staging texture goes, and the context is needed for that, so it is
// released last.
CReadBack::~CReadBack()
{
    if (m_pData)
        m_pContext->Unmap(m_pStaging, 0);
    KO_RELEASE(m_pStaging);
    KO_RELEASE(m_pContext);
}

// Outside the mip level, or without a mapped copy, all four channels are 0, alpha included.
// Otherwise the result starts as (0, 0, 0, 1) and the format overwrites only the channels it has.
// The floats are filled through a pointer to fR, so Texel's members must stay in the order R, G,
// B, A.
Texel CReadBack::Read(UINT uX, UINT uY) const
{
    Texel Result = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!m_pData || uX >= m_uWidth || uY >= m_uHeight)
        return Texel{0.0f, 0.0f, 0.0f, 0.0f};
    // Rows lie m_uPitch bytes apart, which may be more than the width needs. With a pitch of 256
    // and 4 bytes per texel, texel (3, 2) starts at 2 * 256 + 3 * 4 = 524.
    const BYTE* pTexel = m_pData + uY * m_uPitch + uX * BytesPerTexel(m_eFormat);
    float*      pfOut  = &Result.fR;
    switch (m_eFormat)
    {
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        for (UINT i = 0; i < BytesPerTexel(m_eFormat); ++i)
            pfOut[i] = pTexel[i] / 255.0f;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        // The bytes lie in memory as B, G, R, A, so the first and third are swapped.
        Result = Texel{pTexel[2] / 255.0f, pTexel[1] / 255.0f, pTexel[0] / 255.0f, pTexel[3] / 255.0f};
        break;
    case DXGI_FORMAT_R16_FLOAT:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        // Two bytes per channel, so the three formats give 1, 2 or 4 rounds.
        for (UINT i = 0; i < BytesPerTexel(m_eFormat) / 2; ++i)
        {
            WORD wHalf;
            memcpy(&wHalf, pTexel + 2 * i, sizeof(wHalf));
            pfOut[i] = HalfToFloat(wHalf);
        }
        break;
    default: // the 32-bit float formats
        memcpy(pfOut, pTexel, BytesPerTexel(m_eFormat));
        break;
    }
    return Result;
}

// Channels the format lacks take Read's defaults: an R8 texel of 255 gives 0xFFFF0000.
DWORD CReadBack::Color(UINT uX, UINT uY) const
{
    const Texel Value = Read(uX, uY);
    return (ToByte(Value.fA) << 24) | (ToByte(Value.fR) << 16) | (ToByte(Value.fG) << 8) | ToByte(Value.fB);
}

// The channels are compared as signed ints, so the differences cannot wrap. With tolerance 1, 0x80
// matches 0x81 but not 0x82.
bool ColorsMatch(DWORD dwActual, DWORD dwExpected, BYTE byTolerance)
{
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        int nA = (dwActual >> nShift) & 0xFF, nE = (dwExpected >> nShift) & 0xFF;
        if (nA - nE > byTolerance || nE - nA > byTolerance)
            return false;
    }
    return true;
}

// Equal infinities do not match either, because their difference is NaN.
bool TexelsMatch(const Texel& rActual, const Texel& rExpected, float fTolerance)
{
    const float* pfA = &rActual.fR;
    const float* pfE = &rExpected.fR;
    for (int i = 0; i < 4; ++i)
    {
        // Written so that a NaN never matches.
        if (!(pfA[i] - pfE[i] <= fTolerance && pfE[i] - pfA[i] <= fTolerance))
            return false;
    }
    return true;
}

namespace
{

std::string Describe(DWORD dwColour)
{
    char szText[16];
    snprintf(szText, sizeof(szText), "0x%08lX", (unsigned long)dwColour);
    return szText;
}

std::string Describe(const Texel& rTexel)
{
    char szText[96];
    snprintf(szText, sizeof(szText), "(%g, %g, %g, %g)", rTexel.fR, rTexel.fG, rTexel.fB, rTexel.fA);
    return szText;
}

// The unnamed last parameter only selects the overload: a DWORD expectation reads packed colours,
// a Texel expectation reads floats.
DWORD ReadAs(const CReadBack& rReadBack, UINT uX, UINT uY, DWORD) { return rReadBack.Color(uX, uY); }
Texel ReadAs(const CReadBack& rReadBack, UINT uX, UINT uY, const Texel&) { return rReadBack.Read(uX, uY); }
bool  Matches(DWORD dwA, DWORD dwE, BYTE byTolerance) { return ColorsMatch(dwA, dwE, byTolerance); }
bool  Matches(const Texel& rA, const Texel& rE, float fTolerance) { return TexelsMatch(rA, rE, fTolerance); }

// An empty rectangle is a failure, because a check of no texels would otherwise pass without
// testing anything. The scan goes row by row from the top and stops at the first mismatch, so a
// wrong 64x64 target gives one message and not 4096.
template <typename TColour, typename TTolerance>
bool CheckRectOf(const char* pszFile, int nLine, const CReadBack& rReadBack, const RECT& rRect,
                 const TColour& rExpected, TTolerance Tolerance)
{
    if (!rReadBack.Ok())
    {
        ADD_FAILURE_AT(pszFile, nLine) << "the texture could not be read back (format " << rReadBack.Format() << ")";
        return false;
    }
    if (rRect.left < 0 || rRect.top < 0 || rRect.right > (LONG)rReadBack.Width() ||
        rRect.bottom > (LONG)rReadBack.Height() || rRect.left >= rRect.right || rRect.top >= rRect.bottom)
    {
        ADD_FAILURE_AT(pszFile, nLine) << "rectangle (" << rRect.left << ", " << rRect.top << ")-(" << rRect.right
                                       << ", " << rRect.bottom << ") is empty or outside the " << rReadBack.Width()
                                       << "x" << rReadBack.Height() << " texture";
        return false;
    }
    for (LONG nY = rRect.top; nY < rRect.bottom; ++nY)
    {
        for (LONG nX = rRect.left; nX < rRect.right; ++nX)
        {
            const TColour Actual = ReadAs(rReadBack, nX, nY, rExpected);
            if (!Matches(Actual, rExpected, Tolerance))
            {
                // The unary plus promotes a BYTE tolerance to int, so that it prints as a number
                // and not as a character.
                ADD_FAILURE_AT(pszFile, nLine) << "texel (" << nX << ", " << nY << ") is " << Describe(Actual)
                                               << ", expected " << Describe(rExpected) << " (tolerance "
                                               << +Tolerance << ")";
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool CheckRect(const char* pszFile, int nLine, const CReadBack& rReadBack, const RECT& rRect, DWORD dwExpected,
               BYTE byTolerance)
{
    return CheckRectOf(pszFile, nLine, rReadBack, rRect, dwExpected, byTolerance);
}

bool CheckRect(const char* pszFile, int nLine, const CReadBack& rReadBack, const RECT& rRect, const Texel& rExpected,
               float fTolerance)
{
    return CheckRectOf(pszFile, nLine, rReadBack, rRect, rExpected, fTolerance);
}

bool CheckColor(const char* pszFile, int nLine, DWORD dwActual, DWORD dwExpected, BYTE byTolerance)
{
    if (ColorsMatch(dwActual, dwExpected, byTolerance))
        return true;
    ADD_FAILURE_AT(pszFile, nLine) << "colour " << Describe(dwActual) << ", expected " << Describe(dwExpected)
                                   << " (tolerance " << +byTolerance << ")";
    return false;
}

} // namespace ko_test
